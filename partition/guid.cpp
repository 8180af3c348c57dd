#include "partition/guid.h"

namespace zova {
namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";
// The stored byte shown at each pair of digits, in text order.
constexpr int kTextOrder[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};

template <class Unit>
int FormatGuidUnits(const uint8_t* guid, Unit* out) {
  int n = 0;
  for (int i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out[n++] = Unit('-');
    const uint8_t b = guid[kTextOrder[i]];
    out[n++] = Unit(kHexDigits[b >> 4]);
    out[n++] = Unit(kHexDigits[b & 15]);
  }
  out[n] = 0;
  return n;
}

}  // namespace

bool GuidIsZero(const uint8_t* guid) {
  for (int i = 0; i < 16; ++i)
    if (guid[i]) return false;
  return true;
}

int GuidText(const uint8_t* guid, char16_t* out) { return FormatGuidUnits(guid, out); }
int GuidTextNarrow(const uint8_t* guid, char* out) { return FormatGuidUnits(guid, out); }

}  // namespace zova
