/*
 * Turns lines of a range file into byte ranges and moves, clips and queries them. Parsing
 * multiplies sectors by the unit in force, so lines must come in file order with the same unit
 * variable, which a logsec line changes for those after it. Arithmetic that could pass 64 bits is
 * checked, and a range that does not fit is dropped or the shift refused.
 */
#include "base/sector_range_set.h"

#include <algorithm>
#include <utility>

namespace zova {
namespace {

constexpr std::string_view kUnitKey = "logsec=";

// Reads from a view, so the line must outlive the scanner.
class Scanner {
 public:
  explicit Scanner(std::string_view text) : text_(text) {}
  void Blanks() {
    while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t')) ++at_;
  }
  // A decimal number, or a hexadecimal one after "0x"; an optional sign.
  bool Number(int64_t& out) {
    // Works on a local position and stores it only on success, so a failed read leaves the scanner
    // where it was.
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
      // Tested before multiplying, so value never passes INT64_MAX and negating it below cannot
      // overflow.
      if (value > (uint64_t(INT64_MAX) - uint64_t(d)) / uint64_t(base)) return false;
      value = value * uint64_t(base) + uint64_t(d);
    }
    // A sign or "0x" with no digit after it is not a number.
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

void SectorRangesParseLine(std::string_view line, int64_t& unit, std::vector<SectorRange>& out) {
  // The key must start the line exactly, in lower case and without blanks before it.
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
  // A lone sector number, or one followed by something other than a number, stands for a single
  // sector.
  if (!second.Number(length)) length = 1;
  int64_t start = 0, bytes = 0, end = 0;
  if (length <= 0 || !Bytes(first, unit, start) || !Bytes(length, unit, bytes) ||
      __builtin_add_overflow(start, bytes, &end))
    return;
  out.push_back({start, end});
}

bool SectorRangesShift(SectorRangeSet& set, int64_t shift) {
  int64_t bytes = 0;
  // A unit of 0, the default of a fresh set, counts as 1, so the shift is then in bytes.
  if (!Bytes(shift, set.unit > 1 ? set.unit : 1, bytes)) return false;
  // Shifts a copy and swaps it in only when every range fits, so a refusal leaves no range half
  // moved.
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
    // Ranges emptied or turned around by the clipping go; the rest keep their order.
    if (r.end > r.start) kept.push_back(r);
  }
  set.entries = std::move(kept);
}

bool SectorRangesOverlap(const SectorRangeSet& set, int64_t start, int64_t end) {
  // Ends are exclusive, so stretches that merely meet do not overlap. The entries are unsorted, so
  // a search cannot stop early at a larger start.
  return std::any_of(set.entries.begin(), set.entries.end(),
                     [&](const SectorRange& r) { return end > r.start && start < r.end; });
}

}  // namespace zova
