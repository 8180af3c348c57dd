#pragma once
// Inline data past the 60 bytes of the block array: ext4 keeps the rest of a
// small file in the "system.data" attribute inside the inode.
#include <cstdint>
#include <span>

namespace zova {

// The attribute's value in inode (the whole on-disk inode); empty when the
// inode has none or its attribute area does not hold together.
std::span<const uint8_t> ExtInlineDataTail(std::span<const uint8_t> inode);

}  // namespace zova
