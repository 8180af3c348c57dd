#include "copy/sector_ranges.h"

#include <algorithm>

namespace zova {
namespace {

constexpr int64_t kKiB = 1024;
constexpr int64_t kMB = 1000000;
constexpr int64_t kGB = 1000000000;
constexpr std::string_view kUnitKey = "logsec=";

int64_t FloorDivide(int64_t value, int64_t divisor) {
  const int64_t q = value / divisor;
  return (value % divisor != 0 && (value < 0) != (divisor < 0)) ? q - 1 : q;
}

int64_t FloorMod(int64_t value, int64_t divisor) { return value - FloorDivide(value, divisor) * divisor; }

class Scanner {
 public:
  explicit Scanner(std::string_view text) : text_(text) {}
  void Blanks() {
    while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t')) ++at_;
  }
  // A decimal number, or a hexadecimal one after "0x"; an optional sign.
  bool Number(int64_t& out) {
    size_t at = at_;
    const bool negative = at < text_.size() && text_[at] == '-';
    if (negative || (at < text_.size() && text_[at] == '+')) ++at;
    const bool hex = at + 1 < text_.size() && text_[at] == '0' && (text_[at + 1] | 0x20) == 'x';
    if (hex) at += 2;
    const int base = hex ? 16 : 10;
    uint64_t value = 0;
    const size_t from = at;
    for (; at < text_.size(); ++at) {
      const char c = text_[at];
      const int d = c >= '0' && c <= '9' ? c - '0' : hex && (c | 0x20) >= 'a' && (c | 0x20) <= 'f' ? (c | 0x20) - 'a' + 10 : -1;
      if (d < 0) break;
      if (value > (uint64_t(INT64_MAX) - uint64_t(d)) / uint64_t(base)) return false;
      value = value * uint64_t(base) + uint64_t(d);
    }
    if (at == from) return false;
    at_ = at;
    out = negative ? -int64_t(value) : int64_t(value);
    return true;
  }

 private:
  std::string_view text_;
  size_t at_ = 0;
};

bool Bytes(int64_t sectors, int64_t unit, int64_t& out) { return !__builtin_mul_overflow(sectors, unit, &out); }

}  // namespace

BlockRange SectorRangeToBlocks(uint32_t blockSize, int64_t start, int64_t count) {
  const int64_t b = std::max<uint32_t>(blockSize, 1);
  BlockRange r;
  r.first = FloorDivide(start, b);
  r.count = FloorDivide(count + b - 1, b);
  r.last = FloorDivide(start + count + b - 1, b) - 1;
  r.remainder = uint32_t(FloorMod(start + count - 1, b));
  return r;
}

void SectorRangesParseLine(std::string_view line, int64_t& unit, std::vector<SectorRange>& out) {
  if (line.substr(0, kUnitKey.size()) == kUnitKey) {
    Scanner s(line.substr(kUnitKey.size()));
    int64_t value = 0;
    if (s.Number(value) && value > 0 && value <= INT32_MAX) unit = value;
    return;
  }
  Scanner s(line);
  int64_t first = 0, length = 1;
  if (!s.Number(first)) return;
  s.Blanks();
  Scanner second = s;
  if (!second.Number(length)) length = 1;
  int64_t start = 0, bytes = 0, end = 0;
  if (length <= 0 || !Bytes(first, unit, start) || !Bytes(length, unit, bytes) ||
      __builtin_add_overflow(start, bytes, &end))
    return;
  out.push_back({start, end});
}

bool SectorRangesShift(SectorRangeSet& set, int64_t shift) {
  int64_t bytes = 0;
  if (!Bytes(shift, set.unit > 1 ? set.unit : 1, bytes)) return false;
  std::vector<SectorRange> shifted = set.entries;
  for (SectorRange& r : shifted)
    if (__builtin_add_overflow(r.start, bytes, &r.start) || __builtin_add_overflow(r.end, bytes, &r.end))
      return false;
  set.entries = std::move(shifted);
  return true;
}

void SectorRangesClip(SectorRangeSet& set, int64_t deviceBytes) {
  std::vector<SectorRange> kept;
  for (SectorRange r : set.entries) {
    r.start = std::max<int64_t>(r.start, 0);
    r.end = std::min(r.end, deviceBytes);
    if (r.end > r.start) kept.push_back(r);
  }
  set.entries = std::move(kept);
}

int64_t SectorsPerMiB(const DeviceGeometry& g) {
  return std::max<int64_t>(kKiB * kKiB / std::max<uint32_t>(g.bytesPerSector, 1), 1);
}

SectorGeometryForm SectorGeometryOf(const DeviceGeometry& g, int64_t lba) {
  SectorGeometryForm f;
  if (!g.displayChs) {
    const int64_t u = SectorsPerMiB(g);
    f.column1 = FloorDivide(lba, u);
    f.column2 = FloorMod(lba, u);
    return f;
  }
  const int64_t track = std::max<int64_t>(g.sectorsPerTrack, 1);
  const int64_t cylinder = track * std::max<int64_t>(g.heads, 1);
  if (lba < 0) return f;
  f.column1 = lba / cylinder;
  f.column2 = lba % cylinder / track;
  f.column3 = lba % track + 1;
  return f;
}

int64_t SectorGeometryLba(const DeviceGeometry& g, int64_t column1, int64_t column2, int64_t column3) {
  const int64_t a = g.displayChs ? std::max<int64_t>(g.heads, 1) : SectorsPerMiB(g);
  const int64_t s = g.displayChs ? std::max<int64_t>(g.sectorsPerTrack, 1) : 1;
  const int64_t sector = g.displayChs ? column3 : 1;
  if (column2 < 0 || column2 >= a || sector < 1 || sector > s) return 0;
  int64_t lba = 0;
  if (__builtin_mul_overflow(column1, a, &lba) || __builtin_add_overflow(lba, column2, &lba) ||
      __builtin_mul_overflow(lba, s, &lba) || __builtin_add_overflow(lba, sector - 1, &lba))
    return 0;
  return lba;
}

SectorRangeCheck SelectSectorsCheck(int64_t first, int64_t number, int64_t last, int64_t total) {
  if (first > last || number < 0) return SectorRangeCheck::kInvalid;
  if (total <= 0) return SectorRangeCheck::kOk;
  const bool inside = last < total && first < total && first >= 0 && number != 0 && number <= total - first;
  return inside ? SectorRangeCheck::kOk : SectorRangeCheck::kOutsideDevice;
}

int64_t SizeUnitFactor(SizeUnit unit, uint32_t blockSize) {
  switch (unit) {
    case SizeUnit::kBytes: return 1;
    case SizeUnit::kBlocks: return blockSize ? blockSize : 512;
    case SizeUnit::kKiB: return kKiB;
    case SizeUnit::kMiB: return kKiB * kKiB;
    case SizeUnit::kGiB: return kKiB * kKiB * kKiB;
    case SizeUnit::kMB: return kMB;
    case SizeUnit::kGB: return kGB;
  }
  return 1;
}

SizeChoice SizeUnitPreselect(int64_t v, int32_t mode, uint32_t blockSize) {
  const int64_t b = SizeUnitFactor(SizeUnit::kBlocks, blockSize);
  if (mode == 1 && v % b == 0) return {SizeUnit::kBlocks, v / b};
  if (mode != -1) return {SizeUnit::kBytes, v};
  if (v % kKiB == 0) {
    SizeUnit unit = SizeUnit::kKiB;
    while (unit != SizeUnit::kGiB && (v / SizeUnitFactor(unit, b)) % kKiB == 0) unit = SizeUnit(int32_t(unit) + 1);
    return {unit, v / SizeUnitFactor(unit, b)};
  }
  if (v % kGB == 0) return {SizeUnit::kGB, v / kGB};
  if (v % kMB == 0) return {SizeUnit::kMB, v / kMB};
  return {SizeUnit::kBytes, v};
}

bool SizeUnitBytes(int64_t typed, SizeUnit unit, uint32_t blockSize, int64_t& bytes) {
  return Bytes(typed, SizeUnitFactor(unit, blockSize), bytes);
}

}  // namespace zova
