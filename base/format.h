#pragma once
// The program's printf-like formatter. Formats are UTF-8; output is UTF-8
// (narrow) or UTF-16 (wide). Arguments come packed in an ArgRecord: values
// back to back in conversion order, little-endian, no alignment. Running out
// of room or meeting a bad format is not an error: output ends there, is
// NUL-terminated, and the units written are returned. Never allocates.
#include <cstddef>
#include <cstdint>

namespace zova {

// Argument record builder. Small records live in an inline buffer; only a
// record larger than that goes to the heap.
class ArgRecord {
 public:
  static constexpr size_t kInlineBytes = 256;
  static constexpr size_t kPointerSlot = sizeof(void*);

  ArgRecord() = default;
  ArgRecord(const ArgRecord&) = delete;
  ArgRecord& operator=(const ArgRecord&) = delete;
  ~ArgRecord() {
    if (heap_) release();
  }

  ArgRecord& u16(uint16_t v) { return put<2>(v); }
  ArgRecord& u32(uint32_t v) { return put<4>(v); }
  ArgRecord& i32(int32_t v) { return u32(uint32_t(v)); }
  ArgRecord& u64(uint64_t v) { return put<8>(v); }
  ArgRecord& ptr(const void* p) {
    static_assert(kPointerSlot == 8, "pointer slots are 64-bit");
    return u64(uint64_t(reinterpret_cast<uintptr_t>(p)));
  }
  // A value in a slot of `size` bytes (for "%n$" stretches); bytes beyond
  // the value are zero.
  ArgRecord& slot(uint64_t v, size_t size);
  // Inline bytes for "c": n bytes, then zeros up to a whole number of slots.
  ArgRecord& bytes(const void* p, size_t n, size_t slotSize = 4);
  ArgRecord& pad(size_t n);

  const uint8_t* data() const { return heap_ ? heap_ : inline_; }
  uint8_t* data() { return heap_ ? heap_ : inline_; }  // the parser stores here
  size_t size() const { return size_; }
  // False once a heap growth failed; the record is then incomplete.
  bool ok() const { return ok_; }

 private:
  // N little-endian bytes; written out so that the compiler makes one store.
  template <size_t N>
  ArgRecord& put(uint64_t v) {
    if (uint8_t* p = grow(N)) {
      p[0] = uint8_t(v);
      p[1] = uint8_t(v >> 8);
      if constexpr (N >= 4) {
        p[2] = uint8_t(v >> 16);
        p[3] = uint8_t(v >> 24);
      }
      if constexpr (N == 8) {
        p[4] = uint8_t(v >> 32);
        p[5] = uint8_t(v >> 40);
        p[6] = uint8_t(v >> 48);
        p[7] = uint8_t(v >> 56);
      }
    }
    return *this;
  }
  // Room for n more bytes at the end, or null once growth failed.
  uint8_t* grow(size_t n) {
    if (capacity_ - size_ < n) return reserve(n);
    uint8_t* p = data() + size_;
    size_ += n;
    return p;
  }
  uint8_t* reserve(size_t n);
  void release();

  uint8_t inline_[kInlineBytes];  // bytes past size_ are never read
  uint8_t* heap_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = kInlineBytes;
  bool ok_ = true;
};

// Bytes of the value a size letter ("h", "l", "p", "I", "q", "Q") names; 0
// for any other character. The formatter and the parser share this table.
constexpr int SizeOfLetter(char c) {
  switch (c) {
    case 'h': return 2;
    case 'l':
    case 'p': return 4;
    case 'I':
    case 'q':
    case 'Q': return 8;
    default: return 0;
  }
}

// Record length that means "trust the format": the caller built the record
// for exactly this format.
constexpr size_t kArgsUnbounded = SIZE_MAX;

// args null: signature mode. argsSize bounds every read from the record; a
// slot that would reach past it ends output like a missing argument.
int FormatCore(void* dst, const char* fmt, const uint8_t* args, size_t argsSize, int maxlen, bool wide);
int FormatCore(void* dst, const char* fmt, const uint8_t* args, int maxlen, bool wide);
int FormatNarrow(char* dst, const char* fmt, const uint8_t* args, int maxlen);
int FormatWide(char16_t* dst, const char* fmt, const uint8_t* args, int maxlen);
int FormatNarrow(char* dst, const char* fmt, const ArgRecord& args, int maxlen);
int FormatWide(char16_t* dst, const char* fmt, const ArgRecord& args, int maxlen);
int FormatSignatureWide(char16_t* dst, const char* fmt, int maxlen);

}  // namespace zova
