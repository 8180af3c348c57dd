#pragma once
// The entries of one directory block as the volume lists them: live records
// in their chain, and deleted entries left in the slack that a longer
// neighbour record covers.
#include <cstdint>
#include <functional>
#include <span>

namespace zova {

constexpr uint8_t kExtFileTypeUnknown = 0;
constexpr uint8_t kExtFileTypeRegular = 1;
constexpr uint8_t kExtFileTypeDirectory = 2;
constexpr uint8_t kExtFileTypeSymlink = 7;
constexpr int32_t kExtNameUnits = 255;

struct ExtDirEntry {
  uint32_t inode = 0;
  uint32_t offset = 0;  // in the block
  uint16_t recordLength = 0;
  uint8_t nameLength = 0;
  uint8_t fileType = 0;
  bool deleted = false;  // found in slack, or a record with inode 0
  // An inode, record length, type or name the volume cannot hold.
  bool damaged = false;
};

// Calls visit for each entry of the block, "." and ".." left out; a record
// that runs past the block ends it. An entry naming an inode above
// inodeCount (0: no bound), of no known type, with a NUL or "/" in its name,
// or a record too short for its name or not a multiple of 4 bytes comes
// damaged; after such a record its slack is searched to the block's end.
void ExtWalkDirBlock(std::span<const uint8_t> block, uint32_t inodeCount,
                     const std::function<void(const ExtDirEntry&)>& visit);

// The entry at offset of block (bounds checked); false when none fits there.
bool ExtDirEntryAt(std::span<const uint8_t> block, uint32_t offset, ExtDirEntry& out);

// The entry's name as UTF-16 (at most 255 units, NUL-terminated); a nameless
// entry with an inode is "I%06u". Control characters come in caret notation
// ("^J" for a line feed), so that no name breaks a line or a row. The number
// of units.
int32_t ExtReadDirEntryName(std::span<const uint8_t> block, const ExtDirEntry& entry, char16_t* out);

}  // namespace zova
