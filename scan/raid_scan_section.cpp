// The "[raidscan]" section: the parameters, the offset, the fixed order, the
// decided tests and every configuration's counters.
//
//   [raidscan]
//   params=4:0xf4:4096:1048576:1:1:16:0x2:4096
//   offset=0x0
//   devfixorder=0,2,-1,1       fixed order only
//   testnum=12
//   conf[0]=...                "devscan_logcompat=2" only, one per listed record
//   configs="..."              stripe, type, delay, offset, order, hits, sum, comparisons
#include <algorithm>
#include <cstring>
#include <map>
#include <string>

#include "base/text_reader.h"
#include "scan/raid_scan_module.h"
#include "scan/scan_log_codec.h"
#include "scan/scan_track.h"
#include "scan/scan_word_list.h"

namespace zova {
namespace {

constexpr int32_t kLineBytes = 512;
constexpr uint32_t kOptionFixed = 1, kOptionSeparate = 2, kOptionNtfs = 4;
constexpr int32_t kConfigFields = 8;
constexpr int32_t kParamsFields = 9;
constexpr int32_t kConfFields = 8;
constexpr char kSection[] = "[raidscan]";

bool Line(uint16_t handle, const char* format, const ArgRecord& args) {
  char buffer[kLineBytes + 1];
  return DosWriteFormattedLine(handle, format, args, kLineBytes, buffer);
}

bool KeyIs(const char* line, const char* key, const char*& value) {
  const size_t n = std::strlen(key);
  if (std::strncmp(line, key, n) != 0) return false;
  value = line + n;
  return true;
}

// count numbers separated by sep; false when fewer parse.
bool Numbers(const char* p, char sep, int64_t* out, int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    while (*p == ' ') ++p;
    if (!ScanLogScanNumber(p, &out[i])) return false;
    while (*p == ' ') ++p;
    if (i + 1 < count && *p++ != sep) return false;
  }
  return true;
}

// The most records a loaded list may bring: the table the parameters
// describe, none when that table could not be had.
int64_t LoadLimit(const RaidCalcParams& p, int32_t m, uint32_t ss) {
  const RaidCalcAxes a = RaidCalcAxesOf(p, m, ss);
  const __int128 bytes = __int128(kRaidCalcConfigBytes) * (2 * __int128(a.t) + a.ns);
  return a.t == INT64_MAX || bytes > kRaidCalcTableLimit ? 0 : a.t + a.ns;
}

bool Fits32(int64_t v) { return v >= 0 && v <= int64_t(UINT32_MAX); }

// The nine numbers of "params="; a line with a value out of range is
// skipped whole.
void ReadParams(const char* p, RaidCalcParams& params) {
  int64_t v[kParamsFields] = {};
  if (!Numbers(p, ':', v, kParamsFields)) return;
  for (int64_t x : v)
    if (!Fits32(x)) return;
  if (v[0] > INT32_MAX) return;
  params.disks = int32_t(v[0]);
  params.levelMask = uint32_t(v[1]);
  params.minStripe = uint32_t(v[2]);
  params.maxStripe = uint32_t(v[3]);
  params.minDelay = uint32_t(v[4]);
  params.maxDelay = uint32_t(v[5]);
  params.offsetStep = uint32_t(v[6]);
  params.fixedOrder = v[7] & kOptionFixed;
  params.separate = v[7] & kOptionSeparate;
  params.ntfsMft = v[7] & kOptionNtfs;
  params.sampleSize = uint32_t(v[8]);
}

// Positions below the disk count and the member count take their own
// index, others -1; then the listed entries, each in range or -1.
void ReadFixedOrder(const char* p, RaidCalcParams& params, int32_t m) {
  const int32_t n = std::clamp(params.disks, 0, kRaidCalcMaxDisks);
  for (int32_t i = 0; i < n; ++i) params.order[size_t(i)] = int8_t(i < m ? i : -1);
  for (int32_t i = 0; i < n; ++i) {
    while (*p == ' ') ++p;
    int64_t v = 0;
    if (!ScanLogScanNumber(p, &v)) break;
    params.order[size_t(i)] = int8_t(v >= 0 && v < m ? v : -1);
    while (*p == ' ') ++p;
    if (*p++ != ',') break;
  }
}

// Doublings of from until it reaches to (a bounded count).
int64_t Doublings(int64_t from, int64_t to) {
  int64_t k = 0;
  for (int64_t v = std::max<int64_t>(from, 1); v < to && k < 64; v *= 2) ++k;
  return k;
}

RaidCalcConfig Packed(const int64_t* f) {
  RaidCalcConfig c;
  c.stripeIndex = uint8_t(std::clamp<int64_t>(f[0], 0, UINT8_MAX));
  c.typeIndex = int8_t(std::clamp<int64_t>(f[1], -1, INT8_MAX));
  c.flags = f[1] < 0 ? kRaidConfigUndefined : 0;
  c.delayIndex = uint8_t(std::clamp<int64_t>(f[2], 0, UINT8_MAX));
  c.offsetIndex = int32_t(std::clamp<int64_t>(f[3], 0, INT32_MAX));
  c.orderIndex = int32_t(std::clamp<int64_t>(f[4], 0, INT32_MAX));
  c.hits = f[5];
  c.distanceSum = f[6];
  c.comparisons = f[7];
  return c;
}

}  // namespace

bool RaidScanModule::SaveSection(uint16_t handle) {
  DeviceObject* device = ownerState ? ownerState->scanDevice : nullptr;
  if (!device) return false;
  if (!Line(handle, "%s", ArgRecord().ptr(kSection)) || !ScanLogWriteModuleTrack(handle, moduleTrack)) return false;
  const RaidCalcParams* p = RaidCalcParamsOf(device);
  if (!p) return false;
  const uint32_t ss = device->raidSet.bytesPerSector;
  const uint32_t options = (p->fixedOrder ? kOptionFixed : 0) | (p->separate ? kOptionSeparate : 0) |
                           (p->ntfsMft ? kOptionNtfs : 0);
  ArgRecord params;
  params.i32(p->disks).u32(p->levelMask).u32(p->minStripe).u32(p->maxStripe).u32(p->minDelay).u32(p->maxDelay);
  params.u32(p->offsetStep).u32(options).u32(p->sampleSize);
  if (!Line(handle, "params=%l:0x%lx:%l:%l:%l:%l:%l:0x%lx:%l", params)) return false;
  if (!Line(handle, "offset=0x%Ix", ArgRecord().u64(uint64_t(p->lbaOffset * int64_t(ss))))) return false;
  if (p->fixedOrder) {
    std::string text = "devfixorder=";
    for (int32_t i = 0; i < std::clamp(p->disks, 0, kRaidCalcMaxDisks); ++i) {
      if (i) text += ',';
      text += std::to_string(int32_t(p->order[size_t(i)]));
    }
    if (!Line(handle, "%s", ArgRecord().ptr(text.c_str()))) return false;
  }
  const RaidCalcSpace& s = calc.space;
  if (!Line(handle, "testnum=%I", ArgRecord().u64(uint64_t(s.decided)))) return false;
  if (ScanLogCompatLevel() == 2) {
    for (size_t i = 0; i < s.results.size(); ++i) {
      const RaidCalcConfig& c = s.configs[size_t(s.results[i])];
      const bool undefined = c.flags & kRaidConfigUndefined;
      ArgRecord a;
      a.i32(int32_t(i)).i32(s.n).i32(int32_t((s.axes.s0 / ss) << c.stripeIndex)).i32(undefined ? -1 : c.typeIndex);
      a.i32(int32_t(s.axes.d0 << c.delayIndex)).i32(int32_t(RaidCalcConfigOffset(s, c))).i32(c.orderIndex);
      a.u32(0).u64(uint64_t(c.hits));
      if (!Line(handle, "conf[%l]=%l:%l:%l:%l:%l:%l:0x%lx:%I", a)) return false;
    }
  }
  const ScanLogRecordSource source = [&s](int64_t* v, int32_t index, int32_t) {
    if (index < 0 || size_t(index) >= s.configs.size()) return false;
    const RaidCalcConfig& c = s.configs[size_t(index)];
    const int64_t fields[kConfigFields] = {c.stripeIndex, (c.flags & kRaidConfigUndefined) ? -1 : c.typeIndex,
                                           c.delayIndex,  c.offsetIndex, c.orderIndex, c.hits, c.distanceSum,
                                           c.comparisons};
    std::copy(fields, fields + kConfigFields, v);
    return true;
  };
  return ScanLogWriteRecords(handle, "configs=", nullptr, source, kConfigFields, false, int32_t(s.configs.size()),
                             nullptr);
}

bool RaidScanModule::LoadSection(char* line, int32_t) {
  DeviceObject* device = ownerState ? ownerState->scanDevice : nullptr;
  RaidCalcParams* p = RaidCalcParamsOf(device);
  TextReader* reader = ownerState ? ownerState->logReader : nullptr;
  if (!p || !line || !ScanLogReadValue(reader, kSection, line)) return false;
  const int32_t m = device->raidSet.MemberCount();
  const uint32_t ss = device->raidSet.bytesPerSector ? device->raidSet.bytesPerSector : 512;
  moduleTrack = ScanModuleTrack{};
  calc.space.prepared = false;
  calc.space.decided = 0;
  pending.reset();
  p->lbaOffset = 0;
  int64_t decided = 0;
  std::map<int64_t, size_t> confAt;
  while (ScanLogNextLine(reader, line)) {
    const char* value = nullptr;
    if (ScanLogReadModuleTrack(line, moduleTrack)) continue;
    if (KeyIs(line, "params=", value)) {
      ReadParams(value, *p);
    } else if (KeyIs(line, "offset=", value)) {
      int64_t bytes = 0;
      if (ScanLogScanNumber(value, &bytes) && bytes >= 0) p->lbaOffset = bytes / ss;
    } else if (KeyIs(line, "devfixorder=", value)) {
      ReadFixedOrder(value, *p, m);
    } else if (KeyIs(line, "testnum=", value)) {
      int64_t v = 0;
      if (ScanLogScanNumber(value, &v) && v >= 0) decided = v;
    } else if (KeyIs(line, "conf[", value)) {
      int64_t index = -1;
      int64_t f[kConfFields] = {};
      if (!ScanLogScanNumber(value, &index) || std::strncmp(value, "]=", 2) != 0) continue;
      // Nothing a configuration table can hold lies beyond the parameters'
      // own count; a larger index is refused rather than allocated for.
      if (index < 0 || index >= LoadLimit(*p, m, ss) || !Numbers(value + 2, ':', f, kConfFields)) continue;
      if (!pending || !pending->confLines) {
        pending = std::make_unique<RaidCalcLoaded>(RaidCalcLoaded{{}, true});
        confAt.clear();
      }
      // Kept by line, not by index: a record stands for its own indices, and
      // the positions a log skips hold nothing.
      std::vector<RaidCalcConfig>& records = pending->records;
      const auto [slot, added] = confAt.emplace(index, records.size());
      if (added) records.emplace_back();
      RaidCalcConfig& c = records[slot->second];
      c = RaidCalcConfig{};
      const int64_t minStripe = std::max<int64_t>(p->minStripe, ss);
      c.stripeIndex = uint8_t(std::min<int64_t>(Doublings(minStripe, f[1] * ss), UINT8_MAX));
      c.typeIndex = int8_t(std::clamp<int64_t>(f[2], -1, INT8_MAX));
      c.flags = f[2] < 0 ? kRaidConfigUndefined : 0;
      c.delayIndex = uint8_t(std::min<int64_t>(Doublings(p->minDelay ? p->minDelay : 1, f[3]), UINT8_MAX));
      c.offsetIndex = p->offsetStep ? int32_t(std::clamp<int64_t>(f[4] / p->offsetStep, 0, INT32_MAX)) : 0;
      c.orderIndex = int32_t(std::clamp<int64_t>(f[5], 0, INT32_MAX));
      c.hits = f[7];
    } else if (KeyIs(line, "configs=", value)) {
      const int32_t count = ScanLogReadNumber(value, nullptr);
      if (count <= 0) continue;
      // The table of the parameters bounds what a list may bring.
      if (count > LoadLimit(*p, m, ss)) continue;
      // The records grow as they are read: the count is only what the log says.
      auto loaded = std::make_unique<RaidCalcLoaded>();
      const ScanLogRecordSink sink = [&loaded, count](const int64_t* v, int32_t) {
        if (!v || int32_t(loaded->records.size()) >= count) return false;
        loaded->records.push_back(Packed(v));
        return true;
      };
      ScanLogParseRecords(reader, line, value, sink, kConfigFields, 0, nullptr);
      pending = std::move(loaded);
    }
  }
  calc.space.decided = decided;
  calc.published = 0;
  return true;
}

}  // namespace zova
