#include "volume/vfs_arrays.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "base/mem.h"
#include "base/strings.h"
#include "volume/vfs_limits.h"

namespace zova {

namespace {

constexpr int64_t kIntLimit = 0x7FFFFFFF;
// Past this capacity a 25 % step would overflow; the next step is the end.
constexpr int32_t kLastStepCapacity = 0x66666664;
constexpr int64_t kChildArrayLimit = 0x1FFFBFFD;
constexpr int64_t kEntryListLimit = 0x0AAA9548;
constexpr char16_t kEllipsis[] = u"...";
constexpr int32_t kEllipsisChars = 3;
// A name that would end within this many characters of the caption's end is
// cut, leaving room for the three dots.
constexpr int32_t kCutMargin = 5;
constexpr int32_t kCutLength = kVfsCaptionMaxChars - kCutMargin;

// The new capacity, or -1 when the present one suffices. Raises before any
// change.
int32_t GrownCapacity(bool exists, int32_t capacity, int64_t needed, int64_t limit, const char* limitText) {
  needed = std::max<int64_t>(needed, 0);
  int64_t next = needed;
  if (exists) {
    if (capacity >= needed) return -1;
    if (needed > kIntLimit) throw VfsLimitError(kVfsIntLimitText);
    next = capacity >= kLastStepCapacity ? kIntLimit : std::max<int64_t>(needed, capacity + capacity / 4);
  }
  if (next >= limit) throw VfsLimitError(limitText);
  return int32_t(next);
}

template <class Header>
Header* Resize(Header* block, size_t bytes) {
  void* p = block;
  if (!MemRealloc(p, bytes)) throw std::bad_alloc();
  return static_cast<Header*>(p);
}

}  // namespace

VfsChildArray& VfsChildArray::operator=(VfsChildArray&& other) noexcept {
  if (this != &other) {
    Free();
    block_ = other.block_;
    other.block_ = nullptr;
  }
  return *this;
}

void VfsChildArray::Insert(int32_t pos, int32_t node) {
  uint32_t* items = Items();
  std::memmove(items + pos + 1, items + pos, size_t(block_->count - pos) * sizeof(uint32_t));
  items[pos] = uint32_t(node);
  ++block_->count;
}

bool VfsChildArray::Remove(int32_t node) {
  for (int32_t i = 0; i < Count(); ++i) {
    if (At(i) != node) continue;
    uint32_t* items = Items();
    std::memmove(items + i, items + i + 1, size_t(block_->count - i - 1) * sizeof(uint32_t));
    --block_->count;
    return true;
  }
  return false;
}

void VfsChildArray::Free() { MemFreeAndNil(block_); }

void VfsArrayGrow(VfsChildArray& array, int64_t needed) {
  const int32_t capacity =
      GrownCapacity(array.Exists(), array.Capacity(), needed, kChildArrayLimit, kVfsMaxStructText);
  if (capacity < 0) return;
  const bool fresh = !array.Exists();
  using Header = VfsChildArray::Header;
  array.block_ = Resize(array.block_, sizeof(Header) + size_t(capacity) * sizeof(uint32_t));
  array.block_->capacity = capacity;
  if (fresh) array.block_->count = 0;
}

VfsEntryList& VfsEntryList::operator=(VfsEntryList&& other) noexcept {
  if (this != &other) {
    VfsEntryListFree(*this);
    block_ = other.block_;
    other.block_ = nullptr;
  }
  return *this;
}

void VfsArrayGrowChecked(VfsEntryList& list, int64_t needed) {
  const int32_t capacity =
      GrownCapacity(list.Exists(), list.Capacity(), needed, kEntryListLimit, kVfsMaxStruct64Text);
  if (capacity < 0) return;
  const bool fresh = !list.Exists();
  using Header = VfsEntryList::Header;
  list.block_ = Resize(list.block_, sizeof(Header) + size_t(capacity) * sizeof(VfsListEntry));
  list.block_->capacity = capacity;
  if (fresh) {
    list.block_->carried = 0;
    list.block_->count = 0;
    list.block_->caption[0] = 0;
    list.block_->caption[kVfsCaptionFullUnit] = 0;
  }
}

void VfsEntryListFree(VfsEntryList& list) { MemFreeAndNil(list.block_); }

bool VfsEntryListAppendFrom(VfsEntryList& target, const VfsEntryList& source, int32_t n) {
  if (n <= 0) return true;
  if (n > source.Count() || !target.Exists() || int64_t(target.Count()) + n > target.Capacity()) return false;
  std::memcpy(target.Entries() + target.Count(), source.Entries(), size_t(n) * sizeof(VfsListEntry));
  return true;
}

bool VfsEntryListCaptionAppend(VfsEntryList& list, const char16_t* text, int32_t n) {
  if (!list.Exists()) return false;
  char16_t* caption = list.block_->caption;
  if (caption[kVfsCaptionFullUnit] != 0) return false;
  int32_t len = WStrLenMax(caption, kVfsCaptionMaxChars);
  if (len > 0) {
    caption[len++] = u',';
    caption[len++] = u' ';
    caption[len] = 0;
  }
  if (n < 0) n = WStrLenMax(text, kVfsCaptionUnits);
  bool cut = false;
  if (len + n + kCutMargin > kVfsCaptionMaxChars) {
    n = kCutLength - len;
    cut = true;
  }
  if (n > 0) {
    int32_t copied = WStrLCopy(caption + len, text, n);
    if (copied == 0) {
      caption[len] = u'_';
      caption[len + 1] = 0;
      copied = 1;
    }
    len += copied;
    if (cut && len + kCutMargin < kVfsCaptionMaxChars) cut = false;
  }
  if (cut) {
    // A caption set longer than an append would make it keeps its dots inside.
    len = std::min(len, kVfsCaptionMaxChars - kEllipsisChars);
    WStrLCopy(caption + len, kEllipsis, kEllipsisChars);
  }
  return true;
}

bool VfsEntryListCaptionAddUnnamed(VfsEntryList& list) {
  if (!list.Exists() || list.Caption()[0] != 0) return false;
  VfsEntryListSetCaption(list, kEllipsis);
  return true;
}

bool VfsEntryListCaptionAdd(VfsEntryList& list, const VfsName* name) {
  if (name == nullptr) return false;
  if (name->length != 0 && name->chars[0] != 0) return VfsEntryListCaptionAppend(list, name->chars, name->length);
  return VfsEntryListCaptionAddUnnamed(list);
}

void VfsEntryListSetCaption(VfsEntryList& list, const char16_t* text) {
  if (!list.Exists()) VfsArrayGrowChecked(list, 1);
  char16_t* caption = list.block_->caption;
  caption[kVfsCaptionFullUnit] = 0;
  WStrLCopy(caption, text, kVfsCaptionMaxChars);
}

}  // namespace zova
