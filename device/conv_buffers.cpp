/*
 * Keeps two transfer buffers that real-mode code can address and copies between them and program
 * memory. ConvBuffersCreate compares the existing transfer buffer with a newly allocated DOS
 * block, each by its largest piece within one 64 KB region, and makes the larger piece the
 * primary. The read and write functions all go through Copy, which checks the length against the
 * buffer's size. A size of 0 marks a buffer as absent, so copies fail before a successful
 * ConvBuffersCreate and after ConvBuffersFree.
 */
#include "device/conv_buffers.h"

#include <algorithm>

#include "base/dpmi.h"
#include "base/realmode.h"
#include "base/realmode_buffer.h"

namespace zova {
namespace {

constexpr uint32_t kParagraph = 16;
constexpr uint32_t kParagraphsPer64K = 0x1000;
// A real-mode address reaches 64 KB from its segment.
constexpr uint32_t kMaxPartBytes = 0x10000;
constexpr uint32_t kMinTransferBuffer = 512;
constexpr uint32_t kFirstRequest = 128 * 1024;
constexpr uint32_t kMinRequest = 64;
constexpr uint32_t kSmallBuffer = 2048;

uint32_t RealAddress(uint32_t segment, uint32_t offset) { return segment << 16 | offset; }

ConvBuffer BufferFromPart(const ConvBufferPart& part) {
  const uint16_t segment = uint16_t(part.realAddress >> 16);
  const uint32_t offset = part.realAddress & 0xFFFF;
  return {segment, offset, uint32_t(segment) * kParagraph + offset, part.length};
}

// Asks for 128 KB, shrinking by a quarter after each refusal. A block no
// larger than the transfer buffer's part is of no use as the primary, so
// only a token block is asked for then.
uint32_t AllocateBlock(uint32_t transferPart, uint32_t* requested) {
  // A refused 131072 is followed by 98304, then 73728. A request no larger than transferPart drops
  // to 64, and a refusal of that ends the loop because 48 is below kMinRequest. With transferPart
  // under 2048, the search gives up once the request falls below 2048.
  for (uint32_t request = kFirstRequest; request >= kMinRequest; request = request / 4 * 3) {
    if (request <= transferPart) request = kMinRequest;
    if (request < kSmallBuffer && transferPart < kSmallBuffer) return 0;
    const uint32_t block = DosMemAlloc(uint16_t((request + kParagraph - 1) / kParagraph));
    if (block != 0) {
      *requested = request;
      return block;
    }
  }
  return 0;
}

bool Copy(const ConvBuffer& buffer, bool toBuffer, void* program, size_t n,
          MoveReader reader = MoveReader::kOtherThreads) {
  // An empty buffer refuses even a copy of 0 bytes.
  if (n > buffer.size || buffer.size == 0) return false;
  const uintptr_t local = reinterpret_cast<uintptr_t>(program);
  return toBuffer ? FarMemMove(DataSelector(), local, FlatSelector(), buffer.linear, n)
                  : FarMemMove(FlatSelector(), buffer.linear, DataSelector(), local, n, reader);
}

}  // namespace

ConventionalBuffers& ConvBuffers() {
  static ConventionalBuffers buffers;
  return buffers;
}

ConvBufferPart ConvBufferLargestPart(uint16_t segment, uint32_t offset, uint32_t size) {
  const uint32_t start = segment + offset / kParagraph;
  const uint32_t boundary = (start / kParagraphsPer64K + 1) * kParagraphsPer64K;
  // Bytes from the start to the next 64 KB boundary. For segment 0x1F00, offset 0 and 128 KB this
  // is 0x1000, so the longer part behind the boundary wins, capped to 0x10000 bytes at 2000:0000.
  const uint32_t before = (boundary - start) * kParagraph - offset % kParagraph;
  if (size > before && size - before >= before)
    return {std::min(size - before, kMaxPartBytes), RealAddress(boundary, 0)};
  return {std::min(before, size), RealAddress(start, offset % kParagraph)};
}

void ConvBuffersCreate() {
  ConvBuffersFree();  // a second call must not leak the first block
  ConventionalBuffers& buffers = ConvBuffers();
  const TransferBufferInfo& transfer = TransferBuffer();
  if (transfer.size < kMinTransferBuffer) return;
  const ConvBufferPart transferPart = ConvBufferLargestPart(transfer.segment, transfer.offset, transfer.size);

  uint32_t requested = 0;
  const uint32_t block = AllocateBlock(transferPart.length, &requested);
  // The low word of the result is the real-mode segment; the high word is the selector, which is
  // kept because freeing the block needs it.
  const uint16_t blockSegment = uint16_t(block);
  buffers.blockSelector = uint16_t(block >> 16);
  const ConvBufferPart blockPart = block ? ConvBufferLargestPart(blockSegment, 0, requested) : ConvBufferPart{};

  if (blockPart.length > transferPart.length) {
    buffers.primary = BufferFromPart(blockPart);
    buffers.secondary = {transfer.segment, transfer.offset, transfer.linear, transfer.size};
    return;
  }
  buffers.primary = BufferFromPart(transferPart);
  buffers.secondary = block ? ConvBuffer{blockSegment, 0, uint32_t(blockSegment) * kParagraph, requested} : ConvBuffer{};
  // The buffers are usable only as a pair: without a block the primary is switched off too.
  if (!block) buffers.primary.size = 0;
}

void ConvBuffersFree() {
  ConventionalBuffers& buffers = ConvBuffers();
  if (buffers.blockSelector != 0) DosMemFree(buffers.blockSelector);
  buffers.blockSelector = 0;
  buffers.primary.size = 0;
  buffers.secondary.size = 0;
}

bool PrimaryBufferWrite(const void* src, size_t n) {
  return Copy(ConvBuffers().primary, true, const_cast<void*>(src), n);
}
bool PrimaryBufferRead(void* dst, size_t n, MoveReader reader) {
  return Copy(ConvBuffers().primary, false, dst, n, reader);
}
bool SecondaryBufferWrite(const void* src, size_t n) {
  return Copy(ConvBuffers().secondary, true, const_cast<void*>(src), n);
}
bool SecondaryBufferRead(void* dst, size_t n) { return Copy(ConvBuffers().secondary, false, dst, n); }

}  // namespace zova
