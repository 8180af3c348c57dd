#pragma once
// The raw file types of the signature search as the device scan keeps them:
// one table per scan state, filled by the raw search. The scan reads each
// type's names, its found files and a few of its options.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace zova {

// One found file, sorted by position.
struct RawFoundFile {
  int64_t position = 0;
  uint32_t word2 = 0;  // the length word: bits 0-29 length, bit 30 no length, bit 31 R
  uint32_t word3 = 0;
};
static_assert(sizeof(RawFoundFile) == 16);

constexpr uint32_t kRawOptionNoSize = 0x200;
constexpr uint32_t kRawOptionSized = 0x800;

struct RawFileType {
  std::string name;
  std::string altExtension;
  std::string secondExtension;
  std::string extensionList;  // comma-separated
  int32_t signatureOffset = 0;
  int32_t endMethod = 0;  // 0: no end detection
  uint32_t options = 0;   // the "ft_op" word of rawsign.ini
  bool sizeAlways = false;     // sizes are known whatever the options say
  bool lengthUnknown = false;  // the no-length flag means nothing for the type
  bool skip = false;
  bool needsThirdWord = false;
  // How far a file system's length may exceed a found file's length and
  // still confirm it; whether a found file without a length confirms nothing.
  uint32_t lengthTolerance = 0;
  bool lengthRequired = false;
  std::vector<RawFoundFile> found;
};

// Indices 0-2 are never used; user types begin at 117.
constexpr int32_t kRawTypeSlots = 512;
constexpr int32_t kRawFirstType = 3;
constexpr int32_t kRawFirstUserType = 117;

struct RawTypeTable {
  std::array<RawFileType, kRawTypeSlots> types;
  int32_t typeCount = 0;
  uint64_t foundFiles = 0;  // files the raw search found
};

}  // namespace zova
