/*
 * Implements the DOS naming rules as functions on code-page bytes, without touching the file
 * system. Long names go through MakeShortBasis and NumericTailAlias to become 8.3 aliases. Classic
 * searches put a mask through ParseFcbName and a short name through FcbFormOf, so that FcbMatches
 * can compare two blank-padded arrays byte by byte. Long-name searches use a glob instead, with
 * special cases for masks that end in a dot or in ".*".
 */
#include "host/dos_names.h"

#include <algorithm>

#include "host/dos_codepage.h"

namespace zova {

namespace {

constexpr size_t kBaseLength = 8;
constexpr size_t kExtLength = 3;
constexpr size_t kMaxLongName = 255;
constexpr size_t kMaxTailLength = 7;  // "~" and six digits leave one base byte
constexpr uint8_t kBlank = ' ';

// At most one of these is skipped in front of a name; the longer list below ends a name or an
// extension.
constexpr std::string_view kFcbSeparators = ":.;,=+";
constexpr std::string_view kFcbTerminators = ":.;,=+/\"[]<>|\\";

// FCB parse flag bits (AL of 29h).
constexpr uint8_t kSkipSeparators = 0x01;
// The three keep bits leave the matching part of the caller's FCB unchanged when the text does not
// give it.
constexpr uint8_t kKeepDrive = 0x02;
constexpr uint8_t kKeepName = 0x04;
constexpr uint8_t kKeepExt = 0x08;
// A result value, not a flag, although it equals kSkipSeparators.
constexpr uint8_t kParseWildcards = 0x01;
constexpr uint8_t kParseBadDrive = 0xFF;

bool AllShortNameBytes(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return IsShortNameByte(uint8_t(c)); });
}

std::string ShortBytes(std::string_view s, bool dropDots) {
  std::string out;
  for (char c : s) {
    if (c == ' ' || (dropDots && c == '.')) continue;
    out += IsShortNameByte(uint8_t(c)) ? c : '_';
  }
  return out;
}

// Classic glob over bytes: "*" any run, "?" exactly one byte.
bool Glob(std::string_view mask, std::string_view name) {
  // starM and starN remember the last "*" and where the text behind it was tried. An earlier star
  // need not be remembered, since lengthening the last one covers every match that is left.
  size_t m = 0, n = 0, starM = std::string_view::npos, starN = 0;
  while (n < name.size()) {
    if (m < mask.size() && (mask[m] == '?' || mask[m] == name[n])) {
      ++m, ++n;
    } else if (m < mask.size() && mask[m] == '*') {
      starM = m++, starN = n;
    } else if (starM != std::string_view::npos) {
      // Lets the last star swallow one byte more and tries again. With "*.TXT" and "A.B.TXT" the
      // first dot matches, "T" fails against "B", and the star grows until it covers "A.B".
      m = starM + 1, n = ++starN;
    } else {
      return false;
    }
  }
  while (m < mask.size() && mask[m] == '*') ++m;
  return m == mask.size();
}

// The dot is among the terminators, so a name field ends before the extension and an extension
// ends at a second dot.
bool IsFcbTerminator(uint8_t c) { return c <= ' ' || kFcbTerminators.find(char(c)) != std::string_view::npos; }

// Fills `field` from the text at i up to a terminator (or a dot for names);
// bytes past the field's width are skipped. True when any byte was given.
bool ParseFcbField(std::string_view text, size_t& i, uint8_t* field, size_t width, bool& wildcards) {
  const size_t start = i;
  size_t k = 0;
  std::fill(field, field + width, kBlank);
  while (i < text.size() && !IsFcbTerminator(uint8_t(text[i]))) {
    const uint8_t c = uint8_t(text[i++]);
    if (c == '*') {
      wildcards = true;
      std::fill(field + k, field + width, uint8_t('?'));
      k = width;
    } else if (k < width) {
      wildcards |= c == '?';
      field[k++] = OemUpper(c);
    }
  }
  return i > start;
}

// CON, AUX, PRN, CLOCK$; COMn and LPTn have a digit after their prefix.
constexpr std::string_view kDeviceNames[] = {"CON", "AUX", "PRN", "CLOCK$"};
constexpr std::string_view kNumberedDevices[] = {"COM", "LPT"};
constexpr std::string_view kNulDevice = "NUL";

}  // namespace

DosDeviceName DosDeviceNameOf(std::string_view name) {
  std::string base = OemUpper(name.substr(0, name.find('.')));
  // Trailing blanks do not count, so "NUL .TXT" still names the device. For a base of blanks only,
  // npos + 1 is 0 and the whole string is erased.
  base.erase(base.find_last_not_of(' ') + 1);
  if (base == kNulDevice) return DosDeviceName::kNul;
  for (std::string_view device : kDeviceNames)
    if (base == device) return DosDeviceName::kOther;
  // Exactly one digit from 1 to 9 is accepted, so COM0 and COM10 remain file names.
  const bool numbered = base.size() == 4 && base[3] >= '1' && base[3] <= '9';
  for (std::string_view prefix : kNumberedDevices)
    if (numbered && base.starts_with(prefix)) return DosDeviceName::kOther;
  return DosDeviceName::kNone;
}

bool IsValidShortName(std::string_view name) {
  const size_t dot = name.find('.');
  const std::string_view base = name.substr(0, dot);
  if (base.empty() || base.size() > kBaseLength || !AllShortNameBytes(base)) return false;
  if (dot == std::string_view::npos) return true;
  const std::string_view ext = name.substr(dot + 1);
  // A dot demands an extension: "README." is not a valid short name.
  return !ext.empty() && ext.size() <= kExtLength && AllShortNameBytes(ext);
}

bool IsValidLongName(std::string_view name) {
  if (name.empty() || name.size() > kMaxLongName || name == "." || name == "..") return false;
  return std::all_of(name.begin(), name.end(), [](char c) { return IsLongNameByte(uint8_t(c)); });
}

// Returns a view into the caller's bytes, which is empty for a name made up of dots and blanks.
std::string_view StripTrailingDotsAndSpaces(std::string_view name) {
  while (!name.empty() && (name.back() == '.' || name.back() == ' ')) name.remove_suffix(1);
  return name;
}

ShortBasis MakeShortBasis(std::string_view longName) {
  std::string upper = OemUpper(longName);
  std::string_view s = upper;
  while (s.starts_with('.')) s.remove_prefix(1);
  // Leading dots are gone by now, so ".bashrc" has the base BASHRC and no extension. The last dot
  // counts: "archive.tar.gz" gives ARCHIVET and GZ.
  const size_t dot = s.rfind('.');
  ShortBasis basis;
  // Dropping comes before cutting, so blanks do not use up the eight places: "Long File Name"
  // gives LONGFILE.
  basis.base = ShortBytes(s.substr(0, dot), true).substr(0, kBaseLength);
  if (dot != std::string_view::npos) basis.ext = ShortBytes(s.substr(dot + 1), false).substr(0, kExtLength);
  // The tail needs something to stand behind, even when the long name leaves no byte for the base.
  if (basis.base.empty()) basis.base = "_";
  return basis;
}

std::string NumericTailAlias(const ShortBasis& basis, uint32_t n) {
  const std::string tail = "~" + std::to_string(n);
  // This check also keeps the subtraction below from wrapping: at least one base byte is left. The
  // largest n that passes is 999999.
  if (tail.size() > kMaxTailLength) return {};
  // The base gives way to the tail: LONGFILE with n = 10 keeps five bytes and becomes LONGF~10.
  std::string alias = basis.base.substr(0, std::min(basis.base.size(), kBaseLength - tail.size())) + tail;
  if (!basis.ext.empty()) alias += "." + basis.ext;
  return alias;
}

FcbName FcbFormOf(std::string_view shortName) {
  FcbName fcb;
  fcb.fill(kBlank);
  // These two names would otherwise be split at their first dot and lose it, leaving just blanks
  // in the base.
  if (shortName == "." || shortName == "..") {
    std::copy(shortName.begin(), shortName.end(), fcb.begin());
    return fcb;
  }
  const size_t dot = shortName.find('.');
  const std::string_view base = shortName.substr(0, std::min(dot, kBaseLength));
  std::copy(base.begin(), base.end(), fcb.begin());
  if (dot != std::string_view::npos) {
    const std::string_view ext = shortName.substr(dot + 1, kExtLength);
    std::copy(ext.begin(), ext.end(), fcb.begin() + kBaseLength);
  }
  return fcb;
}

// A "?" also matches the blank padding, so "A?" finds "A". In the name itself "?" has no special
// meaning.
bool FcbMatches(const FcbName& pattern, const FcbName& name) {
  for (size_t i = 0; i < pattern.size(); ++i)
    if (pattern[i] != '?' && pattern[i] != name[i]) return false;
  return true;
}

bool HasWildcards(std::string_view name) { return name.find_first_of("*?") != std::string_view::npos; }

bool LongMaskMatches(std::string_view mask, std::string_view name) {
  if (mask == "*" || mask == "*.*") return true;
  // The dots of "." and ".." do not start an extension.
  const bool nameHasExt = name.find('.') != std::string_view::npos && name != "." && name != "..";
  // Tried in two ways: "FILE.*" matches "FILE.C" as it stands, and "FILE" after the ".*" has been
  // taken off, provided that the name has no extension.
  if (mask.size() > 2 && mask.ends_with(".*"))
    return Glob(mask, name) || (!nameHasExt && Glob(mask.substr(0, mask.size() - 2), name));
  // "*." becomes "*" for names without an extension. Masks made of dots alone, such as "..", go to
  // the plain comparison.
  if (mask.size() > 1 && mask.ends_with('.') && mask.find_first_not_of('.') != std::string_view::npos)
    return !nameHasExt && Glob(mask.substr(0, mask.size() - 1), name);
  return Glob(mask, name);
}

FcbParse ParseFcbName(std::string_view text, uint8_t flags, uint32_t validDrives, std::array<uint8_t, 12>& fcb) {
  FcbParse parse;
  size_t i = 0;
  auto skipBlanks = [&] {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  };
  skipBlanks();
  if ((flags & kSkipSeparators) && i < text.size() && kFcbSeparators.find(text[i]) != std::string_view::npos) {
    ++i;
    skipBlanks();
  }
  const uint8_t letter = i < text.size() ? OemUpper(uint8_t(text[i])) : 0;
  if (letter >= 'A' && letter <= 'Z' && i + 1 < text.size() && text[i + 1] == ':') {
    const int drive = letter - 'A';
    // Bit 0 stands for A:. An invalid drive does not stop the parse; the drive byte, name and
    // count are still filled in.
    if (!(validDrives & (1u << drive))) parse.result = kParseBadDrive;
    fcb[0] = uint8_t(drive + 1);
    i += 2;
  } else if (!(flags & kKeepDrive)) {
    fcb[0] = 0;
  }
  bool wildcards = false;
  // Parsed into a scratch copy first, because whether a field may overwrite the caller's FCB is
  // known only after looking for it in the text.
  std::array<uint8_t, 12> parsed;
  parsed.fill(kBlank);
  const bool nameGiven = ParseFcbField(text, i, parsed.data() + 1, kBaseLength, wildcards);
  bool extGiven = false;
  if (i < text.size() && text[i] == '.') {
    ++i;
    extGiven = ParseFcbField(text, i, parsed.data() + 1 + kBaseLength, kExtLength, wildcards);
  }
  if (nameGiven || !(flags & kKeepName)) std::copy_n(parsed.begin() + 1, kBaseLength, fcb.begin() + 1);
  if (extGiven || !(flags & kKeepExt))
    std::copy_n(parsed.begin() + 1 + kBaseLength, kExtLength, fcb.begin() + 1 + kBaseLength);
  // An invalid drive outranks wildcards, as there is one result byte for both.
  if (parse.result != kParseBadDrive && wildcards) parse.result = kParseWildcards;
  // Counts skipped blanks, the drive and bytes beyond the field widths too, so the caller can
  // carry on at the terminator.
  parse.consumed = i;
  return parse;
}

}  // namespace zova
