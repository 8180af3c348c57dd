#include "fs/hfs/scan/hfs_scan_module.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "base/command_ids.h"
#include "base/endian.h"
#include "base/format.h"
#include "base/message_ids.h"
#include "device/transfer.h"
#include "fs/hfs/hfs_facts.h"
#include "fs/hfs/hfs_format.h"
#include "fs/hfs/hfs_module.h"
#include "scan/scan_track.h"

namespace zova {
namespace {

constexpr uint32_t kUnitBytes = 512;
constexpr int32_t kCandidateBytes = 284;
constexpr int32_t kRunSlotBytes = 44;
constexpr int32_t kExtraDataBytes = 12;
constexpr int32_t kColumnFound = 8;
constexpr int32_t kColumnSizes = 9;
constexpr int32_t kColumnRoomAfterBlock = 10;
constexpr int32_t kMainLinks = 10;
constexpr int32_t kFewCandidates = 4;
constexpr int32_t kAdditionalLinks = 2;
constexpr uint32_t kKilo = 1024;
// Reads of the scanner: no retries, the rest of a bad piece skipped, kept
// out of the cache; whole chunks stop after a bad piece, single sectors not.
constexpr DevIoFlags kSectorReadFlags = kIoNoRetry | kIoSkipRestOfPiece | kIoBypassCache | kIoNoKeep;
constexpr DevIoFlags kChunkReadFlags = kSectorReadFlags | kIoStopAfterErrorPiece;

int32_t Text(char16_t* buffer, int32_t capacity, const char* text) {
  return FormatWide(buffer, "%s8", ArgRecord().ptr(text), capacity);
}

// A state counts when it is 1, 2 or 4.
bool Counts(CopyState s) { return CopyStateValid(s); }

// "?" (when allowed) for 0, "%lK" for whole kilobytes, else "%l".
std::string SizeText(uint32_t size, bool unknownMark) {
  if (size == 0 && unknownMark) return "?";
  char text[16];
  const bool kilo = size % kKilo == 0;
  const int n = FormatNarrow(text, kilo ? "%lK" : "%l", ArgRecord().u32(kilo ? size / kKilo : size), 15);
  return std::string(text, size_t(n));
}

}  // namespace

uint32_t HfsScanVolumeFlags(const HfsScanVolume& v) {
  uint32_t f = 0;
  if (CopyStateStrict(v.primary)) f |= kHfsResultPrimary;
  else if (v.primary == kCopyCorrected) f |= kHfsResultPrimaryFixed;
  if (CopyStateStrict(v.alternate)) f |= kHfsResultAlternate;
  else if (v.alternate == kCopyCorrected) f |= kHfsResultAlternateFixed;
  if (CopyStateStrict(v.catalog)) f |= kHfsResultCatalog;
  else if (v.catalog == kCopyCorrected) f |= kHfsResultCatalogFixed;
  return f;
}

HfsScanModule::HfsScanModule(DeviceScanState& state)
    : ScanModuleBase(state, kHfsScanKind),
      builder_(runs, state,
               [this](int64_t position, uint8_t* buffer, uint32_t count, bool sectorwise) {
                 return ReadDevice(position, buffer, count, sectorwise);
               },
               [this](uint32_t nodes) {
                 if (!ScanProgressShown(*ownerState)) return;
                 uint8_t args[4];
                 StoreLe32(args, nodes);
                 ScanModuleProgressTick(*this, kMsgReadingInodeTable, args, -1, sizeof args);
               }) {
  fsType = kFsHfs;
  calcCapabilities = kCalcOptFsStructures | kCalcOptRawSignatures;
  sectionVersion = kHfsScanSectionVersion;
  dataVersion = kHfsScanSectionVersion;
}

HfsScanModule::~HfsScanModule() { EndCalculation(false); }

uint32_t HfsScanModule::ReadDevice(int64_t position, uint8_t* buffer, uint32_t count, bool sectorwise) {
  DeviceScanState& s = *ownerState;
  std::memset(buffer, 0, count);
  if (!s.scanDevice || position < 0 || count == 0) return 0;
  uint32_t done = 0, clean = 0;
  DevReadWriteClean(*s.scanDevice, buffer, count, position, &done, clean, sectorwise ? kSectorReadFlags : kChunkReadFlags,
                    0);
  clean = std::min({clean, done, count});
  std::memset(buffer + clean, 0, count - clean);
  return clean;
}

void HfsScanModule::FreeCollection() {
  volumes.clear();
  volumes.shrink_to_fit();
  volumeIndex.clear();
  volumeIndex.shrink_to_fit();
  runs.Clear();
  ScanTableFree(table, false);
  table.optionWord = 0;
  published = 0;
  volumesChanged = false;
}

int64_t HfsScanModule::MemoryUsage(bool quick) {
  const int64_t tableBytes = ScanTableMemoryUse(table, quick);
  if (quick) return tableBytes;
  int64_t total = int64_t(kCandidateBytes) * VolumeCount() + int64_t(kRunSlotBytes) * runs.Capacity() + tableBytes;
  for (int32_t n = 0; n < runs.Count(); ++n)
    if (runs.At(n).references) total += ScanTableBufferSize(runs.At(n).referenceCount);
  return total;
}

int32_t HfsScanModule::GetName(char16_t* buffer, int32_t capacity) const { return Text(buffer, capacity, "HFS"); }

int32_t HfsScanModule::FormatColumn(const ScanResultItem& item, int32_t column, char16_t* buffer,
                                    int32_t capacity) const {
  if (column != kColumnFound && column != kColumnSizes) return ScanModuleBase::FormatColumn(item, column, buffer, capacity);
  const uint32_t blockSize = LoadLe32(item.data.data());
  const uint32_t nodeSize = LoadLe32(item.data.data() + 4);
  const uint32_t flags = LoadLe32(item.data.data() + 8);
  if (column == kColumnFound) {
    auto mark = [](uint32_t f, uint32_t sure, uint32_t fixed) { return f & sure ? '+' : f & fixed ? '~' : '-'; };
    const char found[] = {'B',  mark(flags, kHfsResultPrimary, kHfsResultPrimaryFixed),
                          'C',  mark(flags, kHfsResultAlternate, kHfsResultAlternateFixed),
                          'F',  mark(flags, kHfsResultCatalog, kHfsResultCatalogFixed),
                          '\0'};
    return Text(buffer, capacity, found);
  }
  std::string sizes = SizeText(blockSize, true);
  if (capacity - int32_t(sizes.size()) > kColumnRoomAfterBlock) sizes += ":" + SizeText(nodeSize, false);
  return Text(buffer, capacity, sizes.c_str());
}

int32_t HfsScanModule::FormatProgress(int32_t item, uint32_t, char16_t* buffer, int32_t capacity) const {
  if (item != -1) return Text(buffer, capacity, "");
  return FormatWide(buffer, "HFS:\\$%l", ArgRecord().i32(runs.Count()), capacity);
}

void HfsScanModule::SetResultItem(int32_t n) {
  const HfsScanVolume& v = volumes[size_t(n)];
  const HfsScanSummary& s = v.summary;
  int32_t page = 2;
  const bool headers = Counts(v.primary) || Counts(v.alternate);
  if ((s.linkCount >= kMainLinks && s.groupCount >= 1) || (Counts(v.catalog) && headers))
    page = 0;
  else if (VolumeCount() <= kFewCandidates || s.linkCount >= kAdditionalLinks ||
           (Counts(v.primary) && Counts(v.alternate)))
    page = 1;
  int64_t size = int64_t(v.key.blockSize) * v.key.totalBlocks;
  if (size == 0) size = int64_t(v.key.blockSize) * (s.reach + 1);
  uint8_t extra[kExtraDataBytes];
  StoreLe32(extra, v.key.blockSize);
  StoreLe32(extra + 4, v.key.nodeSize);
  StoreLe32(extra + 8, HfsScanVolumeFlags(v));
  auto quality = [](uint16_t q) { return q >= kScanQualityNone ? -1 : int32_t(q); };
  ScanItemValues values;
  values.start = v.key.volumeStart;
  values.size = size;
  values.checks = s.linkCount;
  values.files = s.objectCount;
  values.data = extra;
  values.dataLength = kExtraDataBytes;
  values.quality = {-1, quality(s.combinedRatio), -1, quality(s.hitRatio)};
  ScanModuleSetResultItem(*this, n, values, page);
}

void HfsScanModule::CalculateResults() {
  if (!volumesChanged && published >= VolumeCount()) return;
  volumesChanged = false;
  int32_t highest = -1;
  for (int32_t n = 0; n < VolumeCount(); ++n) {
    HfsScanVolume& v = volumes[size_t(n)];
    if (n < published && !v.changed) continue;
    v.changed = false;
    SetResultItem(n);
    highest = n;
  }
  published = std::max(published, highest + 1);
}

void HfsScanModule::EnsureCalculated(bool, Progress*) {
  if (volumesChanged || published < VolumeCount()) CalculateResults();
}

int32_t HfsScanModule::InitResults() {
  ScanModuleAddResultPage(*this, 0, kMsgMainResults);
  ScanModuleAddResultPage(*this, 1, kMsgAdditionalResults);
  ScanModuleAddResultPage(*this, 2, kMsgRestResults);
  EndCalculation(false);
  runsAtLastStart = 0;
  return ScanModuleBase::InitResults();
}

bool HfsScanModule::HandleCommand(int32_t, int32_t command, bool) {
  if (busy_) return false;
  DeviceScanState& s = *ownerState;
  if (command == kCmdScanRecalcRequest) {
    StartCalculation(kFsPassContinue, false, 0, -1);
    return busy_;
  }
  if (command != kCmdScanRecalcFsVolumes && command != kCmdScanRecalcVolume) return false;
  const bool selected = s.results.focusSlot >= 0 && s.results.focusSlot < kScanModuleSlots &&
                        s.modules.moduleSlots[size_t(s.results.focusSlot)] == this;
  if (!selected) return false;
  int32_t candidate = -1;
  if (command == kCmdScanRecalcVolume) {
    if (s.results.focusItem < 0 || s.results.focusItem >= VolumeCount()) return false;
    candidate = s.results.focusItem;
  }
  uint32_t options = 0;
  if (!ScanOptionsMenu(nullptr, *this, options)) return false;
  StartCalculation(command == kCmdScanRecalcFsVolumes ? kFsPassComplete : kFsPassSingle, false,
                   options & ~kCalcOptionsChosen, candidate);
  return busy_;
}

namespace {

// Either probe takes only a header that carries a signature.
bool HeaderSignature(const uint8_t* unit) {
  const uint16_t signature = LoadBe16(unit + kHfsVhSignature);
  return signature == kHfsSignaturePlus || signature == kHfsSignatureX;
}

bool AnyHeaderSignature(const uint8_t* data, uint32_t units) {
  for (uint32_t k = 0; k < units; ++k)
    if (HeaderSignature(data + size_t(kUnitBytes) * k)) return true;
  return false;
}

}  // namespace

void HfsScanModule::ProbeHeaders(const uint8_t* data, uint32_t units, int64_t position) {
  if (!FsModuleByType(kFsHfs)) return;
  for (uint32_t k = 0; k < units; ++k) {
    const uint8_t* unit = data + size_t(kUnitBytes) * k;
    if (!HeaderSignature(unit)) continue;
    const int64_t p = position + int64_t(kUnitBytes) * k;
    for (const bool primary : {true, false}) {
      VolumeProbe probe;
      if (HfsProbeBootRecord(unit, kUnitBytes, nullptr, probe, primary, p, kDevOk))
        MergeHeader(unit, primary, probe.start, probe.copyPosition);
    }
  }
}

bool HfsScanModule::ProcessBlock(const ScanBlock& block) {
  DeviceScanState& s = *ownerState;
  bool result = false;
  const uint32_t valid = block.valid;
  if (!busy_ && valid >= kUnitBytes && block.data) {
    result = true;
    const uint8_t* data = block.data;
    const int64_t sectorBytes = block.sectorBytes;
    const uint32_t available = block.Readable();
    const int64_t stretch = block.runStart * sectorBytes, position = block.sector * sectorBytes;
    uint32_t offset = 0;
    const bool built = builder_.FindNodes(data, available, stretch, position, 0, examiningAside ? &offset : nullptr);
    if (built && ScanProgressShown(s)) ScanModuleProgressTick(*this, 0, nullptr, -1, 0);
    // A header found is merged once its catalog checks out, which reads the
    // device: beside the others the probes wait for the finishing step.
    if (examiningAside && (offset < available || AnyHeaderSignature(data, valid / kUnitBytes)))
      held_ = HeldBlock{{data, valid, available, position, block.sectorBytes}, stretch, offset, true};
    else
      ProbeHeaders(data, valid / kUnitBytes, position);
  }
  if (busy_) {
    const bool more = CalcStep();
    if (!more && s.run.calcAbortRequest && valid < kUnitBytes) return result;
    result = result || busy_;
  }
  if (!block.between) return result;
  if (active && !busy_) {
    int32_t mode = 0;
    uint32_t options = 0;
    if (ScanModuleCheckCalcDue(*this, &table, mode, options, 0))
      StartCalculation(mode, false, options, -1);
    else if ((s.modules.moduleFlags[size_t(kind)] & kModuleCalcDuringScan) && runs.Count() > runsAtLastStart)
      StartCalculation(kFsPassAutomatic, true, 0, -1);
    result = busy_;
  }
  if (volumesChanged) CalculateResults();
  return result;
}

void HfsScanModule::FinishBlockExamination() {
  const HeldBlock h = held_;
  held_ = HeldBlock{};
  if (!h.left) return;
  builder_.FindNodes(h.block.data, h.block.filled, h.stretch, h.block.position, h.offset);
  ProbeHeaders(h.block.data, h.block.valid / kUnitBytes, h.block.position);
}

int64_t HfsScanModule::FoundCount() {
  int64_t total = int64_t(ScanTableBlockCount(table)) + VolumeCount() + runs.Count();
  for (int32_t n = 0; n < runs.Count(); ++n) total += runs.At(n).referenceCount + 1;
  return total;
}

int32_t HfsScanModule::VolumeLowerBound(int64_t start) const {
  return ScanLowerBound64(volumeIndex.data(), 0, int32_t(volumeIndex.size()), start,
                          [this](int32_t n) { return volumes[size_t(n)].key.volumeStart; });
}

void HfsScanModule::ReserveVolumes(size_t count) {
  if (count <= volumes.capacity()) return;
  const size_t steps = count / kHfsScanCandidateStep * kHfsScanCandidateStep + kHfsScanCandidateStep;
  volumes.reserve(steps);
  volumeIndex.reserve(steps);
}

int32_t HfsScanModule::VolumeInsert(int32_t slot, const HfsScanVolumeKey& key) {
  if (VolumeCount() >= kHfsScanMaxCandidates) return -1;
  ReserveVolumes(volumes.size() + 1);
  HfsScanVolume v;
  v.key = key;
  v.changed = true;
  const int32_t n = VolumeCount();
  volumes.push_back(v);
  volumeIndex.insert(volumeIndex.begin() + std::clamp(slot, 0, n), n);
  volumesChanged = true;
  return n;
}

void HfsScanModule::RebuildVolumeIndex() {
  volumeIndex.clear();
  volumeIndex.reserve(volumes.capacity());
  for (int32_t n = 0; n < VolumeCount(); ++n) volumeIndex.push_back(n);
  // Of equal starts the higher number first, as an insert at the lower bound
  // places it; one sort, since a log may number a million volumes.
  std::sort(volumeIndex.begin(), volumeIndex.end(), [this](int32_t a, int32_t b) {
    const int64_t x = volumes[size_t(a)].key.volumeStart, y = volumes[size_t(b)].key.volumeStart;
    return x < y || (x == y && a > b);
  });
}

int32_t HfsScanModule::MergeHeader(const uint8_t* header, bool primary, int64_t start, int64_t alternatePosition) {
  DeviceScanState& s = *ownerState;
  HfsParams record;
  HfsParamsFromHeader(header, kDevOk, primary ? kCopyValid : kCopyAbsent, record, primary ? kCopyAbsent : kCopyValid,
                      alternatePosition, start);
  const HfsDeviceRead read = [this](int64_t at, std::span<uint8_t> buffer) {
    const uint32_t n = uint32_t(buffer.size());
    return ReadDevice(at, buffer.data(), n, false) == n ? kDevOk : kDevErrNoErrorInfo;
  };
  CopyState check = kCopyAbsent;
  bool aborted = false;
  if (!HfsVerifyParams(read, s.sectorBytes ? s.sectorBytes : kUnitBytes, record, check, aborted)) return -1;
  HfsScanVolumeKey key;
  key.volumeStart = start;
  key.blockSize = LoadBe32(header + kHfsVhBlockSize);
  key.nodeSize = record.catalogNodeSize;
  key.totalBlocks = LoadBe32(header + kHfsVhTotalBlocks);
  key.version = LoadBe16(header + kHfsVhVersion);
  std::memcpy(key.extentsFork.data(), header + kHfsVhExtentsFork, kHfsForkDataBytes);
  std::memcpy(key.catalogFork.data(), header + kHfsVhCatalogFork, kHfsForkDataBytes);
  const int32_t slot = VolumeLowerBound(start);
  int32_t match = -1;
  if (slot < int32_t(volumeIndex.size())) {
    const HfsScanVolume& v = volumes[size_t(volumeIndex[size_t(slot)])];
    const bool sizes = v.key.nodeSize == 0 || key.nodeSize == 0 || v.key.nodeSize == key.nodeSize;
    if (v.key.volumeStart == start && (v.key.blockSize == 0 || v.key.blockSize == key.blockSize) && sizes)
      match = volumeIndex[size_t(slot)];
  }
  if (match < 0 || (volumes[size_t(match)].key.totalBlocks != 0 && !(volumes[size_t(match)].key == key))) {
    const int32_t fragment = match < 0 ? 0 : volumes[size_t(match)].fragment;
    const int32_t n = VolumeInsert(slot, key);
    if (n < 0) return -1;
    HfsScanVolume& v = volumes[size_t(n)];
    v.primary = primary ? kCopyValid : kCopyAbsent;
    v.alternate = primary ? kCopyAbsent : kCopyValid;
    v.catalog = check;
    v.fragment = fragment;
    return n;
  }
  HfsScanVolume& v = volumes[size_t(match)];
  if (v.key.totalBlocks == 0) {
    const uint32_t nodeSize = v.key.nodeSize;
    v.key = key;
    if (v.key.nodeSize == 0) v.key.nodeSize = nodeSize;
  }
  CopyState& state = primary ? v.primary : v.alternate;
  if (state == kCopyAbsent || state == kCopyCorrected) state = kCopyValid;
  v.catalog = check;
  v.changed = true;
  volumesChanged = true;
  return match;
}

int32_t HfsScanModule::FindItemByKey(int64_t key) {
  const int32_t slot = VolumeLowerBound(key);
  if (slot >= int32_t(volumeIndex.size())) return -1;
  const int32_t n = volumeIndex[size_t(slot)];
  return volumes[size_t(n)].key.volumeStart == key ? n : -1;
}

int32_t HfsScanModule::FindVolume(const HfsParams& record) const {
  for (int32_t slot = VolumeLowerBound(record.volumeStart); slot < int32_t(volumeIndex.size()); ++slot) {
    const HfsScanVolumeKey& k = volumes[size_t(volumeIndex[size_t(slot)])].key;
    if (k.volumeStart != record.volumeStart) return -1;
    if (k.blockSize == record.blockSize && k.nodeSize == record.catalogNodeSize) return volumeIndex[size_t(slot)];
  }
  return -1;
}

bool HfsScanModule::GetResultLink(int32_t item, int64_t key, int32_t value, bool, ScanLinkRecord& link) {
  if (ScanTableGrow(table, runs.Count(), 0)) {
    for (int32_t j = 0; j < runs.Count(); ++j) {
      const HfsScanRun& r = runs.At(j);
      ScanRecord& row = table.records[j];
      row.position = r.position;
      row.parameterValue = r.nodeSize;
      row.clusterValue = r.blockSize;
      ScanTableEntrySetRef(row, -1);
      row.length = int32_t(r.nodeCount);
      row.classWord = 0;
    }
  }
  ScanModuleGetResultLink(*this, item, key, value, link);
  link.table = &table;
  link.subIndex = kScanLinkSubNone;
  if (link.item >= 0 && link.item < VolumeCount() && volumes[size_t(link.item)].fragment > 0)
    link.subIndex = volumes[size_t(link.item)].fragment - 1;
  return true;
}

int64_t HfsScanModule::ItemField(const ScanTable& t, int32_t entry, int32_t code) {
  if (&t == &table && entry >= 0 && entry < runs.Count()) {
    const HfsScanRun& r = runs.At(entry);
    switch (code) {
      case kHfsFieldHighestBlock: return r.highestStartBlock;
      case kHfsFieldReferences: return r.referenceCount;
      case kItemFieldSize: return int64_t(r.nodeCount) * r.nodeSize;
      case kHfsFieldNodeSize: return r.nodeSize;
      default: break;
    }
  }
  return ScanModuleItemField(*this, t, entry, code);
}

bool HfsScanModule::FoundVolume(int32_t n, HfsFoundVolume& out) const {
  if (n < 0 || n >= VolumeCount()) return false;
  const HfsScanVolume& v = volumes[size_t(n)];
  out = HfsFoundVolume{};
  out.volumeStart = v.key.volumeStart;
  out.blockSize = v.key.blockSize;
  out.catalogNodeSize = v.key.nodeSize;
  out.totalBlocks = v.key.totalBlocks;
  out.version = v.key.version;
  out.extentsFork = v.key.extentsFork;
  out.catalogFork = v.key.catalogFork;
  out.highestBlock = v.summary.reach;
  return true;
}

bool HfsScanModule::FoundRun(int32_t n, HfsFoundRun& out) const {
  if (n < 0 || n >= runs.Count()) return false;
  const HfsScanRun& r = runs.At(n);
  out = HfsFoundRun{r.position, r.nodeCount, r.nodeSize};
  return true;
}

ScanModuleBase* MakeHfsScanModule(DeviceScanState& state) {
  return ScanModuleInit(std::make_unique<HfsScanModule>(state));
}

bool IsHfsScanSection(const char* line) {
  return line && std::strncmp(line, kHfsScanHeader, sizeof kHfsScanHeader - 1) == 0;
}

}  // namespace zova
