/*
 * Loops over pread and pwrite, moving buffer and file offset on by what is already done, until n
 * bytes went, a call gives 0, or an error other than EINTR comes.
 */
#include "host/full_io.h"

#include <unistd.h>

#include <cerrno>

namespace zova {

// The count in got holds after a failure too, so the part that arrived can be used.
int PreadFull(int fd, uint8_t* dst, size_t n, off_t offset, size_t& got) {
  got = 0;
  while (got < n) {
    ssize_t r = pread(fd, dst + got, n - got, offset + off_t(got));
    if (r > 0) {
      got += size_t(r);
    } else if (r == 0) {
      return ENODATA;
    } else if (errno != EINTR) {
      return errno;
    }
  }
  return 0;
}

int PwriteFull(int fd, const uint8_t* src, size_t n, off_t offset, size_t& put) {
  put = 0;
  while (put < n) {
    ssize_t r = pwrite(fd, src + put, n - put, offset + off_t(put));
    if (r > 0) {
      put += size_t(r);
    } else if (r == 0) {
      return ENOSPC;
    } else if (errno != EINTR) {
      return errno;
    }
  }
  return 0;
}

}  // namespace zova
