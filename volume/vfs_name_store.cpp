#include "volume/vfs_name_store.h"

#include <cstring>

#include "volume/vfs_limits.h"

namespace zova {

namespace {

constexpr int32_t kLinkUnits = 2;

constexpr int32_t BlockOf(VfsNameRef ref) { return int32_t(ref >> 16); }
constexpr int32_t OffsetOf(VfsNameRef ref) { return int32_t(ref & 0xFFFF); }

}  // namespace

VfsNameRef VfsNameStore::Store(const VfsName& name, bool linked, int32_t node) {
  const int32_t units = 1 + name.length + (linked ? kLinkUnits : 0);
  auto fits = [&](int32_t b) { return blocks_[size_t(b)][0] + units <= kBlockUnits; };
  while (firstWithRoom_ < BlockCount() && !fits(firstWithRoom_)) ++firstWithRoom_;
  if (firstWithRoom_ == BlockCount()) {
    if (BlockCount() >= kMaxBlocks) throw VfsLimitError(kVfsMaxStructText);
    blocks_.push_back(std::make_unique<char16_t[]>(kBlockUnits));
    blocks_.back()[0] = char16_t(kHeaderUnits);
  }
  char16_t* block = blocks_[size_t(firstWithRoom_)].get();
  const int32_t offset = block[0];
  char16_t* p = block + offset;
  p[0] = char16_t(name.length | (name.nameSpace << 8));
  if (name.length > 0) std::memcpy(p + 1, name.chars, size_t(name.length) * sizeof(char16_t));
  if (linked) {
    p[1 + name.length] = char16_t(uint32_t(node));
    p[2 + name.length] = char16_t(uint32_t(node) >> 16);
  }
  block[0] = char16_t(offset + units);
  ++block[1];
  return (VfsNameRef(firstWithRoom_) << 16) | VfsNameRef(offset);
}

int32_t VfsNameStore::RecordUnits(VfsNameRef ref) const {
  const int32_t b = BlockOf(ref);
  const int32_t offset = OffsetOf(ref);
  if (ref == 0 || b >= BlockCount() || offset < kHeaderUnits) return 0;
  const char16_t* block = blocks_[size_t(b)].get();
  if (offset >= block[0]) return 0;
  const int32_t units = 1 + (block[offset] & 0xFF);
  return offset + units <= block[0] ? units : 0;
}

VfsName VfsNameStore::VfsNameAt(VfsNameRef ref) const {
  if (RecordUnits(ref) == 0) return VfsName();
  const char16_t* p = blocks_[size_t(BlockOf(ref))].get() + OffsetOf(ref);
  VfsName name;
  name.length = uint8_t(p[0]);
  name.nameSpace = uint8_t(p[0] >> 8);
  name.chars = p + 1;
  return name;
}

int32_t VfsNameStore::VfsNameLink(VfsNameRef ref) const {
  const int32_t units = RecordUnits(ref);
  if (units == 0) return -1;
  const char16_t* block = blocks_[size_t(BlockOf(ref))].get();
  const int32_t at = OffsetOf(ref) + units;
  if (at + kLinkUnits > block[0]) return -1;
  return int32_t(uint32_t(block[at]) | (uint32_t(block[at + 1]) << 16));
}

void VfsNameStore::VfsNameFree(VfsNameRef& ref) {
  if (ref == 0) return;
  const int32_t b = BlockOf(ref);
  const bool stored = RecordUnits(ref) != 0;
  ref = 0;
  if (!stored) return;
  char16_t* block = blocks_[size_t(b)].get();
  if (block[1] == 0) return;
  if (--block[1] == 0) {
    block[0] = char16_t(kHeaderUnits);
    if (b < firstWithRoom_) firstWithRoom_ = b;
  }
}

}  // namespace zova
