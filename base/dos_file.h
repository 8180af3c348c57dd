#pragma once
// Handle-based file operations: close, read and write through the transfer
// buffer, seek, size, truncation and the long-name handle information.
#include <cstdint>

#include "host/file_commit.h"

namespace zova {

constexpr uint8_t kDosSeekStart = 0;
constexpr uint8_t kDosSeekCurrent = 1;
constexpr uint8_t kDosSeekEnd = 2;

bool DosCloseHandle(uint16_t handle);

// Reads in transfer-buffer chunks until count bytes came or a chunk came
// short (end of file). A failed call reports no bytes, even when earlier
// chunks were copied.
bool DosReadHandle(uint16_t handle, void* buffer, uint32_t count, uint32_t* bytesRead);
// One read straight into the buffer, as the DOS extender passes on a read
// from protected mode: no copy through the transfer buffer. Short at the end
// of the file.
bool DosReadHandleDirect(uint16_t handle, void* buffer, uint32_t count, uint32_t* bytesRead);
// Writes in chunks and stops at a short write; true with the bytes written,
// which the caller compares with count. A count of 0 writes nothing.
bool DosWriteHandle(uint16_t handle, const void* buffer, uint32_t count, uint32_t* bytesWritten);

// One write straight from the buffer, as the DOS extender passes on a write
// from protected mode. A count of 0 ends the file at the position.
bool DosWriteHandleDirect(uint16_t handle, const void* buffer, uint32_t count, uint32_t* bytesWritten);
// The file's data reaches the disk (int 21h 68h).
bool DosCommitHandle(uint16_t handle);
// The same on another thread while the program goes on (host/file_commit.h):
// what was written through the handle before the call reaches the disk.
// False with DosLastError set when the commit could not be started.
bool DosStartCommitHandle(uint16_t handle, BackgroundCommit& out);

// The new position (unsigned 32-bit), or -1.
int64_t DosSeekHandle(uint16_t handle, uint32_t offset, uint8_t whence);
// -1 without calling DOS when the offset does not fit 32 bits (signed for
// a move back, unsigned up to 4 GiB - 1).
int64_t DosSeekIfOpen(uint16_t handle, uint8_t whence, int64_t offset);
// Current position kept: the end position, or -1 when any seek fails.
int64_t DosFileSizeBySeek(uint16_t handle);
// The larger of the handle information's size and the size by seeking; -1
// when neither can be had.
int64_t DosFileSizeHandle(uint16_t handle);

// A write of 0 bytes: the file ends at the current position.
bool DosTruncateAtPosition(uint16_t handle);
bool DosSetEndOfFile(uint16_t handle);
// Sets the size and keeps the position.
bool DosSetFileSize(uint16_t handle, int64_t size);

// The 52-byte record of int 21h 71A6h.
constexpr uint32_t kHandleInfoBytes = 52;
struct HandleInfo {
  uint32_t attributes = 0;
  uint64_t creationTime = 0;  // FILETIME
  uint64_t accessTime = 0;
  uint64_t writeTime = 0;
  uint32_t volumeSerial = 0;
  uint32_t sizeHigh = 0;
  uint32_t sizeLow = 0;
  uint32_t linkCount = 0;
  uint32_t fileIndexHigh = 0;
  uint32_t fileIndexLow = 0;

  uint64_t size() const { return uint64_t(sizeHigh) << 32 | sizeLow; }
};
HandleInfo ParseHandleInfo(const uint8_t* record);
bool DosHandleInfo(uint16_t handle, HandleInfo* info);

}  // namespace zova
