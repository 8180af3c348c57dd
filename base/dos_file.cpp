/*
 * Works on an open DOS handle through int 21h calls, with the function number in AH or AX and the
 * handle in BX. Data moves either in chunks through a DosTransfer buffer or in one call on the
 * caller's own memory through the DOS extender. A handle may have a DosWriteBuffer that holds back
 * written bytes, so operations other than DosWriteHandle flush it before they call DOS. Otherwise
 * DOS would act on contents and a position that lag behind what the program wrote.
 */
#include "base/dos_file.h"

#include <algorithm>

#include "base/dos_call.h"
#include "base/dos_write_buffer.h"
#include "base/dpmi.h"
#include "base/endian.h"
#include "host/file_commit.h"

namespace zova {
namespace {

constexpr uint8_t kClose = 0x3E;
constexpr uint8_t kRead = 0x3F;
constexpr uint8_t kWrite = 0x40;
constexpr uint8_t kSeek = 0x42;
constexpr uint8_t kCommit = 0x68;
constexpr uint16_t kHandleInformation = 0x71A6;
// CX carries the byte count of one call.
constexpr uint32_t kMaxChunk = 0xFFFF;

// With a 16384-byte buffer and 40000 bytes to go, the chunks are 16384, 16384 and 7232. The cap
// matters because TransferCall narrows the count to 16 bits: 0x10000 would become 0, and a write
// of 0 bytes cuts the file off.
uint32_t ChunkSize(const DosTransfer& buffer, uint32_t remaining) {
  return std::min({remaining, buffer.size(), kMaxChunk});
}

// One read or write call of n bytes at the start of the buffer; the count
// DOS reports, or -1.
int64_t TransferCall(const DosTransfer& buffer, uint8_t function, uint16_t handle, uint32_t n) {
  RealModeRegs r{};
  r.setAh(function);
  r.setBx(handle);
  r.setCx(uint16_t(n));
  buffer.pointDsDx(r, 0);
  if (!DosCall(r)) return -1;
  // AX is widened to 64 bits, so a full count of 0xFFFF stays apart from -1.
  return r.ax();
}

// Bytes still held for the handle go to DOS before anything else is done
// with it.
bool FlushBuffered(uint16_t handle) {
  DosWriteBuffer* b = DosWriteBuffer::For(handle);
  return !b || b->Flush();
}

}  // namespace

bool DosCloseHandle(uint16_t handle) {
  // The result is kept rather than returned at once, so the handle is closed even when the flush
  // fails; the failure still reaches the caller.
  const bool flushed = FlushBuffered(handle);
  RealModeRegs r{};
  r.setAh(kClose);
  r.setBx(handle);
  return DosCall(r) && flushed;
}

bool DosReadHandle(uint16_t handle, void* buffer, uint32_t count, uint32_t* bytesRead) {
  *bytesRead = 0;
  if (!FlushBuffered(handle)) return false;
  DosTransfer transfer;
  if (!transfer.held()) return false;
  uint8_t* dst = static_cast<uint8_t*>(buffer);
  uint32_t total = 0;
  while (total < count) {
    const uint32_t chunk = ChunkSize(transfer, count - total);
    const int64_t got = TransferCall(transfer, kRead, handle, chunk);
    // A count above the chunk is refused before the copy, which could otherwise run past the
    // caller's buffer.
    if (got < 0 || got > chunk || !transfer.read(0, dst + total, size_t(got))) return false;
    total += uint32_t(got);
    // A 20000-byte file read with a 16384-byte buffer gives 16384, then 3616, and the short chunk
    // ends the loop. A file that ends exactly on a chunk border ends it with a count of 0.
    if (got < chunk) break;
  }
  *bytesRead = total;
  return true;
}

namespace {

// Function 3Fh or 40h straight on the caller's buffer, without the
// conventional-memory bounce.
bool DirectTransfer(uint8_t function, uint16_t handle, uintptr_t buffer, uint32_t count, uint32_t* done) {
  DpmiRegs r;
  r.eax = uint32_t(function) << 8;
  r.ebx = handle;
  r.ecx = count;
  // EDX is an offset within this selector, so both together address the caller's buffer.
  r.ds = DataSelector();
  r.edx = buffer;
  DosExtenderInt21(r);
  *done = r.carry ? 0 : uint32_t(r.eax);
  // This path does not go through DosCall, so the error is recorded here, and cleared on success.
  DosLastError = r.carry ? r.ax() : 0;
  return !r.carry;
}

}  // namespace

bool DosReadHandleDirect(uint16_t handle, void* buffer, uint32_t count, uint32_t* bytesRead) {
  *bytesRead = 0;
  if (!FlushBuffered(handle)) return false;
  return DirectTransfer(kRead, handle, reinterpret_cast<uintptr_t>(buffer), count, bytesRead);
}

bool DosWriteHandleDirect(uint16_t handle, const void* buffer, uint32_t count, uint32_t* bytesWritten) {
  *bytesWritten = 0;
  // Held bytes were written earlier and must land first, or the two writes would change places in
  // the file.
  if (!FlushBuffered(handle)) return false;
  return DirectTransfer(kWrite, handle, reinterpret_cast<uintptr_t>(buffer), count, bytesWritten);
}

bool DosCommitHandle(uint16_t handle) {
  if (!FlushBuffered(handle)) return false;
  RealModeRegs r{};
  r.setAh(kCommit);
  r.setBx(handle);
  return DosCall(r);
}

bool DosStartCommitHandle(uint16_t handle, BackgroundCommit& out) {
  // Flushing here, before the commit starts, makes the held bytes part of what it covers.
  if (!FlushBuffered(handle)) return false;
  DosLastError = HostStartCommit(handle, out);
  return DosLastError == 0;
}

bool DosWriteHandle(uint16_t handle, const void* buffer, uint32_t count, uint32_t* bytesWritten) {
  *bytesWritten = 0;
  if (DosWriteBuffer* b = DosWriteBuffer::For(handle)) {
    // The whole count is reported once the buffer accepts it, so a disk error may only show at a
    // later flush.
    if (!b->Append(buffer, count)) return false;
    *bytesWritten = count;
    return true;
  }
  DosTransfer transfer;
  if (!transfer.held()) return false;
  const uint8_t* src = static_cast<const uint8_t*>(buffer);
  uint32_t total = 0;
  while (total < count) {
    const uint32_t chunk = ChunkSize(transfer, count - total);
    if (!transfer.write(0, src + total, chunk)) return false;
    const int64_t put = TransferCall(transfer, kWrite, handle, chunk);
    if (put < 0) return false;
    // The clamp keeps total from passing count, which would make the next count - total wrap
    // around.
    total += uint32_t(std::min<int64_t>(put, chunk));
    if (put < chunk) break;
  }
  *bytesWritten = total;
  return true;
}

int64_t DosSeekHandle(uint16_t handle, uint32_t offset, uint8_t whence) {
  if (!FlushBuffered(handle)) return -1;
  RealModeRegs r{};
  r.setAh(kSeek);
  r.setAl(whence);
  r.setBx(handle);
  // The offset travels in CX:DX and the new position returns in DX:AX: 70000 is 0x11170, so CX is
  // 1 and DX 0x1170.
  r.setCx(uint16_t(offset >> 16));
  r.setDx(uint16_t(offset));
  if (!DosCall(r)) return -1;
  return int64_t(uint32_t(r.dx()) << 16 | r.ax());
}

int64_t DosSeekIfOpen(uint16_t handle, uint8_t whence, int64_t offset) {
  if (offset < INT32_MIN || offset > int64_t(UINT32_MAX)) return -1;
  // A negative offset becomes its two's complement, so -10 is passed as 0xFFFFFFF6.
  return DosSeekHandle(handle, uint32_t(offset), whence);
}

int64_t DosFileSizeBySeek(uint16_t handle) {
  const int64_t here = DosSeekHandle(handle, 0, kDosSeekCurrent);
  if (here < 0) return -1;
  const int64_t end = DosSeekHandle(handle, 0, kDosSeekEnd);
  if (end < 0) return -1;
  // Finding the end moved the handle's position. If it cannot be put back the answer is -1,
  // although the end is known.
  if (DosSeekHandle(handle, uint32_t(here), kDosSeekStart) < 0) return -1;
  return end;
}

int64_t DosFileSizeHandle(uint16_t handle) {
  const int64_t bySeek = DosFileSizeBySeek(handle);
  HandleInfo info;
  // The record carries a 64-bit size, while a seek reports 32 bits. When seeking failed, its -1
  // loses to the record's size.
  if (DosHandleInfo(handle, &info)) return std::max(int64_t(info.size()), bySeek);
  return bySeek;
}

bool DosTruncateAtPosition(uint16_t handle) {
  if (!FlushBuffered(handle)) return false;
  RealModeRegs r{};
  r.setAh(kWrite);
  r.setBx(handle);
  r.setCx(0);
  return DosCall(r);
}

bool DosSetEndOfFile(uint16_t handle) { return DosTruncateAtPosition(handle); }

// A size past the end works too, as the file then grows to the position. A size beyond 32 bits
// makes the seek give -1, and the truncation is skipped.
bool DosSetFileSize(uint16_t handle, int64_t size) {
  if (size < 0) return false;
  const int64_t here = DosSeekIfOpen(handle, kDosSeekCurrent, 0);
  if (here < 0) return false;
  // The position is put back on every way out, also when the size seek
  // went wrong.
  bool ok = DosSeekIfOpen(handle, kDosSeekStart, size) == size && DosTruncateAtPosition(handle);
  if (DosSeekIfOpen(handle, kDosSeekStart, here) != here) ok = false;
  return ok;
}

// Needs kHandleInfoBytes readable bytes. The fields are little-endian and packed, and for size and
// file index the high half comes before the low one.
HandleInfo ParseHandleInfo(const uint8_t* record) {
  HandleInfo info;
  info.attributes = LoadLe32(record + 0);
  info.creationTime = LoadLe64(record + 4);
  info.accessTime = LoadLe64(record + 12);
  info.writeTime = LoadLe64(record + 20);
  info.volumeSerial = LoadLe32(record + 28);
  info.sizeHigh = LoadLe32(record + 32);
  info.sizeLow = LoadLe32(record + 36);
  info.linkCount = LoadLe32(record + 40);
  info.fileIndexHigh = LoadLe32(record + 44);
  info.fileIndexLow = LoadLe32(record + 48);
  return info;
}

bool DosHandleInfo(uint16_t handle, HandleInfo* info) {
  if (!FlushBuffered(handle)) return false;
  DosTransfer transfer;
  if (!transfer.held()) return false;
  RealModeRegs r{};
  r.setAx(kHandleInformation);
  r.setBx(handle);
  transfer.pointDsDx(r, 0);
  uint8_t record[kHandleInfoBytes];
  if (!DosCall(r) || !transfer.read(0, record, sizeof record)) return false;
  *info = ParseHandleInfo(record);
  return true;
}

}  // namespace zova
