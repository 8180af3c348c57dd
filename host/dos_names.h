#pragma once
// The rules of DOS names: 8.3 names and their 11-byte FCB form, the numeric-
// tail aliases that long names get, and the wildcard masks of the classic and
// the long-name searches. All names here are code-page bytes.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zova {

// An upper-case 8.3 name: 1-8 name bytes, optionally a dot and 1-3 more.
bool IsValidShortName(std::string_view name);
// One long-name component without wildcards, at most 255 bytes.
bool IsValidLongName(std::string_view name);
// Long names lose trailing dots and spaces, as DOS stores them.
std::string_view StripTrailingDotsAndSpaces(std::string_view name);

// The start of a numeric-tail alias: the long name upper-cased with spaces,
// leading dots and inner dots dropped and bytes a short name cannot hold
// replaced, cut to 8 + 3.
struct ShortBasis {
  std::string base;
  std::string ext;
};
ShortBasis MakeShortBasis(std::string_view longName);
// BASE~n.EXT with the base cut to fit; empty when n needs more than 7 digits.
std::string NumericTailAlias(const ShortBasis& basis, uint32_t n);

using FcbName = std::array<uint8_t, 11>;
// A short name (or "." / "..") blank-padded into the FCB form.
FcbName FcbFormOf(std::string_view shortName);
// "?" in the template matches any byte.
bool FcbMatches(const FcbName& pattern, const FcbName& name);

// A long-name search mask against a name, both folded to upper case: "*"
// and "?" as wildcards, "*.*" for every name, a final "." for names without
// an extension, and a final ".*" also for names without one.
bool LongMaskMatches(std::string_view mask, std::string_view name);
bool HasWildcards(std::string_view name);

// The devices every DOS has. Their names, with any extension and in any
// folder, name the device and never a file.
enum class DosDeviceName : uint8_t { kNone, kNul, kOther };
DosDeviceName DosDeviceNameOf(std::string_view name);

// Function 2901h: parses a file name into the drive byte and the 11 name
// bytes of an FCB (fcb[0] and fcb[1..11]), as the flag bits of AL allow.
struct FcbParse {
  size_t consumed = 0;  // bytes of the text taken
  uint8_t result = 0;   // 0, 1 with wildcards, FFh for an invalid drive
};
FcbParse ParseFcbName(std::string_view text, uint8_t flags, uint32_t validDrives, std::array<uint8_t, 12>& fcb);

}  // namespace zova
