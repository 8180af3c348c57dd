#pragma once
// The built-in raw file types: numbers, names, groups, extensions, options,
// end types and signatures, with the default display order.
#include <cstdint>
#include <span>
#include <string_view>

#include "scan/raw/raw_types.h"

namespace zova {

class DeviceScanState;

// The option flags of a built-in row.
enum : uint32_t {
  kRb_isGroup = 1u << 0,
  kRb_disabled = 1u << 1,
  kRb_noFsCalc = 1u << 2,
  kRb_textFile = 1u << 3,
  kRb_denseData = 1u << 4,
  kRb_container = 1u << 5,
  kRb_diskImage = 1u << 6,
  kRb_exactSizeFlag = 1u << 7,
  kRb_headerSize = 1u << 8,
  kRb_noEndSize = 1u << 9,
  kRb_sizeIsMinimum = 1u << 10,
  kRb_notReliable = 1u << 11,
  kRb_chained = 1u << 12,
  kRb_chainIsFinal = 1u << 13,
  kRb_packetStream = 1u << 14,
  kRb_pendingMarkers = 1u << 15,
  kRb_selfNesting = 1u << 16,
  kRb_endMarkerType = 1u << 17,
  kRb_auxiliaryType = 1u << 18,
  kRb_lastMarkerWins = 1u << 19,
  kRb_endMarkerOptional = 1u << 20,
  kRb_extWeak = 1u << 21,
};

struct RawBuiltinType {
  int32_t number;
  const char* name;
  const char* group;
  const char* extList;
  const char* altExt;
  const char* extraExt;
  uint32_t flags;
  int32_t sigBase, scmxofs, markerToEnd, sizeAddend, sizeAlignMask, endType;
};

struct RawBuiltinSig {
  int32_t type;
  int32_t offMin, offMax;
  std::string_view bytes;
  std::string_view mask;  // empty: none
  std::string_view key;   // empty: none; else four bytes that begin the block
  RawSigCond cond;
};

constexpr std::string_view RawBytes(const char* text, size_t length) { return std::string_view(text, length); }

std::span<const RawBuiltinType> RawBuiltinRows();
std::span<const RawBuiltinSig> RawBuiltinSigs();
// The names of the groups 107 to 116.
std::string_view RawGroupName(int32_t group);
// The type numbers in the order their signatures are compiled.
std::span<const int16_t> RawBuiltinCompileOrder();
// Group numbers followed by their members; groups are 107 to 116.
std::span<const int16_t> RawBuiltinDisplayOrder();

// Writes the built-in types into the state's table and compiles their
// signatures, then finishes the table (groups, extension index, user types,
// end types, user signatures).
void RawBuiltinTypes(DeviceScanState& state);

}  // namespace zova
