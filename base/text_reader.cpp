#include "base/text_reader.h"

#include <algorithm>
#include <cstring>

#include "base/dos_file.h"
#include "base/dos_line.h"
#include "base/mem.h"

namespace zova {
namespace {

const TextReaderProgressHooks* g_progressHooks = nullptr;

constexpr uint32_t kProgressEveryLines = 256;
constexpr int kPercentWhole = 100;
constexpr uint32_t kReadAllMinCapacity = 512;
constexpr uint32_t kReadAllGrowth = 512;
constexpr size_t kCrLfBytes = 2;
constexpr int kFormattedLineReserve = 3;  // CR, LF and the NUL

bool IsLineBreak(char c) { return c == '\r' || c == '\n'; }

bool StartsWith(const char* text, const char* prefix) { return std::strncmp(text, prefix, std::strlen(prefix)) == 0; }

int Percent64(int64_t part, int64_t whole) {
  if (whole <= 0) return kPercentWhole;
  return int(std::clamp<int64_t>(part, 0, whole) * kPercentWhole / whole);
}

bool MemoryReadLine(TextReader* reader, char* line) {
  line[0] = 0;
  const uint64_t total = uint64_t(reader->totalSize);
  if (reader->index >= total) return false;
  const char* text = reader->data;
  uint64_t end = reader->index;
  while (end < total && !IsLineBreak(text[end])) ++end;
  const size_t n = size_t(std::min<uint64_t>(end - reader->index, reader->lineLimit));
  std::memcpy(line, text + reader->index, n);
  line[n] = 0;
  while (end < total && IsLineBreak(text[end])) ++end;
  reader->index = uint32_t(end);
  return true;
}

bool ReadOneLine(TextReader* reader, char* line) {
  if (!reader->data) {
    line[0] = 0;
    return false;
  }
  if (reader->fromFile)
    return DosReadLineRaw(reader->handle, line, reader->lineLimit, &reader->unconsumed, reader->data);
  return MemoryReadLine(reader, line);
}

// The buffered file bytes not yet consumed. The end-of-file marker the line
// reader puts behind the data is not a file byte.
uint32_t UnconsumedFileBytes(const TextReader* reader) {
  const uint32_t count = reader->unconsumed;
  const char* at = reader->data + reader->bufferSize - count;
  const void* marker = std::memchr(at, kDosEndOfText, count);
  return marker ? uint32_t(static_cast<const char*>(marker) - at) : count;
}

// Appends n bytes to the text, growing it as needed; false when memory ran out.
bool AppendText(char*& text, uint32_t& length, uint32_t& capacity, const char* bytes, size_t n) {
  const uint64_t need = uint64_t(length) + n + kCrLfBytes + 1;
  if (need > capacity) {
    const uint64_t grown = (need + kReadAllGrowth) * 2;
    if (grown > UINT32_MAX) return false;
    void* block = text;
    if (!MemRealloc(block, size_t(grown))) return false;
    text = static_cast<char*>(block);
    capacity = uint32_t(grown);
  }
  std::memcpy(text + length, bytes, n);
  length += uint32_t(n);
  text[length] = 0;
  return true;
}

}  // namespace

void SetTextReaderProgressHooks(const TextReaderProgressHooks* hooks) { g_progressHooks = hooks; }

bool TextReaderInit(TextReader* reader, bool fromFile, uint16_t handle, TextArg progressText, char delimiter,
                    uint32_t lineLimit, int64_t size, char* data) {
  *reader = {};
  reader->fromFile = fromFile;
  reader->handle = handle;
  reader->delimiter = delimiter;
  reader->progressText = progressText;
  reader->formatCheck = fromFile;
  if (!fromFile && size < 0) size = data ? int64_t(std::strlen(data)) : 0;
  size = std::clamp<int64_t>(size, 0, UINT32_MAX - 1);
  reader->bufferSize = uint32_t(size);
  reader->lineLimit = fromFile ? reader->bufferSize : lineLimit;
  if (!fromFile) reader->totalSize = size;
  if (!data) {
    data = static_cast<char*>(MemAllocZero(size_t(size) + 1));
    reader->spareLine = static_cast<char*>(MemAllocZero(size_t(size) + 1));
    if (!data || !reader->spareLine) {
      MemFreeAndNil(data);
      MemFreeAndNil(reader->spareLine);
      return false;
    }
  }
  reader->data = data;
  if (progressText && g_progressHooks) {
    reader->progress = g_progressHooks->open();
    if (fromFile && reader->progress) reader->totalSize = std::max<int64_t>(DosFileSizeHandle(handle), 0);
  }
  return true;
}

bool TextReaderOpenBuf(TextReader* reader, uint16_t handle, char* buffer, TextArg progressText, char delimiter,
                       uint32_t bufferSize) {
  return TextReaderInit(reader, true, handle, progressText, delimiter, 0, bufferSize, buffer);
}

void TextReaderClose(TextReader* reader) {
  if (reader->spareLine) {
    MemFreeAndNil(reader->data);
    MemFreeAndNil(reader->spareLine);
  }
  if (reader->progress && g_progressHooks) g_progressHooks->close(reader->progress);
  reader->progress = nullptr;
  if (reader->fromFile && reader->handle != 0) {
    DosCloseHandle(reader->handle);
    reader->handle = 0;
  }
}

int64_t TextReaderPosition(const TextReader* reader) {
  if (!reader->fromFile) return reader->index;
  const int64_t position = DosSeekIfOpen(reader->handle, kDosSeekCurrent, 0);
  if (position < 0) return -1;
  return std::max<int64_t>(position - (reader->data ? UnconsumedFileBytes(reader) : 0), 0);
}

void TextReaderProgress(TextReader* reader) {
  if (!reader->progress || reader->totalSize == 0 || !g_progressHooks) return;
  const int64_t position = TextReaderPosition(reader);
  if (position < 0) return;
  g_progressHooks->show(reader->progress, reader->progressText, Percent64(position, reader->totalSize));
}

bool TextReaderReadLineEx(TextReader* reader, char* line, bool raw) {
  uint32_t emptyLines = 0;
  for (;;) {
    if (!ReadOneLine(reader, line)) return false;
    if (line[0] != 0 || ++emptyLines >= reader->lineLimit) break;
  }
  if (!raw && reader->delimiter != 0 && line[0] == reader->delimiter) return false;
  if (++reader->linesRead % kProgressEveryLines == 0) TextReaderProgress(reader);
  return true;
}

bool TextReaderReadLine(TextReader* reader, char* line) { return TextReaderReadLineEx(reader, line, false); }

void TextReaderRewind(TextReader* reader, char* line) {
  if (reader->fromFile) {
    DosSeekIfOpen(reader->handle, kDosSeekStart, 0);
    reader->unconsumed = 0;
  } else {
    reader->index = 0;
  }
  line[0] = 0;
}

bool TextReaderFindSection(TextReader* reader, const char* header, char* line) {
  if (StartsWith(line, header)) return true;
  TextReaderRewind(reader, line);
  if (!TextReaderReadLineEx(reader, line, true)) return false;
  if (reader->formatCheck) {
    const char first = line[0];
    const bool sectionLike =
        (reader->delimiter != 0 && first == reader->delimiter) || first == header[0] || first == ';' || first == '#';
    if (!sectionLike) return false;
  }
  do {
    if (StartsWith(line, header)) return true;
  } while (TextReaderReadLineEx(reader, line, true));
  return false;
}

bool TextReaderFindLine(TextReader* reader, char* line) {
  while (TextReaderReadLineEx(reader, line, true)) {
    if (line[0] == reader->delimiter) return true;
  }
  return false;
}

char* TextReaderReadAll(TextReader* reader, char* line, uint32_t* size) {
  *size = 0;
  uint32_t capacity = line[0] ? uint32_t(std::strlen(line)) + 1 : kReadAllMinCapacity;
  char* text = static_cast<char*>(MemAlloc(capacity));
  if (!text) return nullptr;
  text[0] = 0;
  uint32_t length = 0;
  while (TextReaderReadLine(reader, line)) {
    size_t n = std::strlen(line);
    if (n == 0) continue;
    const bool joined = line[n - 1] == '\\';
    if (joined) --n;
    if (!AppendText(text, length, capacity, line, n) || (!joined && !AppendText(text, length, capacity, "\r\n", 2))) {
      MemFreeAndNil(text);
      return nullptr;
    }
  }
  *size = length + 1;
  return text;
}

bool DosWriteFormattedLine(uint16_t handle, const char* format, const ArgRecord& args, int maximum, char* buffer) {
  if (maximum <= kFormattedLineReserve) return false;
  const int n = FormatNarrow(buffer, format, args, maximum - kFormattedLineReserve);
  buffer[n] = '\r';
  buffer[n + 1] = '\n';
  buffer[n + 2] = 0;
  uint32_t written = 0;
  const uint32_t total = uint32_t(n) + kCrLfBytes;
  return DosWriteHandle(handle, buffer, total, &written) && written == total;
}

}  // namespace zova
