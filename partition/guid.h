#pragma once
// GUIDs as a GPT stores them: 16 bytes, the first three groups little-endian
// (the mixed-endian layout), and their text form
// "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX".
#include <array>
#include <cstdint>

namespace zova {

using GuidBytes = std::array<uint8_t, 16>;
constexpr int kGuidTextUnits = 36;

namespace guid_detail {
constexpr uint8_t HexValue(char c) {
  return uint8_t(c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c - 'A' + 10);
}
constexpr uint8_t HexByte(const char* p) { return uint8_t(HexValue(p[0]) << 4 | HexValue(p[1])); }
}  // namespace guid_detail

// The stored bytes of a GUID given in its text form (well-formed text only;
// used for the built-in tables and tests).
constexpr GuidBytes GuidFromText(const char* t) {
  using guid_detail::HexByte;
  // Offsets of each stored byte's two digits in the text.
  constexpr int kDigits[16] = {6, 4, 2, 0, 11, 9, 16, 14, 19, 21, 24, 26, 28, 30, 32, 34};
  GuidBytes g{};
  for (int i = 0; i < 16; ++i) g[i] = HexByte(t + kDigits[i]);
  return g;
}

bool GuidIsZero(const uint8_t* guid);
// The text form in upper case; out holds kGuidTextUnits + 1 units.
int GuidText(const uint8_t* guid, char16_t* out);
int GuidTextNarrow(const uint8_t* guid, char* out);

}  // namespace zova
