/*
 * Reads a regular file whole into a string, taking the length from fstat on the open descriptor
 * and failing if fewer bytes arrive.
 */
#include "host/text_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace zova {

namespace {

bool ReadAll(int fd, char* dst, size_t n) {
  size_t done = 0;
  while (done < n) {
    ssize_t got = pread(fd, dst + done, n - done, off_t(done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    done += size_t(got);
  }
  return true;
}

}  // namespace

TextFileResult ReadTextFile(const std::string& path, size_t maxBytes, std::string& text) {
  text.clear();
  // O_NONBLOCK lets the open of a FIFO without a writer return at once, so that the S_ISREG test
  // can refuse it.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return TextFileResult::kCannotOpen;
  struct stat st {};
  bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && uint64_t(st.st_size) <= maxBytes;
  if (ok) {
    text.resize(size_t(st.st_size));
    ok = ReadAll(fd, text.data(), text.size());
  }
  close(fd);
  return ok ? TextFileResult::kRead : TextFileResult::kNotAFile;
}

}  // namespace zova
