#pragma once
// Positioned reads and writes of a whole range, going on after a signal
// and after a short transfer.
#include <sys/types.h>

#include <cstddef>
#include <cstdint>

namespace zova {

// 0 when all n bytes were read, else the errno (ENODATA at the end of the
// file); `got` says how many bytes arrived.
int PreadFull(int fd, uint8_t* dst, size_t n, off_t offset, size_t& got);
// 0 when all n bytes were written, else the errno (ENOSPC when nothing more
// went); `put` says how many bytes went.
int PwriteFull(int fd, const uint8_t* src, size_t n, off_t offset, size_t& put);

}  // namespace zova
