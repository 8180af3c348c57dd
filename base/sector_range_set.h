#pragma once
// The list of byte ranges of a device that commands restrict themselves
// to: loaded from range files of "start length" lines, shifted, clipped to
// the device, and asked whether a stretch of bytes touches it.
#include <cstdint>
#include <string_view>
#include <vector>

namespace zova {

struct SectorRange {
  int64_t start = 0;  // first byte
  int64_t end = 0;    // byte just after the range
};

struct SectorRangeSet {
  int32_t unit = 0;  // bytes per sector of the device the ranges belong to
  std::vector<SectorRange> entries;  // not sorted; may overlap
};

// One line of a range file in the unit in force: "start length" and
// "sector" add a range, "logsec=N" (N above 0) changes the unit for the
// lines after it; other lines are skipped. A range whose length is not
// above 0, or whose bytes do not fit 64 bits, is skipped too.
void SectorRangesParseLine(std::string_view line, int64_t& unit, std::vector<SectorRange>& out);
// Adds shift sectors (bytes for a unit of 1) to every range; false when a
// range would leave the 64-bit byte positions (then nothing changed).
bool SectorRangesShift(SectorRangeSet& set, int64_t shift);
// What lies outside [0, deviceBytes) is dropped: every writer and list keeps
// to the device, whatever the ranges say.
void SectorRangesClip(SectorRangeSet& set, int64_t deviceBytes);

// True when [start, end) shares a byte with one of the ranges.
bool SectorRangesOverlap(const SectorRangeSet& set, int64_t start, int64_t end);

}  // namespace zova
