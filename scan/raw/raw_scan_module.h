#pragma once
// The scan module of kind 0, "Raw": examines every block of the full scan
// sector by sector, opens a file where a signature matches, follows it until
// its end is known (its own structure, end markers, zero runs, the end of
// text, the next file's start) and records it in its type's found list. Its
// results are one item per file type.
#include <array>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "base/command_ids.h"
#include "scan/raw/raw_end_walk.h"
#include "scan/raw/raw_search.h"
#include "scan/scan_module.h"

namespace zova {

struct RawOpenFile {
  int64_t start = 0;
  uint32_t sizeCode = 0;
  uint32_t endCode = 0;
  bool active = false;
  bool keepArmed = false;
  bool armed = false;
  bool weak = false;
  bool wideText = false;  // UTF-16 text: ends at a zero unit, not a zero byte
  int32_t owner = 0;
  int64_t pending = 0;
  RawWalk walk;
};

constexpr int32_t kRawOpenMax = 8;

// The raw file-type choice a scan request carries for kind 0.
struct RawTypesBlock : ScanParamBlock {
  std::unique_ptr<RawTypeSet> set;
};
constexpr int32_t kRawModuleVersion = 0x10003;

class RawScanModule : public ScanModuleBase {
 public:
  explicit RawScanModule(DeviceScanState& state);
  ~RawScanModule() override;

  int64_t MemoryUsage(bool quick) override;
  int32_t GetName(char16_t* buffer, int32_t capacity) const override;
  int32_t FormatItemName(int32_t item, char16_t* buffer, bool withName, int32_t capacity) const override;
  int32_t FormatColumn(const ScanResultItem& item, int32_t column, char16_t* buffer, int32_t capacity) const override;
  bool FormatsZeroSize() const override { return true; }
  int32_t FormatProgress(int32_t item, uint32_t flags, char16_t* buffer, int32_t capacity) const override;
  void CalculateResults() override;
  int32_t InitResults() override;
  // A RawTypesBlock: its types and signatures become the search's.
  bool TakeParams(bool apply, std::unique_ptr<ScanParamBlock>& block) override;
  bool HandleCommand(int32_t context, int32_t command, bool flag) override;
  // Saving records what is open without closing it, so that a scan that
  // goes on (or is resumed from the log) ends those files where they end.
  void PrepareResults() override { Snapshot(); }
  void PrepareSave() override { Snapshot(); }
  bool ProcessBlock(const ScanBlock& block) override;
  // A jumping scan reads on past the block, a resumed one reads back.
  BlockExamination NextBlockExamination() const override;
  void EnsureCalculated(bool flag, Progress* progress) override;
  int64_t FoundCount() override;
  bool SaveSection(uint16_t handle) override;
  bool LoadSection(char* line, int32_t context) override;

  // Finishes everything that is open and records it (RawScanFlush).
  void Flush();
  void Snapshot();
  // RawScanReset.
  void Reset(bool full);
  // The files open when the log was saved (type, start): a resumed scan
  // examines their bytes again before it goes on.
  std::vector<std::pair<int32_t, int64_t>>& reopen() { return reopen_; }
  std::vector<std::pair<int32_t, int64_t>> OpenFiles() const;
  int32_t firstListed() const { return firstListed_; }
  const RawOpenFile& open(int32_t type) const { return open_[size_t(type)]; }

 private:
  struct Sector;
  RawSearch& search();
  RawTypeTable& table() { return ownerState->rawTypes; }
  RawFileType& type(int32_t t) { return ownerState->rawTypes.types[size_t(t)]; }
  void ExamineSector(RawSearch& rs, const uint8_t* buffer, int64_t filled, int64_t offset, int64_t pos);
  void Resume(int64_t from, int64_t to);
  void ReadOn(int64_t from);
  void Match(RawSearch& rs, const uint8_t* data, int64_t available, int64_t pos);
  bool EndsOpen(int32_t o, int32_t t, bool reliable, int64_t pos);
  void Open(int32_t t, uint32_t code, bool weak, int64_t pos, const uint8_t* data);
  void CloseOpen(int32_t t, bool withMarker);
  void DisarmEndMarkers(int32_t t);
  void Record(int32_t type, uint32_t code, int64_t position);
  void FollowStructures(const uint8_t* data, int32_t length, int64_t pos);
  void EndMarkers(const RawSearch& rs, const uint8_t* buffer, const uint8_t* data, int32_t tail, int64_t pos);
  // The whole marker test, for the sectors whose last bytes EndMarkers
  // could not rule out; out of line, like ExamineZipEnds.
  [[gnu::noinline]] void ExamineEndMarkers(const RawSearch& rs, const uint8_t* buffer, const uint8_t* data,
                                           int32_t tail, int64_t pos);
  void ZipEnds(const uint8_t* buffer, int64_t filled, const uint8_t* data, int32_t length, int64_t pos);
  // The records of a sector that may hold or end one, the first that
  // starts in it at first (-1 none); out of line, so that the test most
  // sectors end at stays short.
  [[gnu::noinline]] void ExamineZipEnds(const uint8_t* buffer, int64_t filled, const uint8_t* data, int32_t length,
                                        int64_t pos, int64_t first);
  int64_t NextZipEnd(const uint8_t* buffer, int64_t filled, int64_t from, int64_t to);
  void TextEnd(const uint8_t* data, int64_t pos);
  void MarkerFound(int32_t e, bool unreliable, uint64_t zipSize, int64_t endPos);
  void ZeroBytes(int64_t start, int64_t length);
  void ZeroNote();
  void FlushWindow();
  void ZeroRunEnds();
  void RemoveFromStack(int32_t t);
  bool AnyArmed() const { return armedCount_ > 0 || pendingCount_ > 0; }

  int32_t firstListed_ = 0;
  int64_t nextPos_ = 0;
  int64_t runStart_ = 0, trackedStart_ = 0, longestStart_ = 0;
  int64_t runLength_ = 0, trackedLength_ = 0, longestLength_ = 0;
  bool runForDense_ = false;
  bool resultsChanged_ = false;
  std::array<uint16_t, kRawOpenMax> stack_ = {};
  int32_t openCount_ = 0;
  int32_t armedCount_ = 0;
  int32_t pendingCount_ = 0;
  std::array<RawOpenFile, kRawTypeSlots> open_ = {};
  int32_t textType_ = 0;
  int64_t lastMemoryAnswer_ = 0;
  // The last bytes of the sector before, so that a marker across a sector
  // border is seen.
  std::array<uint8_t, 64> carry_ = {};
  int64_t carryEnd_ = -1;
  // The next ZIP directory end record in the buffer examined now: a few
  // sectors ahead are searched at once, not each sector alone, and no
  // further, so that they are still in the cache when examined. Cleared
  // before each buffer, whose bytes may be new at the same address.
  struct ZipEndCursor {
    const uint8_t* buffer = nullptr;
    int64_t filled = 0;
    int64_t from = 0;   // the search covered the records from here
    int64_t to = 0;     // that end by here
    int64_t next = -1;  // the first of them; -1 none
  };
  ZipEndCursor zipEnd_;
  std::vector<std::pair<int32_t, int64_t>> reopen_;
};

// Records a zero run in the sorted, merged list of type 10.
void RawZeroRunAdd(RawTypeTable& table, int64_t start, int64_t length);
// The module of the state, or null.
RawScanModule* RawScanModuleOf(const DeviceScanState& state);
bool IsRawScanSection(const char* line);
ScanModuleBase* MakeRawScanModule(DeviceScanState& state);

}  // namespace zova
