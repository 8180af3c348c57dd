#pragma once
// The two growable lists every tree node may own: its child nodes and its
// listing entries. Each is one heap block (counters, then elements) behind an
// owning handle of one pointer, so a node without children or entries costs
// nothing; the tree may hold millions. Growth is by the larger of the asked
// size and 25 %; the limits of a 32-bit address space raise VfsLimitError.
#include <cstdint>

#include "volume/vfs_name_store.h"
#include "volume/vfs_types.h"

namespace zova {

// Readers take the low 29 bits of a child element.
constexpr uint32_t kVfsChildIndexMask = 0x1FFFFFFF;
constexpr int32_t kVfsCaptionUnits = 64;
constexpr int32_t kVfsCaptionMaxChars = 63;
constexpr int32_t kVfsCaptionFullUnit = 60;  // set once a caption was cut

class VfsChildArray {
 public:
  VfsChildArray() = default;
  ~VfsChildArray() { Free(); }
  VfsChildArray(VfsChildArray&& other) noexcept : block_(other.block_) { other.block_ = nullptr; }
  VfsChildArray& operator=(VfsChildArray&& other) noexcept;
  VfsChildArray(const VfsChildArray&) = delete;
  VfsChildArray& operator=(const VfsChildArray&) = delete;

  bool Exists() const { return block_ != nullptr; }
  int32_t Count() const { return block_ ? block_->count : 0; }
  int32_t Capacity() const { return block_ ? block_->capacity : 0; }
  int32_t At(int32_t i) const { return int32_t(Items()[i] & kVfsChildIndexMask); }
  void Set(int32_t i, int32_t node) { Items()[i] = uint32_t(node); }
  // Before position pos (0..count); the caller has grown the array.
  void Insert(int32_t pos, int32_t node);
  // The first occurrence; false when the node is not there.
  bool Remove(int32_t node);
  void SetCount(int32_t count) { block_->count = count; }
  void Free();

  friend void VfsArrayGrow(VfsChildArray& array, int64_t needed);

 private:
  struct Header {
    int32_t count;
    int32_t capacity;
  };
  uint32_t* Items() const { return reinterpret_cast<uint32_t*>(block_ + 1); }

  Header* block_ = nullptr;
};

struct VfsListEntry {
  uint32_t word = 0;  // low 25 bits a code, then the entry bits of vfs_types.h
  int32_t value = 0;
  VfsNameRef name = 0;
};

class VfsEntryList {
 public:
  VfsEntryList() = default;
  ~VfsEntryList() { VfsEntryListFree(*this); }
  VfsEntryList(VfsEntryList&& other) noexcept : block_(other.block_) { other.block_ = nullptr; }
  VfsEntryList& operator=(VfsEntryList&& other) noexcept;
  VfsEntryList(const VfsEntryList&) = delete;
  VfsEntryList& operator=(const VfsEntryList&) = delete;

  bool Exists() const { return block_ != nullptr; }
  int32_t Count() const { return block_ ? block_->count : 0; }
  int32_t Capacity() const { return block_ ? block_->capacity : 0; }
  VfsListEntry& At(int32_t i) { return Entries()[i]; }
  const VfsListEntry& At(int32_t i) const { return Entries()[i]; }
  void SetCount(int32_t count) { block_->count = count; }
  // Only ever carried along: moving entries into another list adds it there.
  int32_t Carried() const { return block_ ? block_->carried : 0; }
  void AddCarried(int32_t n) { block_->carried += n; }
  // A comma-separated summary of the names added, at most 63 characters.
  const char16_t* Caption() const { return block_ ? block_->caption : u""; }

  friend void VfsArrayGrowChecked(VfsEntryList& list, int64_t needed);
  friend void VfsEntryListFree(VfsEntryList& list);
  friend bool VfsEntryListAppendFrom(VfsEntryList& target, const VfsEntryList& source, int32_t n);
  friend bool VfsEntryListCaptionAppend(VfsEntryList& list, const char16_t* text, int32_t n);
  friend void VfsEntryListSetCaption(VfsEntryList& list, const char16_t* text);

 private:
  struct Header {
    int32_t carried;
    int32_t count;
    int32_t capacity;
    char16_t caption[kVfsCaptionUnits];
  };
  VfsListEntry* Entries() const { return reinterpret_cast<VfsListEntry*>(block_ + 1); }

  Header* block_ = nullptr;
};

// Room for at least `needed` elements; raises on the limits, unchanged then.
void VfsArrayGrow(VfsChildArray& array, int64_t needed);
void VfsArrayGrowChecked(VfsEntryList& list, int64_t needed);
void VfsEntryListFree(VfsEntryList& list);
// Copies the first n entries of the source behind the target's last one;
// neither count changes (the caller grew the target and adds n). False, and
// nothing copied, when the source holds fewer or the target has no room.
bool VfsEntryListAppendFrom(VfsEntryList& target, const VfsEntryList& source, int32_t n);
// n < 0: up to the text's NUL. False when the caption is full or no list.
bool VfsEntryListCaptionAppend(VfsEntryList& list, const char16_t* text, int32_t n);
// Null does nothing (false); an empty name stands for an unnamed one.
bool VfsEntryListCaptionAdd(VfsEntryList& list, const VfsName* name);
// An unnamed entry: "..." on an empty caption (true), else false.
bool VfsEntryListCaptionAddUnnamed(VfsEntryList& list);
// Creates the list (capacity 1) when needed; at most 63 characters.
void VfsEntryListSetCaption(VfsEntryList& list, const char16_t* text);

}  // namespace zova
