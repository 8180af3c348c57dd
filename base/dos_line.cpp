#include "base/dos_line.h"

#include <cstring>

#include "base/dos_file.h"

namespace zova {
namespace {

constexpr char kCrLf[] = "\r\n";
constexpr uint32_t kCrLfBytes = 2;
constexpr uint32_t kJoinedLineBytes = 1024;

// Moves the unconsumed bytes to the front and fills the rest from the file.
// When the file ends, 1Ah follows the data and the whole buffer counts as
// unconsumed, so the marker is met and never passed.
void Refill(uint16_t handle, uint32_t size, uint32_t* unconsumed, char* buffer) {
  uint32_t count = *unconsumed;
  std::memmove(buffer, buffer + size - count, count);
  uint32_t got = 0;
  if (!DosReadHandle(handle, buffer + count, size - count, &got)) got = 0;
  count += got;
  if (count < size) {
    buffer[count] = kDosEndOfText;
    count = size;
  }
  *unconsumed = count;
}

}  // namespace

int DosWriteTextCrLf(uint16_t handle, const char* text, int length) {
  const uint32_t n = length < 0 ? uint32_t(std::strlen(text)) : uint32_t(length);
  uint32_t written = 0;
  // A short line goes out with its CR LF in one write: logs are written
  // line by line, and every write is a call into DOS.
  if (n + kCrLfBytes <= kJoinedLineBytes) {
    char line[kJoinedLineBytes];
    std::memcpy(line, text, n);
    std::memcpy(line + n, kCrLf, kCrLfBytes);
    if (!DosWriteHandle(handle, line, n + kCrLfBytes, &written) || written != n + kCrLfBytes) return 0;
    return int(n + kCrLfBytes);
  }
  if (n > 0 && (!DosWriteHandle(handle, text, n, &written) || written != n)) return 0;
  if (!DosWriteHandle(handle, kCrLf, kCrLfBytes, &written) || written != kCrLfBytes) return 0;
  return int(n + kCrLfBytes);
}

bool DosWriteLine(uint16_t handle, const char* text, int length) { return DosWriteTextCrLf(handle, text, length) != 0; }

bool DosReadLineRaw(uint16_t handle, char* line, uint32_t size, uint32_t* unconsumed, char* buffer) {
  line[0] = 0;
  if (size == 0) return false;
  if (*unconsumed == 0) Refill(handle, size, unconsumed, buffer);
  auto peek = [&] { return buffer[size - *unconsumed]; };
  auto consume = [&] {
    if (--*unconsumed == 0) Refill(handle, size, unconsumed, buffer);
  };
  uint32_t n = 0;
  for (;;) {
    const char c = peek();
    if (c == kDosEndOfText) {
      if (n == 0) return false;
      break;
    }
    if (c == '\r' || c == '\n' || c == 0) {
      consume();
      if (c == '\r' && peek() == '\n') consume();
      break;
    }
    if (n == size) break;
    line[n++] = c;
    consume();
  }
  line[n] = 0;
  return true;
}

}  // namespace zova
