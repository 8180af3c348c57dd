#pragma once
// Appends formatted pieces to one UTF-16 buffer, always terminated: the cell
// texts of the scan's lists are built with it.
#include <cstdint>

#include "base/format.h"
#include "base/msgtext.h"

namespace zova {

class CellWriter {
 public:
  CellWriter(char16_t* buffer, int32_t capacity) : buffer_(buffer), capacity_(capacity) {
    if (capacity_ > 0) buffer_[0] = 0;
  }
  void Add(const char* format, const ArgRecord& args) {
    if (length_ + 1 < capacity_) length_ += FormatWide(buffer_ + length_, format, args, capacity_ - length_ - 1);
  }
  void Add(const char* text) { Add(text, ArgRecord{}); }
  // A language text or a text pointer, as it stands.
  void AddText(TextArg text) {
    if (length_ + 1 < capacity_) length_ += TextCopyWide(buffer_ + length_, text, capacity_ - length_ - 1);
  }
  void AddWide(const char16_t* text, int32_t length) {
    for (int32_t i = 0; i < length && length_ + 1 < capacity_; ++i) buffer_[length_++] = text[i];
    if (capacity_ > 0) buffer_[length_] = 0;
  }
  int32_t Length() const { return length_; }
  // The units that still fit before the terminator.
  int32_t Room() const { return capacity_ - length_ - 1; }

 private:
  char16_t* buffer_;
  int32_t capacity_;
  int32_t length_ = 0;
};

// A byte position as a sector and the bytes into it, rounded towards minus
// infinity; no sector size counts as 512.
struct SectorSplit {
  int64_t sector = 0;
  int64_t offset = 0;
};
constexpr uint32_t kSplitDefaultSectorBytes = 512;
inline SectorSplit SplitSectors(int64_t bytes, uint32_t sectorBytes) {
  const int64_t unit = sectorBytes ? sectorBytes : kSplitDefaultSectorBytes;
  SectorSplit s{bytes / unit, bytes % unit};
  if (s.offset < 0) {
    s.offset += unit;
    --s.sector;
  }
  return s;
}

}  // namespace zova
