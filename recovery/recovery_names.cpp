/*
 * Makes the names under which recovered items are stored when their own cannot be used as they
 * are: generated short names, names with refused characters replaced, copies numbered "(n)" and
 * the parts of split files. Two process-wide counters feed the generated names. Where a name
 * exists as UTF-16 and as OEM bytes, both forms are changed together.
 */
#include "recovery/recovery_names.h"

#include <algorithm>

#include "base/codepage_convert.h"
#include "base/format.h"
#include "recovery/recovery_run.h"

namespace zova {
namespace {

constexpr int32_t kShortBaseMax = 8;
constexpr size_t kShortExtMax = 3;
constexpr int32_t kFirstGeneratedNumber = 100;
constexpr int32_t kGeneratedBlock = 101;
constexpr char16_t kRefused[] = u"<>:\"/\\|?*";
constexpr char kGeneratedFormat[] = "$%06ld";

// Numbered names.
constexpr size_t kLongNameNoExtension = 250;  // beyond it a "." among the first five counts as none
constexpr size_t kExtensionSearch = 5;
constexpr size_t kNumberDigitsMax = 6;
constexpr int32_t kNumberMax = 99999;
constexpr size_t kNumberedNameMax = 255;

// Part names.
constexpr size_t kPartDigits = 3;
constexpr size_t kPartRoomBelow = 247;
constexpr int32_t kPartDecimalMax = 999;
constexpr int32_t kPartBase36Offset = 11960;  // part 1000 is "a00"
// 46656, the first value that needs a fourth digit. Less the offset, the last part is 34695,
// "zzz".
constexpr int32_t kBase36Cube = 36 * 36 * 36;

char ShortExtensionChar(char16_t c) {
  if (c >= u'a' && c <= u'z') return char(c - u'a' + 'A');
  if ((c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9')) return char(c);
  return '_';
}

// Looks only behind the last slash or backslash. Null means no dot; a dot at the end gives an
// empty string, so callers test both.
const char16_t* ExtensionOf(const char16_t* name) {
  const char16_t* last = name;
  for (const char16_t* p = name; *p; ++p)
    if (*p == u'\\' || *p == u'/') last = p + 1;
  const char16_t* dot = nullptr;
  for (const char16_t* p = last; *p; ++p)
    if (*p == u'.') dot = p;
  return dot ? dot + 1 : nullptr;
}

bool IsRefused(char16_t c) { return c < 0x20 || std::u16string_view(kRefused).find(c) != std::u16string_view::npos; }

// For ASCII only: each byte becomes one unit without a code page.
std::u16string Widen(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

// Where the extension of a numbered name starts (the name's end for none).
template <class Str>
size_t NumberInsertPoint(const Str& name) {
  const size_t dot = name.rfind('.');
  // A leading dot does not start an extension, so ".profile" is numbered at its end.
  if (dot == Str::npos || dot == 0) return name.size();
  if (name.size() > kLongNameNoExtension && dot < kExtensionSearch) return name.size();
  return dot;
}

// "a.txt" becomes "a(1).txt". With continueNumber "a(3).txt" becomes "a(4).txt", otherwise
// "a(3)(1).txt".
template <class Str>
void NumberNameForm(Str& name, bool continueNumber) {
  size_t at = NumberInsertPoint(name);
  int32_t n = 0;
  if (continueNumber && at >= 3 && name[at - 1] == ')') {
    size_t open = at - 1;
    while (open > 0 && name[open - 1] >= '0' && name[open - 1] <= '9') --open;
    const size_t digits = at - 1 - open;
    // Six digits at most, so n cannot overflow. Brackets that hold anything else, or nothing, stay
    // part of the name.
    if (digits > 0 && digits <= kNumberDigitsMax && open > 0 && name[open - 1] == '(') {
      for (size_t i = open; i < at - 1; ++i) n = n * 10 + (name[i] - '0');
      name.erase(open - 1, digits + 2);
      at = open - 1;
    }
  }
  const std::string number = "(" + std::to_string(std::min(n + 1, kNumberMax)) + ")";
  const Str inserted(number.begin(), number.end());
  // The room is taken from the end of the stem, just before the number, so the extension survives.
  if (name.size() + inserted.size() > kNumberedNameMax) {
    const size_t cut = name.size() + inserted.size() - kNumberedNameMax;
    const size_t from = at > cut ? at - cut : 0;
    name.erase(from, at - from);
    at = from;
  }
  name.insert(at, inserted);
}

// Part 7 gives "007" and part 1000 gives 12960, "a00". ok is written only for parts above 999, so
// the caller has to preset it to true.
std::u16string PartDigits(int32_t part, bool& ok) {
  std::u16string digits(kPartDigits, u'0');
  int32_t v = part;
  int32_t base = 10;
  if (part > kPartDecimalMax) {
    v = part + kPartBase36Offset;
    base = 36;
    ok = v < kBase36Cube;
    if (!ok) return digits;
  }
  for (size_t i = kPartDigits; i-- > 0; v /= base) digits[i] = char16_t(RecoverBase36Digit(v % base));
  return digits;
}

// Works on the same name from part to part. The first call makes room, "movie.avi" to
// "movie.avi.002"; with partNamed set, later calls only overwrite the three digits.
bool LongPartName(const RecoveryRun& run, std::u16string& name, int32_t part, bool& partNamed) {
  size_t at = name.size();
  // For a stream the digits belong to the host name, before the colon: "a.txt:s" becomes
  // "a.txt.002:s". The text before the colon must be as long as hostName or, if that is empty,
  // entry.nameLength; otherwise the digits go to the end.
  if (run.isStream) {
    const size_t colon = run.hostName.empty() ? size_t(run.entry.nameLength) : run.hostName.size();
    if (colon < name.size() && name[colon] == u':') at = colon;
  }
  // From 247 units on nothing is inserted, and the replace below overwrites the last three units
  // before the insertion point.
  if (!partNamed && at < kPartRoomBelow) {
    if (name.size() + 1 + kPartDigits > size_t(kRecoveryNameMax)) {
      name.insert(at, kPartDigits, u'0');
      name.resize(size_t(kRecoveryNameMax));
      at += kPartDigits;
    } else {
      name.insert(at, u"." + std::u16string(kPartDigits, u'0'));
      at += 1 + kPartDigits;
    }
  }
  bool ok = true;
  const std::u16string digits = PartDigits(part, ok);
  if (!ok || at < kPartDigits) return false;
  name.replace(at - kPartDigits, kPartDigits, digits);
  partNamed = true;
  return true;
}

// The part number takes the place of the extension: "MOVIE.AVI" becomes "MOVIE.002". Without a dot
// the name is first cut to eight units.
bool ShortPartName(std::u16string& name, int32_t part, bool& partNamed) {
  ArgRecord a;
  a.i32(part);
  char16_t number[16];
  FormatWide(number, "%03l", a, int(kPartDigits));
  const size_t dot = name.rfind(u'.');
  if (dot != std::u16string::npos) {
    name.resize(dot + 1);
  } else {
    if (name.size() > size_t(kShortBaseMax)) name.resize(size_t(kShortBaseMax));
    name += u'.';
  }
  name += number;
  partNamed = true;
  return true;
}

}  // namespace

// Handed out by reference, so callers can read or set the number that the next short name will
// get.
int32_t& ShortNameCounter() {
  static int32_t counter = 0;
  return counter;
}

int32_t& GeneratedNameCounter() {
  static int32_t counter = 0;
  return counter;
}

// The number takes at most eight characters and the extension three, in upper case: "photo.jpeg"
// gives ".JPE". Directories get none.
std::string RecoverFormatShortName(const char16_t* longName, const char* format, bool isDirectory, int32_t number) {
  ArgRecord a;
  a.i32(number);
  char text[kShortBaseMax + 1];
  FormatNarrow(text, format, a, kShortBaseMax);
  std::string out = text;
  const char16_t* ext = longName && !isDirectory ? ExtensionOf(longName) : nullptr;
  if (ext && *ext) {
    out += '.';
    for (size_t i = 0; i < kShortExtMax && ext[i]; ++i) out += ShortExtensionChar(ext[i]);
  }
  return out;
}

std::string ShortNameNext(const char16_t* longName, bool isDirectory) {
  return RecoverFormatShortName(longName, "%08ld", isDirectory, ShortNameCounter()++);
}

// 0 means not yet used, so the first result is 100 whatever nextBlock says. After that come 101,
// 102 and so on, or with nextBlock a jump of 101, from 100 to 201.
int32_t RecoverGeneratedNumber(bool nextBlock) {
  int32_t& n = GeneratedNameCounter();
  if (n == 0) return n = kFirstGeneratedNumber;
  return n += nextBlock ? kGeneratedBlock : 1;
}

// "a:b.txt" becomes "a_b.txt" and returns false. A name in which nothing is refused gets a
// generated one instead and returns true: "con.txt" becomes "$000100.TXT" on first use.
SubstitutedName SubstituteInvalidNameChars(std::u16string& name, std::string* narrow, bool generate,
                                           bool isDirectory, bool nextBlock) {
  if (!generate && !name.empty()) {
    bool replaced = false;
    for (char16_t& c : name)
      if (IsRefused(c)) {
        c = u'_';
        replaced = true;
      }
    if (replaced) {
      if (narrow) *narrow = RecoverNameToOem(name);
      return SubstitutedName{false};
    }
  }
  // Reads the extension from the old name, so it has to run before name is overwritten.
  const std::string generated =
      RecoverFormatShortName(name.c_str(), kGeneratedFormat, isDirectory, RecoverGeneratedNumber(nextBlock));
  name = Widen(generated);
  if (narrow) *narrow = generated;
  return SubstitutedName{true};
}

// Each form finds its own insertion point and is cut to length by itself, as their lengths can
// differ.
void RecoverNumberName(std::u16string& name, std::string* narrow, bool continueNumber) {
  NumberNameForm(name, continueNumber);
  if (narrow) NumberNameForm(*narrow, continueNumber);
}

bool RecoverPartName(const RecoveryRun& run, std::u16string& name, int32_t part, bool& partNamed) {
  if (run.substituteNames || run.longNameStyle) return LongPartName(run, name, part, partNamed);
  return ShortPartName(name, part, partNamed);
}

// Valid for 0 to 35; 10 is "a" and 35 is "z".
char RecoverBase36Digit(int32_t value) { return char(value < 10 ? '0' + value : 'a' + value - 10); }

std::string RecoverNameToOem(const std::u16string& name) {
  // Room for two bytes per unit, as double-byte code pages need, plus the terminator.
  std::string out(name.size() * 2 + 1, '\0');
  out.resize(size_t(WideToOem(name.c_str(), out.data(), int(out.size()) - 1)));
  return out;
}

}  // namespace zova
