#include "ui/key_names.h"

#include <cstring>

#include "base/endian.h"
#include "base/parse.h"
#include "base/keyboard.h"

namespace zova {
namespace {

struct Prefix {
  const char* text;
  uint16_t bits;
};
constexpr Prefix kPrefixes[] = {{"Alt+", kKeyAlt}, {"Ctrl+", kKeyCtrl}, {"Shift+", kKeyShift}};

struct Name {
  const char* text;
  uint16_t key;
  bool threeLetters;  // a longer name beginning with the three letters matches too
};
constexpr Name kNames[] = {
    {"Esc", 0x0100, true},    {"Del", 0x5300, true},   {"Down", 0x5000, false}, {"End", 0x4F00, false},
    {"Enter", 0x1C00, false}, {"Home", 0x4700, false}, {"Ins", 0x5200, true},   {"Left", 0x4B00, false},
    {"PgDn", 0x5100, false},  {"PgUp", 0x4900, false}, {"Right", 0x4D00, false}, {"Tab", 0x0F00, false},
    {"Up", 0x4800, false},    {"-", 0x4A00, false},    {"\"-\"", 0x4A00, false}, {"+", 0x4E00, false},
    {"\"+\"", 0x4E00, false}, {"Minus", 0x0C00, false}, {"Plus", 0x0D00, false}, {"=", 0x0D00, false},
};

constexpr uint16_t kF1 = 0x3B00;
constexpr uint16_t kF11 = 0x5700;
constexpr uint16_t kScanStep = 0x100;

uint16_t NamedKey(const char* rest) {
  for (const Name& n : kNames) {
    const bool match = n.threeLetters ? std::strncmp(rest, n.text, 3) == 0 : std::strcmp(rest, n.text) == 0;
    if (match) return n.key;
  }
  return 0;
}

uint16_t FunctionKey(const char* rest) {
  if (rest[0] != 'F' || rest[1] == 0) return 0;
  uint8_t record[4] = {};
  const int used = ParseFormatted(rest + 1, "%l", record, sizeof record, true);
  if (used != int(std::strlen(rest + 1))) return 0;
  const auto n = int32_t(LoadLe32(record));
  if (n >= 1 && n <= 10) return uint16_t(kF1 + (n - 1) * kScanStep);
  if (n == 11 || n == 12) return uint16_t(kF11 + (n - 11) * kScanStep);
  return 0;
}

}  // namespace

KeyWord KeyNameParse(const char* text) {
  if (!text) return 0;
  uint16_t modifiers = 0;
  for (bool stripped = true; stripped;) {
    stripped = false;
    for (const Prefix& p : kPrefixes) {
      const size_t n = std::strlen(p.text);
      if (std::strncmp(text, p.text, n) != 0) continue;
      modifiers |= p.bits;
      text += n;
      stripped = true;
    }
  }
  uint16_t key = NamedKey(text);
  if (!key && text[0] && !text[1]) key = KeyCharToScanLetter(uint8_t(text[0]));
  if (!key) key = FunctionKey(text);
  return key ? uint16_t(key | modifiers) : 0;
}

}  // namespace zova
