/*
 * Connects the RAID calculation to the scan framework, from the blocks a scan delivers to a
 * virtual RAID built from a chosen result. InitResults and, if needed, the first ProcessBlock call
 * Prepare, which lays out the candidate space and merges loaded records. Each accepted block then
 * updates the counters in calc, and changed counters lead to a new ranking through
 * CalculateResults. The naming, column and build functions read that ranking, so an item number
 * means a place in calc.space.results. The helper functions at the end size the calculation view
 * from the same buffer setting that Prepare uses.
 */
#include "scan/raid_scan_module.h"

#include <algorithm>
#include <cstring>

#include "base/format.h"
#include "base/message_ids.h"
#include "base/msgtext.h"
#include "device/device_settings.h"
#include "device/desc_release.h"
#include "raid/set.h"

namespace zova {
namespace {

constexpr int32_t kOrderColumn = 8;
constexpr char kDigits[] = "0123456789abcdef";
constexpr int32_t kDigitCount = 16;
constexpr uint32_t kMinBlockBytes = 512;
constexpr int32_t kPerMille = 1000;

// The one-letter RAID 5 and RAID 6 variants carry a trailing space, so all those names are four
// characters wide.
const char* ShortName(RaidType t) {
  switch (t) {
    case RaidType::Stripe: return "R0";
    case RaidType::Raid4: return "R4";
    case RaidType::Raid5Forward: return "R5f ";
    case RaidType::Raid5Backward: return "R5b ";
    case RaidType::Raid5BackwardDynamic: return "R5bd";
    case RaidType::Raid5ForwardDynamic: return "R5fd";
    case RaidType::Raid6Forward: return "R6f ";
    case RaidType::Raid6Backward: return "R6b ";
    case RaidType::Raid6BackwardDynamic: return "R6bd";
    case RaidType::Raid6ForwardDynamic: return "R6fd";
    default: return "oth";
  }
}

// Takes the text length so far and returns the new one, so calls can be chained. One place stays
// free for the terminator, and a full buffer gives the length back unchanged.
int32_t Append(char16_t* buffer, int32_t at, int32_t capacity, const char* format, const ArgRecord& args) {
  if (at >= capacity - 1) return at;
  return at + FormatWide(buffer + at, format, args, capacity - 1 - at);
}

uint32_t DoubleBuffer() { return DevSettings().readAheadBytes; }

RaidCalcView ViewOf(const DeviceObject& device) {
  RaidCalcView v;
  const RaidSet& set = device.raidSet;
  v.members = set.MemberCount();
  v.sectorBytes = set.bytesPerSector;
  v.stripe = set.stripe;
  v.nullMember.resize(size_t(v.members));
  for (int32_t i = 0; i < v.members; ++i) v.nullMember[size_t(i)] = set.members[size_t(i)].descriptor.isNullMember;
  return v;
}

DeviceObject* CalcDevice(const DeviceScanState* state) {
  DeviceObject* d = state ? state->scanDevice : nullptr;
  return d && IsCompositeDevice(*d) ? d : nullptr;
}

// A member's start (its own sectors) and size (as RaidAddMember takes it)
// for the configuration's offset in view sectors; false when they do not
// divide evenly or nothing is left.
bool MemberRange(const DeviceListEntry& e, uint32_t ss, int64_t offsetSectors, int64_t& start, int64_t& size) {
  // A member that reports no sector size is taken to use the view's.
  const uint64_t own = e.descriptor.geometry.bytesPerSector ? e.descriptor.geometry.bytesPerSector : ss;
  // The member's sectors must divide the view's: 512 within 4096 passes, 4096 within 512 does not.
  if (own > ss || ss % own != 0 || offsetSectors < 0) return false;
  // Sector count times sector size can exceed 64 bits, hence the wider type.
  const unsigned __int128 startBytes = (unsigned __int128)uint64_t(e.start) * own;
  const unsigned __int128 endBytes = (unsigned __int128)uint64_t(e.descriptor.geometry.totalSectors) * own;
  if (startBytes % ss != 0 || endBytes % ss != 0) return false;
  // With own = 512, ss = 4096, e.start = 16 and an offset of 3, first is 2 + 3 = 5 view sectors.
  // With 8000 total sectors, end is 1000, which leaves at most 995.
  const int64_t first = int64_t(startBytes / ss) + offsetSectors;
  const int64_t end = int64_t(endBytes / ss);
  if (end <= first) return false;
  // e.size counts view sectors while e.start counts the member's own, so only the start was
  // converted above.
  const int64_t sectors = std::min<int64_t>(e.size, end - first);
  if (sectors <= 0) return false;
  // Back to the member's sectors: in the example the ratio is 8, so start becomes 40 and 995
  // sectors become 7960.
  const int64_t ratio = int64_t(ss / own);
  start = first * ratio;
  size = sectors * ratio;
  return true;
}

}  // namespace

RaidScanModule::RaidScanModule(DeviceScanState& state) : ScanModuleBase(state, kScanKindRaid) {
  dataVersion = kRaidScanSectionVersion;
  sectionVersion = kRaidScanSectionVersion;
}

int32_t RaidScanModule::GetName(char16_t* buffer, int32_t capacity) const {
  if (capacity <= 0) return 0;
  return TextCopyWide(buffer, kMsgRaidConfigurations, capacity - 1);
}

// Goes through two tables: the item selects an entry of results, and that entry is an index into
// configs. The pointer leads into the vector, so don't keep it across a new preparation.
const RaidCalcConfig* RaidScanModule::ItemConfig(int32_t item) const {
  const RaidCalcSpace& s = calc.space;
  if (item < 0 || item >= int32_t(s.results.size())) return nullptr;
  const int32_t index = s.results[size_t(item)];
  return index >= 0 && index < int32_t(s.configs.size()) ? &s.configs[size_t(index)] : nullptr;
}

int32_t RaidScanModule::FormatItemName(int32_t item, char16_t* buffer, bool withName, int32_t capacity) const {
  if (capacity <= 0) return 0;
  const RaidCalcConfig* c = ItemConfig(item);
  const bool undefined = c && (c->flags & kRaidConfigUndefined);
  const char* format = withName ? (undefined ? "Undefined %l" : "Config. %l") : (undefined ? "U %l" : "%l");
  return FormatWide(buffer, format, ArgRecord().i32(item), capacity - 1);
}

int32_t RaidScanModule::FormatColumn(const ScanResultItem& item, int32_t column, char16_t* buffer,
                                     int32_t capacity) const {
  if (capacity <= 0) return 0;
  buffer[0] = 0;
  const RaidCalcItemData d = RaidCalcItemDataOf(item.data.data());
  const RaidCalcSpace& s = calc.space;
  // Types are stored plus one, so zero means no type and leaves the text empty.
  if (column != kOrderColumn || d.typePlusOne <= 0 || d.typePlusOne > int32_t(s.types.size())) return 0;
  const RaidType type = s.types[size_t(d.typePlusOne - 1)].type;
  int32_t n = 0;
  for (const char* c = ShortName(type); *c && n < capacity - 1; ++c) buffer[n++] = char16_t(*c);
  buffer[n] = 0;
  if (s.axes.no > 1 && d.orderIndex >= 0 && d.orderIndex < s.axes.no) {
    // Needs room for a space, one character per position and the terminator: after "R5f " with
    // four disks, a capacity of at least 10.
    bool digits = n + 1 + s.n < capacity;
    // Missing members are negative and pass this test; they are printed as N. A member index of 16
    // or more has no single digit, so the order's number is shown instead.
    for (int32_t p = 0; digits && p < s.n; ++p) digits = RaidCalcOrderEntry(s, d.orderIndex, p) < kDigitCount;
    if (digits) {
      buffer[n++] = u' ';
      for (int32_t p = 0; p < s.n; ++p) {
        const int32_t member = RaidCalcOrderEntry(s, d.orderIndex, p);
        buffer[n++] = member < 0 ? u'N' : char16_t(kDigits[member]);
      }
      buffer[n] = 0;
    } else {
      n = Append(buffer, n, capacity, " o:%l", ArgRecord().i32(d.orderIndex));
    }
  }
  if (d.delay > 1) n = Append(buffer, n, capacity, " d:%l", ArgRecord().i32(d.delay));
  if (calc.statisticsMode && ownerState && ownerState->results.detailedView) {
    // Per mille is split into whole and fraction: 1234 gives 1 and 234.
    const int32_t v = d.distancePermille;
    if (v < kPerMille)
      n = Append(buffer, n, capacity, " (.%03l)", ArgRecord().i32(v));
    else
      n = Append(buffer, n, capacity, " (%l.%03l)", ArgRecord().i32(v / kPerMille).i32(v % kPerMille));
  }
  return n;
}

void RaidScanModule::CalculateResults() { RaidCalcResults(calc, *this); }

void RaidScanModule::EnsureCalculated(bool, Progress*) {
  if (calc.resultsChanged || calc.published < int32_t(calc.space.results.size())) CalculateResults();
}

// The block is consumed whether or not it is applied. Applying changes only the device's record; a
// space already prepared stays marked so until InitResults clears it.
bool RaidScanModule::TakeParams(bool apply, std::unique_ptr<ScanParamBlock>& block) {
  auto* copy = dynamic_cast<RaidCalcParamBlock*>(block.get());
  RaidCalcParams* own = RaidCalcParamsOf(CalcDevice(ownerState));
  if (copy && apply && own) *own = copy->params;
  block.reset();
  return true;
}

bool RaidScanModule::Prepare() {
  RaidCalcSpace& s = calc.space;
  if (s.prepared) return true;
  DeviceObject* device = CalcDevice(ownerState);
  if (!device || ownerState->run.scanBufferSize == 0) return false;
  const RaidSet& set = device->raidSet;
  const int32_t m = set.MemberCount();
  RaidCalcParams defaults;
  RaidCalcParams* p = set.calcParams.get();
  // Defaults go into a local record, so the device's own parameters stay as they are.
  if (!p || p->disks < 1) {
    RaidCalcParamsDefaults(defaults, m, set.bytesPerSector);
    p = &defaults;
  }
  const bool ok = RaidCalcPrepare(s, *p, m, set.bytesPerSector, set.stripe, DoubleBuffer(), pending.get(),
                                  calc.statisticsMode);
  // Loaded records are offered to one preparation only, even a failed one; kept, they would be
  // merged again by the next.
  pending.reset();
  calc.groups.assign(size_t(s.groups), {});
  calc.published = 0;
  calc.resultsChanged = ok;
  return ok;
}

int32_t RaidScanModule::InitResults() {
  ScanModuleAddResultPage(*this, 0, kMsgMainResults);
  ScanModuleAddResultPage(*this, 1, kMsgAdditionalResults);
  ScanModuleAddResultPage(*this, 2, kMsgRestResults);
  // Clearing the mark forces a rebuild, since Prepare returns at once for a prepared space. Its
  // result can be ignored here because ProcessBlock tries again.
  calc.space.prepared = false;
  Prepare();
  return ScanModuleResetStatus(*this);
}

bool RaidScanModule::ProcessBlock(const ScanBlock& block) {
  if (block.valid < kMinBlockBytes) return false;
  DeviceObject* device = CalcDevice(ownerState);
  if (!device) return false;
  if (!calc.space.prepared && !Prepare()) {
    // Without a space no block can be scored, so the scan is asked to stop.
    ownerState->run.runState = ScanRunState::kStopPending;
    return false;
  }
  RaidCalcProcessBlock(calc, ViewOf(*device), block.data, block.valid, block.capacity, block.sector);
  if (calc.resultsChanged) CalculateResults();
  // Everything is done within the block: nothing waits for the next call.
  return false;
}

int64_t RaidScanModule::FoundCount() {
  const RaidCalcSpace& s = calc.space;
  const int64_t pendingCount = pending ? int64_t(pending->records.size()) : 0;
  if (!calc.statisticsMode || (pending && pending->confLines))
    return int64_t(s.results.size()) + 2 + pendingCount;
  return s.axes.t + s.groups + 2 + pendingCount;
}

ScanModuleBase* MakeRaidScanModule(DeviceScanState& state) {
  return ScanModuleInit(std::make_unique<RaidScanModule>(state));
}

bool IsRaidScanSection(const char* line) { return line && std::strncmp(line, "[raidscan]", 10) == 0; }

RaidCalcParams* RaidCalcParamsOf(DeviceObject* device) {
  return device && IsCompositeDevice(*device) ? device->raidSet.calcParams.get() : nullptr;
}

void RaidCalcRefreshViewStripe(DeviceObject& device) {
  RaidSet& set = device.raidSet;
  if (!IsCompositeDevice(device) || !set.calcParams) return;
  // The sector size must be set first, because the stripe is computed from it.
  set.bytesPerSector = device.geometry.bytesPerSector;
  set.stripe = RaidCalcViewStripe(set.MemberCount(), set.bytesPerSector, *set.calcParams, DoubleBuffer());
}

int64_t RaidCalcViewBlockSectors(const DeviceObject& device) {
  const RaidSet& set = device.raidSet;
  if (!IsCompositeDevice(device) || set.type != RaidType::Stripe || set.bytesPerSector == 0) return 0;
  const int64_t a = (int64_t(DoubleBuffer()) + set.bytesPerSector - 1) / set.bytesPerSector;
  const int64_t row = int64_t(set.MemberCount()) * set.stripe;
  // Doubling a zero row would never end.
  if (row <= 0) return 0;
  // Doubles whole rows while they fit. With a 1 MiB buffer and 512-byte sectors a is 2048; three
  // members with stripe 128 give a row of 384, then 768, then 1536. A row larger than the buffer
  // is returned as it is.
  int64_t block = row;
  while (block * 2 <= a) block *= 2;
  return block;
}

bool RaidScanBuildConfigDevice(const RaidScanModule& module, int32_t item, RaidSet& out) {
  RaidSetInit(out);
  const DeviceObject* device = CalcDevice(module.ownerState);
  const RaidCalcConfig* c = module.ItemConfig(item);
  const RaidCalcSpace& s = module.calc.space;
  if (!device || !c || (c->flags & kRaidConfigUndefined) || c->typeIndex < 0 ||
      c->typeIndex >= int32_t(s.types.size()))
    return false;
  const RaidSet& view = device->raidSet;
  const uint32_t ss = view.bytesPerSector;
  // Drops the members added so far, so that a failure leaves the set empty.
  auto fail = [&out] {
    DevListRelease(out);
    RaidSetInit(out);
    return false;
  };
  out.configuration = item + 1;
  out.type = s.types[size_t(c->typeIndex)].type;
  out.bytesPerSector = ss;
  // The index counts doublings of the smallest stripe: s0 = 4096 with 512-byte sectors is 8, and
  // index 3 makes it 64 sectors.
  out.stripe = int32_t((s.axes.s0 / ss) << c->stripeIndex);
  out.delay = int32_t(s.axes.d0 << c->delayIndex);
  const int64_t offset = s.lbaOffsetBytes / ss + RaidCalcConfigOffset(s, *c);
  for (int32_t p = 0; p < s.n; ++p) {
    const int32_t member = RaidCalcOrderEntry(s, c->orderIndex, p);
    // A missing member still takes its position; skipping it would shift all later members in the
    // order.
    if (member < 0 || member >= view.MemberCount() || view.members[size_t(member)].descriptor.isNullMember) {
      RaidAddNullMember(out, 0);
      continue;
    }
    const DeviceListEntry& e = view.members[size_t(member)];
    int64_t start = 0, size = 0;
    if (!MemberRange(e, ss, offset, start, size)) return fail();
    DeviceDescriptor d = e.descriptor;
    // The reference taken here goes with the member into out; if adding fails, it is released
    // here, as fail only covers members already in the set.
    DescAddRef(d);
    if (RaidAddMember(out, d, start, size, false) < 0) {
      DescRelease(d);
      return fail();
    }
  }
  RaidSetSize(out, true);
  if (out.totalSectors <= 0) return fail();
  return true;
}

}  // namespace zova
