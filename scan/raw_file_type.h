#pragma once
// The raw file types of the signature search as the device scan keeps them:
// one table per scan state, filled by the raw search (scan/raw/). Each entry
// describes one kind of file recognised by signatures, with its names,
// extensions, options, size limits, the end-marker type that finds its end,
// and the files of that type found so far.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace zova {

// One found file (or, for an end-marker type, one marker or zero run),
// sorted by position.
struct RawFoundFile {
  int64_t position = 0;
  // The size code: bit 31 provisional (measured up to where something else
  // began), bit 30 the low 30 bits count 4096-byte units (for exactSizeFlag
  // types: an exact byte size), bits 0-29 the size; 0 unknown. For zero runs
  // (type 10) the run length in bytes.
  uint32_t sizeCode = 0;
  uint32_t word3 = 0;
  bool operator==(const RawFoundFile&) const = default;
};
static_assert(sizeof(RawFoundFile) == 16);

constexpr uint32_t kRawSizeProvisional = 0x80000000u;
constexpr uint32_t kRawSizeUnits = 0x40000000u;
constexpr uint32_t kRawSizeMask = 0x3FFFFFFFu;

struct RawFileType {
  std::vector<RawFoundFile> found;
  bool isGroup = false;
  bool disabled = false;
  bool noFsCalc = false;
  bool textFile = false;
  bool denseData = false;
  bool container = false;
  bool diskImage = false;
  bool exactSizeFlag = false;
  bool headerSize = false;
  bool noEndSize = false;
  bool sizeIsMinimum = false;
  bool notReliable = false;
  bool chained = false;
  bool chainIsFinal = false;
  bool packetStream = false;
  bool pendingMarkers = false;
  bool selfNesting = false;
  bool endMarkerType = false;
  bool auxiliaryType = false;
  bool lastMarkerWins = false;
  bool endMarkerOptional = false;
  std::string name;  // empty: the entry is not in use
  std::string altExt;
  int32_t sigBase = 0;  // the file starts this many bytes before its signature's block
  int32_t scmxofs = 0;
  int32_t markerToEnd = 0;
  int32_t sizeAddend = 0;
  int32_t sizeAlignMask = 0;
  int64_t minSize = 0;
  int64_t maxSize = 0;
  int32_t endType = 0;  // the end-marker type that finds this type's end; 0 none
  std::string extList;  // comma-separated
  bool extWeak = false;
  std::string extraExt;
  bool foundChanged = false;
  // What the file-system scanners' checks read beyond the search's own
  // fields: sizes are known whatever the options say; the no-length flag
  // means nothing for the type; the type is left out; its files need the
  // third word.
  bool sizeAlways = false;
  bool lengthUnknown = false;
  bool skip = false;
  bool needsThirdWord = false;
  // How far a file system's length may exceed a found file's length and
  // still confirm it; whether a found file without a length confirms nothing.
  uint32_t lengthTolerance = 0;
  bool lengthRequired = false;
};

// Indices 0-2 are never used; 3-10 are the built-in end-marker types, 11-106
// the built-in file types, 107-116 the groups; user types begin at 117.
constexpr int32_t kRawTypeSlots = 512;
constexpr int32_t kRawFirstType = 3;
constexpr int32_t kRawFirstUserType = 117;

struct RawTypeTable {
  std::array<RawFileType, kRawTypeSlots> types;
  int32_t typeCount = 0;
  uint64_t foundFiles = 0;      // files the raw search found
  uint64_t auxiliaryCount = 0;  // found entries that are not files
  uint64_t postPassMark = 0;    // found entries when the post pass last ran
};

}  // namespace zova
