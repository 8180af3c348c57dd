#pragma once
// The working memory of a search for lost NTFS structures: the MFT
// fragments found (runs of FILE records whose numbers follow each other),
// the records without a usable number, the INDX records, the tables of
// volume-start votes and the volume candidates built from all of them.
// Every position is a byte position on the device; record, cluster and
// index sizes are in bytes. The tables only grow within the limits of the
// settings (fs/ntfs/scan/ntfs_scan_settings.h).
#include <cstdint>
#include <memory>
#include <vector>

#include "fs/ntfs/scan/ntfs_search_cursor.h"
#include "scan/scan_table.h"

namespace zova {

struct DeviceObject;
class DeviceScanState;
class Progress;

constexpr uint32_t kNtfsScanVersion = 0x30004;  // written to logs as 3.4
constexpr int32_t kFragTableStep = 16384;
constexpr int32_t kIndxTableStep = 65536;
constexpr int32_t kVolTableStep = 1024;
constexpr int32_t kFragStartRows = 128;
// No setting bounds the INDX records by default; this one does, so that a
// disk full of index blocks cannot take all memory (16 bytes an entry).
constexpr int32_t kIndxRecordsCap = 1 << 24;
// Nor the volume candidates that logs and the full scan add.
constexpr int32_t kVolCandidatesCap = 1 << 16;

// ---- start votes --------------------------------------------------------

struct StartVote {
  int64_t key = 0;     // candidate volume start
  int64_t second = 0;  // the caller's second value (a cluster number)
  int32_t source = 0;  // 7 partition table and fixed places, 0/1 $MFT/$MFTMirr, else a directory
  int32_t votes = 0;
  uint8_t flag = 0;   // evaluated
  uint8_t flag2 = 0;  // boot sector examined; kept when the row moves
};

// Rows 0..count-1 in descending order of votes; rows[capacity] is the
// overflow row that collects the votes of keys that did not fit.
struct StartVoteTable {
  int32_t capacity = 0;
  int32_t count = 0;
  std::vector<StartVote> rows;
  const StartVote& Overflow() const { return rows.back(); }
};

std::unique_ptr<StartVoteTable> StartVoteTableCreate(int32_t capacity);
// The row of the key after the votes were added, or -1 (nil table, no room,
// weight <= 0, or the votes went to the overflow row).
int32_t StartVoteAdd(StartVoteTable* table, int32_t source, int32_t weight, uint8_t flag, int64_t second, int64_t key);
int32_t StartVoteRaise(StartVoteTable* table, int32_t row, int32_t votes, uint8_t flag, int64_t key);
// The votes of the key, with its row (-1 none).
int32_t StartVoteFind(const StartVoteTable* table, int32_t& row, int64_t key);
int32_t StartVoteFindFlagged(const StartVoteTable* table, int64_t key);
// The key of a row with at least 2 votes, else -1.
int64_t StartVoteKeyAt(const StartVoteTable* table, int32_t row);
int32_t StartVoteVotesAt(const StartVoteTable* table, int32_t row);
inline bool StartVoteIsSureAt(const StartVoteTable* table, int32_t row) { return StartVoteVotesAt(table, row) >= 2; }
bool StartVoteUsableAt(const StartVoteTable* table, int32_t row);
int32_t StartVoteVotesFor(const StartVoteTable* table, int64_t key);

// ---- MFT fragments ------------------------------------------------------

struct FragGap {
  int32_t index = 0;  // of the first gap record, from the fragment's first record
  int16_t length = 0;
};
// A record number with its sequence number, in sorted pair sets.
struct RecordPair {
  int32_t number = 0;
  uint16_t sequence = 0;
  friend bool operator==(const RecordPair&, const RecordPair&) = default;
};
// A directory of a fragment: its sequence number and the first cluster of
// its $I30 index allocation.
struct DirIndexRef {
  uint16_t sequence = 0;
  int64_t cluster = 0;
};
constexpr uint32_t kDirNotInUse = 0x80000000u;  // top bit of a directory number

// Row 0 of a fragment's start table and its row count, held in the
// fragment: the passes over a million fragments read these, and the table
// is a heap block of its own (a cache miss each). Whoever changes the
// table calls MftFragStartsChanged.
struct StartRowCopy {
  int64_t key = 0;
  int32_t votes = 0;
  int32_t source = 0;
  int32_t count = 0;  // 0: no rows, or no table
};

// The data files of a fragment's records whose names tell a raw file type
// (the "ct" list): sorted key records, position in clusters, the size word
// (bit 31: record not in use, bit 30: compressed) and the extension entry;
// a base/mem block the fragment owns.
struct FragRawFiles {
  KeyRec* records = nullptr;
  int32_t count = 0;

  FragRawFiles() = default;
  FragRawFiles(FragRawFiles&& other) noexcept;
  FragRawFiles& operator=(FragRawFiles&& other) noexcept;
  FragRawFiles(const FragRawFiles&) = delete;
  FragRawFiles& operator=(const FragRawFiles&) = delete;
  ~FragRawFiles();
};

struct MftFragment {
  int64_t position = 0;  // of the first record
  int32_t first = -1;    // record number of the first record, -1 unknown
  int32_t count = 0;
  int32_t gapRecords = 0;
  std::vector<FragGap> gaps;
  std::vector<RecordPair> extBases;  // base records of the extension records, sorted
  int32_t overlapDepth = 0;
  uint32_t fileSize = 0;     // FILE
  uint32_t clusterSize = 0;  // CLUS, 0 unknown
  uint32_t indexSize = 0;    // INDX, 0 unknown
  int32_t coffs = -1;        // volume start modulo CLUS, -1 unknown
  std::unique_ptr<StartVoteTable> starts;
  StartRowCopy start0;  // of starts, kept in step
  int64_t mftCluster = 0;   // first cluster of $MFT's $DATA (record 0), 0 unknown
  int64_t mirrCluster = 0;  // of $MFTMirr's (record 1)
  int32_t passed = 0;
  int32_t maxMftNums = 0;
  int64_t maxClus = 0;
  int64_t volumeClusters = 0;  // what its $BadClus record tells, 0 unknown
  std::vector<uint32_t> dirs;       // record numbers, kDirNotInUse for free records
  std::vector<DirIndexRef> dirRefs;  // one per entry of dirs
  FragRawFiles rawFiles;             // of a full scan only
  bool checked = false;
  bool disabled = false;
  bool runsWalked = false;
  uint8_t flag3 = 0;

  int64_t End() const { return position + int64_t(count) * fileSize; }
};

// Takes row 0 and the row count of the fragment's start table again.
void MftFragStartsChanged(MftFragment& f);
// The copy matches the table (for checks).
bool MftFragStartsInStep(const MftFragment& f);
// StartVoteVotesFor on the fragment's table, from the copy when it decides.
int32_t MftFragVotesFor(const MftFragment& f, int64_t key);

struct MftPseudoFragment {
  int64_t position = 0;
  int32_t count = 0;
  uint32_t fileSize = 0;
};

struct MftFragFilter {
  int32_t sortType = 0;
  bool reverse = false;
  bool onlyCorrect = false;
  uint32_t statusMask = 0;
  bool enabled = false;
  int32_t minLength = 0, maxLength = 0;
  int64_t minPosition = 0, maxPosition = 0;
  int32_t lowNumber = 0, highNumber = 0;
  uint32_t clusterSize = 0;
};
constexpr uint32_t kFragDefaultMask = 0x22C;
void ScanRecordInit(MftFragFilter& filter);

struct MftFragTable {
  std::vector<MftFragment> frags;
  int32_t procLimit = 0;  // fragments that take part in start votes
  int32_t capacity = 0;   // reserved entries, a multiple of kFragTableStep
  int64_t maxExtent = 0;
  std::vector<int32_t> posIndex;  // fragment numbers by position
  std::vector<MftPseudoFragment> pseudo;  // by position
  MftFragFilter filter;
  int32_t Count() const { return int32_t(frags.size()); }
};

void FragTableInit(MftFragTable& table);
void MftTableFree(MftFragTable& table);
bool FragTableReserve(MftFragTable& table, int64_t n);

// Over the position index.
int32_t MftFragLowerBound(const MftFragTable& table, int64_t position);
int32_t MftFragUpperBound(const MftFragTable& table, int64_t position);
// Index entries first..end-1 may hold the position.
void MftFragCoveringFirst(const MftFragTable& table, int32_t& first, int32_t& end, int64_t position);
// The fragment of that record size holding the position at a record
// boundary, or -1.
int32_t MftFragFindAt(const MftFragTable& table, uint32_t recordSize, int64_t position);
// The end of the known fragments of that record size and alignment that
// reach the position from before it, or 0.
int64_t MftFragAlignedEndBefore(const MftFragTable& table, uint32_t recordSize, int64_t position);
// The position of the next fragment at or after the position, or fallback.
int64_t MftFragNextStart(const MftFragTable& table, int64_t position, int64_t fallback);
void MftFragRebuildPosIndex(MftFragTable& table);

bool PairSetContains(const std::vector<RecordPair>& set, int32_t number, uint16_t sequence);
void PairSetAdd(std::vector<RecordPair>& set, int32_t number, uint16_t sequence);

// ---- volume candidates --------------------------------------------------

struct NtfsVolCandidate {
  uint32_t fileSize = 0;     // FILE
  uint32_t clusterSize = 0;  // CLUS
  uint32_t indexSize = 0;    // INDX
  int32_t coffs = -1;
  int64_t start = -1;  // -1 unknown
  int64_t size = 0;
  int64_t clusterEnd = 0;
  int32_t quality = 0;
  int64_t bootSize = 0;  // of a boot sector found at the start, 0 none
  int64_t recordsSize = 0;  // what its system records tell, 0 none
  // What the full scan's evaluation and rows keep of a candidate.
  int32_t checkCount = 0;
  int32_t filesCount = 0;
  bool fresh = false;  // cleared whenever the candidate changes
  bool changed = false;
  bool dirty = false;  // its result row must be rewritten
  // Ratings, per mille, from the evaluation of the references between
  // its fragments or from the volume calculation's summary.
  int16_t refPermille = 0, plainRefPermille = 0, extraRefPermille = 0;
  int16_t startPermille = 0, startPermille2 = 0;
  int16_t foundPermille = 0;
  int16_t summaryPermille = 0;
  int16_t analysisPermille = 0;  // only with analysisIndex > 0
  bool evaluated = false;
  int32_t analysisIndex = 0;  // the calculation's candidate + 1; 0 for the search's own
  // The calculation's figures read from a log: its candidate is not in the
  // table until the calculation runs again.
  bool analysisLoaded = false;
};

// Whether the candidate's figures are the volume calculation's.
inline bool NtfsVolCalculated(const NtfsVolCandidate& c) { return c.analysisIndex > 0 || c.analysisLoaded; }

// What the candidate's size is taken to be: its boot sector's, else its
// system records', else the reach of the clusters its fragments reference.
inline int64_t NtfsVolSize(const NtfsVolCandidate& c) {
  if (c.bootSize) return c.bootSize;
  if (c.recordsSize) return c.recordsSize;
  return c.size > c.clusterEnd ? c.size : c.clusterEnd;
}

// FILE, CLUS, then start (unknown first).
int NtfsVolCompare(const NtfsVolCandidate& a, const NtfsVolCandidate& b);

struct VolAccumulator {
  int64_t size = 0;
  int64_t end = 0;
  int32_t quality = 0;
};

struct NtfsVolTable {
  std::vector<NtfsVolCandidate> vols;
  std::vector<int32_t> sorted;  // record numbers in NtfsVolCompare order
  std::vector<VolAccumulator> accum;
  int32_t published = 0;
  int32_t kept = -1;
  int32_t lowestChanged = -1;
  int32_t lastFull = 0;
  int32_t processed = 0;
  bool dirty = false;
  bool restart = false;
  int32_t selected = -1;
  int64_t dropped = 0;  // candidates not added: the table was full
  // The NTFS Search's list: record numbers in display order, its sort
  // (0 by number, 1 by quality, 2 by start) and the selected record's row.
  std::vector<int32_t> display;
  int32_t displaySort = 1;
  int32_t selectedRow = -1;
  int32_t Count() const { return int32_t(vols.size()); }
};

// ---- INDX records -------------------------------------------------------

struct IndxRecEntry {
  int64_t position = 0;
  int32_t record = 0;
  uint16_t sequence = 0;
};

// More boot sectors than volumes a disk holds; a disk of copies stops here.
constexpr size_t kNtfsMaxBootsSeen = 4096;

// A boot sector (or its backup) that a search confirmed at a start.
struct NtfsBootFound {
  int64_t start = 0;
  uint32_t clusterSize = 0;
  uint32_t recordSize = 0;
  int64_t size = 0;  // bytes, the backup boot sector included
};

// ---- the state ----------------------------------------------------------

// What the trace calls under way have shown (ntfs_trace_progress.h).
struct NtfsTraceShown {
  int32_t depth = 0;     // nested trace calls
  bool shown = false;    // a text went to the progress
  bool opened = false;   // the progress was opened for it
};

struct NtfsScanState {
  DeviceObject* device = nullptr;
  uint32_t sectorBytes = 512;
  int64_t deviceBytes = 0;  // the device's size in bytes
  uint32_t version = kNtfsScanVersion;
  MftFragTable table;
  int64_t rangeStartByte = 0, rangeEndByte = 0;  // "scan_range=", end exclusive
  // The NTFS Search's cursor; its grid distance (sectors) is also how far
  // back an index record may lead to its first record.
  NtfsSearchCursor search;

  uint32_t lastIndxSize = 0;
  int64_t lastIndxPosition = 0;
  int32_t currentFragment = -1;

  std::vector<IndxRecEntry> indx;
  uint32_t indxTimes = 0;  // "INDX_recs_times"
  std::vector<int64_t> indxOffsets;
  int64_t indxDropped = 0;

  DeviceScanState* owner = nullptr;
  bool modeA = false;      // no index records read for confirmation
  bool noPerVolume = false;
  bool modeC = false;      // no votes while tracing
  bool linearScan = false;

  std::unique_ptr<StartVoteTable> starts;
  uint32_t volStartsTotal = 0;  // "volstartstotnum"
  int32_t maxMftNumAllow = 0x7FFFFFFF;
  int64_t maxVolSize = 0;

  NtfsVolTable volumes;
  bool volumesPending = false;
  bool evaluationPending = false;  // volumes wait for their ratings
  bool otherDevice = false;
  bool dataRead = false;
  int64_t startsDropped = 0;
  int32_t logLinesSkipped = 0;  // lines of a loaded log that were refused
  bool listChanged = false;
  bool selectedChanged = false;

  Progress* progress = nullptr;  // lent by the owner, or null
  NtfsTraceShown trace;

  // A record of the hook that runs past the caller's buffer, completed.
  std::vector<uint8_t> recordBuffer;
  std::vector<NtfsBootFound> boots;
  // Where the scanned data held an NTFS boot sector: a backup among them
  // gives the size of a volume whose own boot sector is lost.
  std::vector<int64_t> bootsSeen;
  // Fragments starting at record 0 whose $MFT runs still wait to be walked.
  std::vector<int32_t> unwalked;
  // Fragments whose records tell their volume's cluster count.
  std::vector<int32_t> sizedFrags;
  // The structure table: one item per MFT fragment, then per pseudo
  // fragment; the volume calculation's candidates live in it. Held apart
  // so that the state stays movable.
  std::unique_ptr<ScanTable> structures = std::make_unique<ScanTable>();
};

std::unique_ptr<NtfsScanState> NtfsScanStateCreate();
void NtfsScanStateFree(NtfsScanState& state);

// Volume candidates through the sorted index.
int32_t NtfsVolLowerBound(const NtfsScanState& state, int32_t n, const NtfsVolCandidate& key);
int32_t NtfsVolFind(const NtfsScanState& state, const NtfsVolCandidate& key);
// The record's number, or -1 when the table is full.
int32_t NtfsVolAddOrUpdate(NtfsScanState& state, const NtfsVolCandidate& record, bool replace);
void NtfsVolRebuildIndex(NtfsScanState& state);

// INDX records: the index of an equal entry or -1, with the insertion place.
int32_t IndxOfsFind(const NtfsScanState& state, int32_t& place, int64_t position);
int32_t IndxRecFind(const NtfsScanState& state, int32_t record, uint16_t sequence, int32_t& place, int64_t position);
// Record -1 goes to the offset list; nothing past a full table.
void IndxRecInsert(NtfsScanState& state, int32_t place, int32_t record, uint16_t sequence, int64_t position);

}  // namespace zova
