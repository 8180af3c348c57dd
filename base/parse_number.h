#pragma once
// Number reading of the parser: decimal with sign and range rules, and
// hexadecimal, binary and octal digits, with single group separators.
#include <cstdint>

namespace zova {

struct ScanNumberSpec {
  char letter = 'd';  // d i u x X b o, or a size letter standing alone
  char sizeLetter = 0;  // h l p I q Q, or 0 for a bare letter
  int valueSize = 4;
  bool bareI = false;  // no blank skipping and no "0x" test
  char flag = 0;  // group separator flag
  int maxDigits = 0;  // 0: no limit
};

struct ScanNumberResult {
  const char* end = nullptr;  // null: mismatch
  uint64_t value = 0;
  bool decimal = false;  // stored as wide as its slot
};

ScanNumberResult ScanNumber(const char* text, const ScanNumberSpec& spec);

}  // namespace zova
