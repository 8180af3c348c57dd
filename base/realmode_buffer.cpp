#include "base/realmode_buffer.h"

#include "base/dpmi.h"
#include "base/realmode.h"

namespace zova {

namespace {

constexpr uint32_t kMinSize = 4096;
constexpr uint16_t kFallbackParagraphs = kMinSize / 16;

TransferBufferInfo g_buffer;
int g_users = 0;

bool Inside(uint32_t offset, size_t n) {
  return g_buffer.selector != 0 && offset <= g_buffer.size && n <= g_buffer.size - offset;
}

}  // namespace

const TransferBufferInfo& TransferBuffer() { return g_buffer; }

void TransferBufferSetup(uint16_t flatSelector, uint32_t extenderLinear, uint32_t extenderSize) {
  g_buffer = {};
  g_users = 0;
  if (flatSelector != 0 && extenderSize >= kMinSize) {
    g_buffer = {uint16_t(extenderLinear / 16), uint16_t(extenderLinear % 16), flatSelector, extenderLinear,
                extenderSize};
    return;
  }
  const uint32_t block = DosMemAlloc(kFallbackParagraphs);
  if (block == 0) return;
  const uint16_t segment = uint16_t(block);
  g_buffer = {segment, 0, flatSelector, uint32_t(segment) * 16, kMinSize};
}

bool TransferBufferAcquire() {
  if (g_users != 0) return false;
  g_users = 1;
  return true;
}

bool TransferBufferRelease() {
  // A release without an acquire must not leave the buffer taken for good.
  if (g_users > 0) --g_users;
  return true;
}

bool TransferBufWrite(uint32_t offset, const void* src, size_t n) {
  return Inside(offset, n) &&
         FarMemMove(DataSelector(), reinterpret_cast<uintptr_t>(src), g_buffer.selector, g_buffer.linear + offset, n);
}

bool TransferBufRead(uint32_t offset, void* dst, size_t n) {
  return Inside(offset, n) &&
         FarMemMove(g_buffer.selector, g_buffer.linear + offset, DataSelector(), reinterpret_cast<uintptr_t>(dst), n);
}

}  // namespace zova
