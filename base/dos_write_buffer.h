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
// own handle; the innermost one of a handle takes its writes.
#include <cstdint>
#include <vector>

namespace zova {

class DosWriteBuffer {
 public:
  explicit DosWriteBuffer(uint16_t handle);
  // Flushes what is left; a caller that needs to know calls Flush first.
  ~DosWriteBuffer();
  DosWriteBuffer(const DosWriteBuffer&) = delete;
  DosWriteBuffer& operator=(const DosWriteBuffer&) = delete;

  // True when every byte taken so far reached DOS.
  bool Flush();

  // The active buffer of the handle, or nullptr (for base/dos_file.cpp).
  static DosWriteBuffer* For(uint16_t handle);
  // Takes the bytes; false after a failed flush.
  bool Append(const void* bytes, uint32_t count);

 private:
  uint16_t handle_;
  bool failed_ = false;
  std::vector<uint8_t> pending_;
  DosWriteBuffer* outer_;
};

}  // namespace zova
