#pragma once
// The value forms of the settings file beside plain numbers and texts: hex
// and byte lists, device ranges, and the rounding some keys apply.
#include <cstddef>
#include <cstdint>

namespace zova {

// Up to maxDigits hex digits at p, which moves past them; 0 for none.
uint32_t ParseHexRun(const char*& p, int maxDigits);
// Up to n values "%lx" separated by ", "; the count read.
int ParseHexList(const char* text, uint32_t* values, int n);
// Up to n items separated by ",", each a hex number or a single character.
int ParseByteList(const char* text, uint8_t* bytes, int n);

// A device range of "exclude=" and "startup=": A (ATA, decimal numbers),
// B with an optional L or X (BIOS, hex numbers), D (DOS drive letters).
struct DeviceRange {
  int kind = -1;  // 0 ATA, 1 BIOS, 2 DOS; -1 none
  int mode = -1;  // BIOS: 0 "L", 1 "X", -1 neither
  int first = -1;
  int last = -1;
};
DeviceRange ParseDeviceRange(const char* text);
// The units first to last of the range; only the first when the last is
// missing, not above it or past 255; nothing for a first past 255.
template <class Set>
void MarkDeviceRange(const DeviceRange& r, Set& set) {
  constexpr int kUnits = 256;
  if (r.first < 0 || r.first >= kUnits) return;
  const int last = r.last > r.first && r.last < kUnits ? r.last : r.first;
  for (int u = r.first; u <= last; ++u) set.set(size_t(u));
}

// The largest power of two not above the value (the value must be above 0).
int32_t FloorPowerOfTwo(int32_t value);

}  // namespace zova
