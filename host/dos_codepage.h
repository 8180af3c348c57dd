#pragma once
// DOS names are bytes of the OEM code page (437); host names are UTF-8. These
// conversions and the two upper-case rules DOS applies to names live here.
#include <cstdint>
#include <string>
#include <string_view>

namespace zova {

struct OemName {
  std::string bytes;
  bool lossless = true;  // false when a character had to become "_"
};

// A host name as a long DOS name: characters that code page 437 lacks, or
// that a DOS name may not hold, become "_".
OemName HostNameToOem(std::string_view utf8);
std::string OemToUtf8(std::string_view oem);

// Upper case as DOS's country table gives it for short names: accented
// letters without an upper-case form in the code page lose their accent.
uint8_t OemUpper(uint8_t c);
std::string OemUpper(std::string_view s);
// Case folding for comparing long names: letters keep their accents.
uint8_t OemFold(uint8_t c);
std::string OemFold(std::string_view s);

// May the byte stand in a long name (wildcards excluded)?
bool IsLongNameByte(uint8_t c);
// May the byte stand in an upper-case 8.3 name?
bool IsShortNameByte(uint8_t c);

}  // namespace zova
