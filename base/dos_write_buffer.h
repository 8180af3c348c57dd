#pragma once
// Collects the writes to one open file in memory and hands them to DOS in
// few large calls. A log is written line by line, and every line that goes
// straight to DOS is a call through the transfer buffer and a write to the
// disk; buffered, a log of a few hundred lines is one call.
//
// While a buffer lives, DosWriteHandle on its handle lands in the buffer and
// reports every byte taken; the first failed flush makes it and every later
// write fail. Every other handle call of base/dos_file.h on that handle
// flushes first, so DOS sees the bytes in order. Buffers nest, each for its
// own handle; the innermost one of a handle takes its writes. Buffers and
// their writes belong to the thread that made them.
//
// A buffer that keeps its bytes in memory stands for a file not yet made:
// the text of a log is made first and written elsewhere (on another thread)
// as a whole. Nothing of it reaches DOS.
#include <cstdint>
#include <vector>

namespace zova {

// Where a buffer's bytes go.
enum class DosBufferTarget : uint8_t { kFile, kMemory };
// A handle number DOS never hands out, for text made in memory.
constexpr uint16_t kDosMemoryHandle = 0xFFFF;

class DosWriteBuffer {
 public:
  explicit DosWriteBuffer(uint16_t handle, DosBufferTarget target = DosBufferTarget::kFile);
  // Flushes what is left; a caller that needs to know calls Flush first.
  ~DosWriteBuffer();
  DosWriteBuffer(const DosWriteBuffer&) = delete;
  DosWriteBuffer& operator=(const DosWriteBuffer&) = delete;

  // True when every byte taken so far reached DOS (in memory: was kept).
  bool Flush();
  // The bytes kept in memory, handed over once.
  std::vector<uint8_t> Take();

  // The active buffer of the handle, or nullptr (for base/dos_file.cpp).
  static DosWriteBuffer* For(uint16_t handle);
  // Takes the bytes; false after a failed flush.
  bool Append(const void* bytes, uint32_t count);

 private:
  uint16_t handle_;
  DosBufferTarget target_;
  bool failed_ = false;
  std::vector<uint8_t> pending_;
  DosWriteBuffer* outer_;
};

}  // namespace zova
