#include "base/dos_write_buffer.h"

#include <cstddef>

#include "base/dos_file.h"

namespace zova {
namespace {

// Past this the bytes go to DOS before more are taken: the memory stays
// small for a long log, and DOS still gets large writes.
constexpr size_t kFlushBytes = 0x10000;

// One chain a thread: texts are made in memory on several threads at once.
DosWriteBuffer*& Active() {
  static thread_local DosWriteBuffer* active = nullptr;
  return active;
}

}  // namespace

DosWriteBuffer::DosWriteBuffer(uint16_t handle, DosBufferTarget target)
    : handle_(handle), target_(target), outer_(Active()) {
  pending_.reserve(kFlushBytes);
  Active() = this;
}

DosWriteBuffer::~DosWriteBuffer() {
  Flush();
  Active() = outer_;
}

DosWriteBuffer* DosWriteBuffer::For(uint16_t handle) {
  DosWriteBuffer* b = Active();
  while (b && b->handle_ != handle) b = b->outer_;
  return b;
}

bool DosWriteBuffer::Append(const void* bytes, uint32_t count) {
  if (failed_) return false;
  const uint8_t* p = static_cast<const uint8_t*>(bytes);
  pending_.insert(pending_.end(), p, p + count);
  return pending_.size() < kFlushBytes || Flush();
}

std::vector<uint8_t> DosWriteBuffer::Take() {
  std::vector<uint8_t> taken;
  taken.swap(pending_);
  return taken;
}

bool DosWriteBuffer::Flush() {
  if (failed_ || pending_.empty() || target_ == DosBufferTarget::kMemory) return !failed_;
  // Out of the way first, so the write below goes to DOS and not back here.
  DosWriteBuffer* const active = Active();
  Active() = nullptr;
  uint32_t written = 0;
  const uint32_t count = uint32_t(pending_.size());
  failed_ = !DosWriteHandle(handle_, pending_.data(), count, &written) || written != count;
  Active() = active;
  pending_.clear();
  return !failed_;
}

}  // namespace zova
