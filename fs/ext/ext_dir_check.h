#pragma once
// Directory blocks and entries: the checks that tell a directory block or a
// directory entry from other data.
#include <cstddef>
#include <cstdint>
#include <span>

namespace zova {

constexpr size_t kExtDirEntryHeaderBytes = 8;  // inode, record length, name length, file type
constexpr uint8_t kExtMaxFileType = 7;

// Whether the first length bytes of block (or its whole size) hold directory
// entries. limit: where the entries must end, 0 none. A block starting with
// "." and ".." must name dotInode and dotDotInode where they are set (not 0),
// and sets them where they are not.
bool ExtCheckDirBlock(std::span<const uint8_t> block, size_t limit, size_t length, uint32_t& dotInode,
                      uint32_t& dotDotInode);

// One whole, sound entry with a file type, within bytesLeft.
bool ExtDirEntryPlausible(std::span<const uint8_t> entry, size_t bytesLeft);

// The entry's name is printable ASCII and complete UTF-8 sequences.
bool ExtDirNameValid(std::span<const uint8_t> entry);

}  // namespace zova
