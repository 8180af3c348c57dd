/*
 * Finds ReFS boot records and metadata pages on a scanned device and works out from them which
 * volumes it held. ExamineAt turns a classified page into a node, and Vote subtracts the page's
 * own offset from its position to get a volume start, for which the candidates gather votes. Boot
 * records are kept apart and supply only the size of a candidate. Nodes and boot records can be
 * written out and read back, so each pair of save and load methods must keep the same field order.
 * RefsScanNodeFits is the one rule for whether a node belongs to a volume, used for rows, roots
 * and found pages alike.
 */
#include "fs/refs/scan/refs_scan_module.h"

#include <algorithm>
#include <cstring>
#include <span>

#include "base/endian.h"
#include "base/format.h"
#include "fs/refs/refs_classify.h"
#include "fs/refs/refs_facts.h"
#include "fs/refs/refs_format.h"
#include "fs/refs/refs_found_fields.h"
#include "fs/refs/refs_page.h"
#include "fs/refs/refs_params.h"
#include "partition/fs_type.h"

namespace zova {
namespace {

// The number of values that ToFields fills and FromFields reads; all three change together.
constexpr int32_t kNodeFields = 7;
constexpr uint32_t kV1PageBytes = uint32_t(1) << kRefsScanV1PageShift;
constexpr uint32_t kWideShift = 16, kSmallShift = 12;
// Page numbers a version-3 node votes with whatever table it belongs to:
// those of the first volume stretch, or with the bit a volume's upper half
// has set.
constexpr uint64_t kWideLowPages = 4096, kWideHighBit = 0x400;
// The limits match in bytes for both cluster sizes: 4096 pages of 64 KB and 65536 pages of 4 KB
// are both 256 MB, and both high bits stand for 64 MB.
constexpr uint64_t kSmallLowPages = 65536, kSmallHighBit = 0x4000;
constexpr int32_t kColumnIds = 4;
// More boot records than volumes a disk holds; a disk of copies stops here.
constexpr size_t kMaxBootsSeen = 4096;
constexpr uint8_t kMajorVersion1 = 1;
constexpr char kBootName[] = "ReFS";

// Nodes of these tables are placed by their page number whatever its value, without the range test
// other version-3 nodes must pass.
bool AnchoredTable(uint64_t id) { return id == 11 || id == 12 || id == 34; }

bool Header(const RefsPageDescriptor& d) {
  return d.kind == RefsPageKind::Superblock || d.kind == RefsPageKind::Checkpoint;
}

// One unit of the capacity is held back from the formatter, so the capacity must be at least 1.
int32_t Copy(char16_t* buffer, int32_t capacity, const char* format, const ArgRecord& args) {
  return FormatWide(buffer, format, args, capacity - 1);
}

// Most units of other data are no page the classifier takes, which starts
// with a signature or else names a table: a version-1 table id is never 0,
// and it is 0 unless the high half is. Spares the classifier's setup for
// them.
bool MayBeMetadataPage(const uint8_t* data, uint32_t length) {
  // Must come first, since the loads below read at fixed offsets.
  if (length < kRefsClassifyMinBytes) return false;
  const uint32_t sig = LoadLe32(data);
  if (sig == kRefsSigTable || sig == kRefsSigSuperblock || sig == kRefsSigCheckpoint) return true;
  return LoadLe64(data + kRefsV1TableHigh) == 0 && RefsHeaderTableId(data, length, false) != 0;
}

}  // namespace

// Gives the byte offset of a node's page within its volume, or false if the page number says
// nothing reliable about it. With 64 KB clusters page 5120 has the high bit and gives 320 MB,
// while page 5000 has neither the bit nor a low number and is refused. Version-1 pages are not
// tested.
bool RefsScanNodeOffset(const RefsPageDescriptor& d, int64_t& offset) {
  const uint64_t page = d.pageCluster;
  uint32_t shift = kRefsScanV1PageShift;
  if (d.flags & kRefsInfoV3) {
    const bool wide = d.flags & kRefsInfoWide;
    const bool valid = Header(d) || AnchoredTable(d.tableId) ||
                       (wide ? (page & kWideHighBit) || page < kWideLowPages
                             : (page & kSmallHighBit) || page < kSmallLowPages);
    if (!valid) return false;
    shift = wide ? kWideShift : kSmallShift;
  }
  // Page numbers are read from disk: the product wraps instead of overflowing.
  offset = int64_t(page << shift);
  return true;
}

// For version 3 the signature and cluster size decide, and the position takes no part. Version 1
// is matched by position alone: a page at byte 1,000,000 with offset 400,000 fits only a volume
// that starts at 600,000.
bool RefsScanNodeFits(const RefsScanVolumeKey& v, const RefsScanNode& node) {
  const RefsPageDescriptor& d = node.d;
  const bool nodeV3 = d.flags & kRefsInfoV3;
  if (v.version3) {
    if (!nodeV3 || d.volumeSignature != v.volumeSignature) return false;
    // Accepted before the cluster size is compared, because a superblock does not show it.
    if (d.kind == RefsPageKind::Superblock) return true;
    return bool(d.flags & kRefsInfoWide) == (v.clusterSize == kRefsScanWideCluster);
  }
  int64_t offset = 0;
  return !nodeV3 && RefsScanNodeOffset(d, offset) && int64_t(uint64_t(node.position) - uint64_t(offset)) == v.volumeStart;
}

// Applies the same rule to an opened volume by reducing its parameters to a volume key.
bool RefsScanNodeFits(const RefsParams& p, const RefsScanNode& node) {
  return RefsScanNodeFits(RefsScanVolumeKey{p.volumeStart, p.version3 != 0, p.clusterSize, p.volumeSignature}, node);
}

int32_t RefsScanFindIndex(const RefsScanModule& module, int32_t limit, int64_t position) {
  return module.FindIndex(limit, position);
}

// The shape given to the base has to agree with this class: the field count with ToFields, and the
// child limit with the cap in ExamineAt.
RefsScanModule::RefsScanModule(DeviceScanState& state)
    : VoteScanModule(state, kRefsScanKind,
                     VoteScanShape{kRefsScanHeader, kRefsClassifyMinBytes, kRefsMaxChildren, kNodeFields}) {
  fsType = kFsRefs;
  calcCapabilities = kCalcOptFsStructures | kCalcOptRawSignatures;
  sectionVersion = kRefsScanSectionVersion;
  dataVersion = 0x10000;
}

int32_t RefsScanModule::GetName(char16_t* buffer, int32_t capacity) const {
  return Copy(buffer, capacity, "ReFS", ArgRecord());
}

// Item -1 stands for the module itself and shows its node count; any other item gets an empty
// text.
int32_t RefsScanModule::FormatProgress(int32_t item, uint32_t, char16_t* buffer, int32_t capacity) const {
  if (item != -1) return Copy(buffer, capacity, "", ArgRecord());
  return Copy(buffer, capacity, "ReFS:\\$%l", ArgRecord().i32(NodeCount()));
}

// Keeps a boot record as evidence of a volume's size. Damaged records, sizes of zero and repeated
// positions are dropped without notice, and so is everything once the list is full.
void RefsScanModule::NoteBootRecord(const uint8_t* data, uint32_t available, int64_t position,
                                    uint32_t sectorBytes) {
  if (!CopyStateValid(RefsBootVerdict(data, available, sectorBytes)) || bootsSeen_.size() >= kMaxBootsSeen) return;
  const uint64_t sectors = LoadLe64(data + kRefsBootTotalSectors);
  const uint32_t bytesPerSector = LoadLe32(data + kRefsBootBytesPerSector);
  // The zero test comes before the division it protects, and the division shows in advance whether
  // the product fits in 63 bits.
  if (sectors == 0 || bytesPerSector == 0 || sectors > uint64_t(INT64_MAX) / bytesPerSector) return;
  const BootSeen b{position, int64_t(sectors * bytesPerSector), bytesPerSector,
                   data[kRefsBootMajorVersion] > kMajorVersion1};
  for (const BootSeen& seen : bootsSeen_)
    if (seen.position == position) return;
  bootsSeen_.push_back(b);
  // Reached only for a new record, so a position examined twice does not announce a change.
  SizeEvidenceChanged();
}

namespace {
constexpr char kBootsKey[] = "refsboots=";
constexpr int32_t kBootFields = 4;
}  // namespace

// Writes one record of four values per boot record; the callback answers false past the last one.
// LoadEvidence reads the values in this same order.
bool RefsScanModule::SaveEvidence(uint16_t handle) const {
  const ScanLogRecordSource source = [this](int64_t* v, int32_t i, int32_t) {
    if (i < 0 || size_t(i) >= bootsSeen_.size()) return false;
    const BootSeen& b = bootsSeen_[size_t(i)];
    v[0] = b.position;
    v[1] = b.bytes;
    v[2] = b.sectorBytes;
    v[3] = b.version3 ? 1 : 0;
    return true;
  };
  return ScanLogWriteRecords(handle, kBootsKey, nullptr, source, kBootFields, false, int32_t(bootsSeen_.size()),
                             nullptr);
}

bool RefsScanModule::LoadEvidence(TextReader* reader, char* line) {
  // False means that the line is not this section's and leaves the list as it was; true means that
  // it was taken, even if no record in it was usable.
  if (std::strncmp(line, kBootsKey, sizeof kBootsKey - 1) != 0) return false;
  // Loading replaces what was noted before instead of adding to it.
  bootsSeen_.clear();
  const ScanLogRecordSink sink = [this](const int64_t* v, int32_t) {
    if (!v) return true;
    // False is kept for a full list; a record that is merely skipped answers true.
    if (bootsSeen_.size() >= kMaxBootsSeen) return false;
    // A boot record the scan could not have noted is left out.
    if (v[0] < 0 || v[1] <= 0 || v[2] <= 0 || v[2] > UINT32_MAX || v[1] < v[2]) return true;
    for (const BootSeen& seen : bootsSeen_)
      if (seen.position == v[0]) return true;
    bootsSeen_.push_back(BootSeen{v[0], v[1], uint32_t(v[2]), v[3] != 0});
    return true;
  };
  ScanLogParseRecords(reader, line, line + sizeof kBootsKey - 1, sink, kBootFields, 0, nullptr);
  return true;
}

// Looks for a boot record at the candidate's start or in its last sector, where ReFS keeps the
// copy. For 1,048,576 bytes with 512-byte sectors those are distances 0 and 1,048,064. The version
// must agree too; the first match counts, and 0 means that the size is unknown.
int64_t RefsScanModule::EvidenceSize(const VoteCandidate& x) const {
  for (const BootSeen& b : bootsSeen_) {
    if (b.version3 != bool(x.layout & kRefsInfoV3)) continue;
    if (b.position >= x.start && (b.position - x.start == 0 || b.position - x.start == b.bytes - b.sectorBytes))
      return b.bytes;
  }
  return 0;
}

// The boot test does not end the examination: the same data is still tried as a metadata page.
void RefsScanModule::ExamineAt(const uint8_t* data, uint32_t available, int64_t position, uint32_t sectorBytes) {
  if (std::memcmp(data + kRefsBootName, kBootName, sizeof kBootName - 1) == 0)
    NoteBootRecord(data, available, position, sectorBytes);
  const uint32_t length = std::min(available, kRefsClassifyMaxBytes);
  if (!MayBeMetadataPage(data, length)) return;
  RefsPageDescriptor d;
  uint32_t count = 0;
  if (!RefsClassifyMetadataPage(std::span<const uint8_t>(data, length), d, count, pageBuffer_)) return;
  // The classifier fills pageBuffer_ anew for each page, so its content is good only until the
  // next one. The count is cut to the limit the base was given.
  AddNode(position, d, pageBuffer_.data(), std::min<uint32_t>(count, kRefsMaxChildren));
}

void RefsScanModule::Vote(const RefsScanNode& node) {
  int64_t offset = 0;
  if (!RefsScanNodeOffset(node.d, offset)) return;
  // Subtracted as unsigned so that a page number read from disk wraps instead of overflowing. Page
  // 256 with 4 KB clusters lies 1,048,576 bytes into its volume, so at position 3,145,728 it votes
  // for a start at 2,097,152.
  const int64_t start = int64_t(uint64_t(node.position) - uint64_t(offset));
  const uint8_t layout = node.d.flags & kRefsLayoutMask;
  const uint32_t page = (node.d.flags & kRefsInfoWide) ? kRefsScanWideCluster : kV1PageBytes;
  candidates.Vote(start, layout, node.d.volumeSignature, node.position + page);
  // A superblock says nothing of the cluster size: both layouts get a vote.
  if (node.d.kind == RefsPageKind::Superblock && !(node.d.flags & kRefsInfoWide)) {
    // A version-3 superblock at page 30 lies 122,880 bytes into a volume with 4 KB clusters but
    // 1,966,080 into one with 64 KB clusters, so the two votes go to different starts.
    const int64_t wideStart = int64_t(uint64_t(node.position) - (node.d.pageCluster << kWideShift));
    candidates.Vote(wideStart, layout | kRefsInfoWide, node.d.volumeSignature, node.position + kRefsScanWideCluster);
  }
}

void RefsScanModule::ToFields(const RefsScanNode& n, int64_t* v) const {
  v[0] = n.position;
  v[1] = int64_t(n.d.pageCluster);
  v[2] = int64_t(n.d.tableId);
  v[3] = int64_t(n.d.sequence);
  v[4] = n.d.volumeSignature;
  v[5] = n.d.schema;
  // Three small values share one field: kind in bits 0 to 7, flags in bits 8 to 15, level above
  // them. Kind 1, flags 2 and level 1 give 1 + 512 + 65536 = 66049.
  v[6] = int64_t(uint32_t(n.d.kind)) | int64_t(n.d.flags) << 8 | int64_t(n.d.level) << 16;
}

void RefsScanModule::FromFields(const int64_t* v, RefsScanNode& n) const {
  n.position = v[0];
  n.d.pageCluster = uint64_t(v[1]);
  n.d.tableId = uint64_t(v[2]);
  n.d.sequence = uint64_t(v[3]);
  n.d.volumeSignature = uint32_t(v[4]);
  n.d.schema = uint32_t(v[5]);
  const uint32_t kind = uint32_t(v[6] & 0xFF);
  // Saved data can hold any number, so kind 2 and values beyond the last kind become Other.
  n.d.kind = kind <= uint32_t(RefsPageKind::Other) && kind != 2 ? RefsPageKind(kind) : RefsPageKind::Other;
  n.d.flags = uint8_t(v[6] >> 8);
  n.d.level = uint8_t(v[6] >> 16);
}

// Unfolds a candidate's layout bits into the key that RefsScanNodeFits compares; an index out of
// range gives an empty key.
RefsScanVolumeKey RefsScanModule::CandidateVolume(int32_t c) const {
  if (c < 0 || c >= candidates.Count()) return {};
  const VoteCandidate& x = candidates.items[size_t(c)];
  return RefsScanVolumeKey{x.start, bool(x.layout & kRefsInfoV3),
                           (x.layout & kRefsInfoWide) ? kRefsScanWideCluster : kRefsScanSmallCluster, x.signature};
}

void RefsScanModule::FillRow(const RefsScanNode& n, const VoteCandidate* candidate, ScanRecord& row) const {
  row.position = n.position;
  row.parameterValue = 0;
  // A superblock leaves its cluster size open, so 0 is shown instead of a guess.
  row.clusterValue = n.d.kind == RefsPageKind::Superblock ? 0
                     : !(n.d.flags & kRefsInfoV3)         ? kV1PageBytes
                     : (n.d.flags & kRefsInfoWide)        ? kRefsScanWideCluster
                                                          : kRefsScanSmallCluster;
  // A table id of 48 bits or more is not passed on as a reference but replaced by -1.
  ScanTableEntrySetRef(row, n.d.tableId < (uint64_t(1) << 48) ? int64_t(n.d.tableId) : -1);
  row.length = 0;
  const bool fits =
      candidate && RefsScanNodeFits(CandidateVolume(int32_t(candidate - candidates.items.data())), n);
  row.classWord = (n.d.flags & kRefsInfoRoot) ? (fits ? kRefsClassRoot : kRefsClassOtherRoot)
                                              : (fits ? kRefsClassPage : kRefsClassOtherPage);
}

// Candidates can share a start and differ in layout or signature; the first in the order of
// searchIndex is returned, or -1.
int32_t RefsScanModule::FindItemByKey(int64_t key) {
  for (int32_t c : candidates.searchIndex)
    if (candidates.items[size_t(c)].start == key) return c;
  return -1;
}

// The layout is put together from the same two bits that Vote stores, and start, layout and
// signature must all match.
int32_t RefsScanModule::FindCandidate(const RefsParams& p) const {
  const uint8_t layout =
      uint8_t((p.version3 ? kRefsInfoV3 : 0) | (p.clusterSize == kRefsScanWideCluster ? kRefsInfoWide : 0));
  return candidates.Find(p.volumeStart, layout, p.volumeSignature);
}

// Both size codes are answered from the node's layout; all other codes go to the base class.
int64_t RefsScanModule::ItemField(const ScanTable& t, int32_t entry, int32_t code) {
  if ((code == kItemFieldSize || code == kItemFieldSize + 1) && entry >= 0 && entry < NodeCount())
    return (nodes[size_t(entry)].d.flags & kRefsInfoWide) ? kRefsScanWideCluster : kV1PageBytes;
  return ScanModuleBase::ItemField(t, entry, code);
}

int32_t RefsScanModule::FragmentCellText(const ScanTable& t, int32_t entry, int32_t column, const FsFragmentRow* row,
                                         int32_t mode, int32_t subIndex, char16_t* buffer, int32_t capacity) {
  if (column == kColumnIds && entry >= 0 && entry < NodeCount()) {
    const RefsPageDescriptor& d = nodes[size_t(entry)].d;
    return Copy(buffer, capacity, "%IX-%IX", ArgRecord().u64(d.tableId).u64(d.sequence));
  }
  return ScanModuleBase::FragmentCellText(t, entry, column, row, mode, subIndex, buffer, capacity);
}

// Goes through all nodes for the root page of a table with the highest sequence that fits the
// candidate. Of sequences 5, 9 and 9 the first 9 stays, as only a higher one replaces it. The
// answer is a cluster number, or -1 if there is none.
int64_t RefsScanModule::NewestRoot(int32_t c, uint64_t tableId) const {
  const RefsScanVolumeKey volume = CandidateVolume(c);
  const RefsScanNode* best = nullptr;
  for (const RefsScanNode& n : nodes)
    if ((n.d.flags & kRefsInfoRoot) && n.d.tableId == tableId && (!best || n.d.sequence > best->d.sequence) &&
        RefsScanNodeFits(volume, n))
      best = &n;
  return best ? int64_t(best->d.pageCluster) : -1;
}

int64_t RefsScanModule::ItemField(int32_t item, int32_t field) const {
  // Answered before the index is checked, so the count can be asked for with any item.
  if (field == kRefsFoundCandidateCount) return candidates.Count();
  if (item < 0 || item >= candidates.Count()) return 0;
  const RefsScanVolumeKey v = CandidateVolume(item);
  switch (field) {
    case kRefsFoundStart: return v.volumeStart;
    case kRefsFoundVersion3: return v.version3;
    case kRefsFoundClusterSize: return v.clusterSize;
    case kRefsFoundSignature: return v.volumeSignature;
    // The four root fields each cost a pass over all nodes. Here -1 means that no root was found,
    // while 0 stands for a bad item or an unknown field.
    case kRefsFoundObjectsRoot: return NewestRoot(item, kRefsTableObjects);
    case kRefsFoundObjectsCopyRoot: return NewestRoot(item, kRefsTableObjectsCopy);
    case kRefsFoundContainersRoot: return NewestRoot(item, kRefsTableContainers);
    case kRefsFoundContainersCopyRoot: return NewestRoot(item, kRefsTableContainersCopy);
    default: return 0;
  }
}

RefsFoundPage RefsScanModule::FoundPage(int32_t n) const {
  if (n < 0 || n >= NodeCount()) return {};
  const RefsScanNode& node = nodes[size_t(n)];
  return RefsFoundPage{node.position, node.d, node.list};
}

// The index is checked first, so a page number out of range simply does not fit.
bool RefsScanModule::FoundPageFits(const RefsParams& params, int32_t n) const {
  return n >= 0 && n < NodeCount() && RefsScanNodeFits(params, nodes[size_t(n)]);
}

// Ownership of the new module passes to ScanModuleInit; the caller gets a plain pointer.
ScanModuleBase* MakeRefsScanModule(DeviceScanState& state) {
  return ScanModuleInit(std::make_unique<RefsScanModule>(state));
}

// Only the start of the line is compared, without the header's terminator, so more text may follow
// it; a null line is no section.
bool IsRefsScanSection(const char* line) {
  return line && std::strncmp(line, kRefsScanHeader, sizeof kRefsScanHeader - 1) == 0;
}

}  // namespace zova
