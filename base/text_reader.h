#pragma once
// A line reader for section-structured texts (headers begin with "["), over
// an open DOS file through a buffer or over a text in memory. It skips empty
// lines, stops at the next section header, finds a section by its header
// and reads a section's body into one text. Also the writer of one
// formatted line.
#include <cstddef>
#include <cstdint>

#include "base/format.h"
#include "base/msgtext.h"

namespace zova {

// The progress window a reader shows while it reads, installed by the user
// interface; without it no progress is shown.
struct TextReaderProgressHooks {
  void* (*open)();
  void (*show)(void* progress, TextArg text, int percent);
  void (*close)(void* progress);
};
void SetTextReaderProgressHooks(const TextReaderProgressHooks* hooks);

// Owned by the caller; the reader owns only what it allocated. The caller's
// line buffer holds lineLimit + 1 bytes.
struct TextReader {
  bool fromFile = false;
  uint16_t handle = 0;
  int64_t totalSize = 0;      // file: its size while a progress window is open; memory: the text's length
  uint32_t lineLimit = 0;     // the most bytes a line holds
  uint32_t bufferSize = 0;    // file: the read buffer; memory: the text's length
  char* data = nullptr;       // file: the read buffer; memory: the text
  char* spareLine = nullptr;  // own buffers only: a zeroed line buffer the caller may use
  uint32_t unconsumed = 0;    // file: bytes of the buffer not yet consumed
  uint32_t index = 0;         // memory: the next unread byte
  char delimiter = 0;         // first byte of a section header, or 0
  TextArg progressText = 0;
  void* progress = nullptr;
  uint32_t linesRead = 0;
  bool formatCheck = false;  // file: the first line must look like a section file
};

// Sets every field. size -1 for a memory reader means up to the text's NUL.
// With null data the reader allocates its own buffer (size + 1 bytes) and
// the spare line block; false when that fails, and the reader then reads
// nothing. A file reader takes over the handle.
bool TextReaderInit(TextReader* reader, bool fromFile, uint16_t handle, TextArg progressText, char delimiter,
                    uint32_t lineLimit, int64_t size, char* data);
// A file reader whose lines hold up to bufferSize bytes.
bool TextReaderOpenBuf(TextReader* reader, uint16_t handle, char* buffer, TextArg progressText, char delimiter,
                       uint32_t bufferSize);
// Frees what the reader allocated, closes the progress window and, for a
// file reader, the handle.
void TextReaderClose(TextReader* reader);

// The offset of the next unread byte; -1 when the file position is lost.
int64_t TextReaderPosition(const TextReader* reader);
void TextReaderProgress(TextReader* reader);

// The next non-empty line. Unless raw, a section header ends the reading:
// false, with the header left in the line buffer.
bool TextReaderReadLineEx(TextReader* reader, char* line, bool raw);
bool TextReaderReadLine(TextReader* reader, char* line);
void TextReaderRewind(TextReader* reader, char* line);
// True with the header line in the line buffer and the reader behind it.
bool TextReaderFindSection(TextReader* reader, const char* header, char* line);
// Reads raw lines until one begins with the delimiter.
bool TextReaderFindLine(TextReader* reader, char* line);
// The rest of the current section, each line followed by CR LF; a line that
// ends with "\" is joined to the next. *size gets the length + 1. The caller
// frees the text (MemFreeAndNil); null when memory ran out.
char* TextReaderReadAll(TextReader* reader, char* line, uint32_t* size);

// The formatted line (at most maximum - 3 bytes) and CR LF, written through
// buffer (maximum bytes). True when every byte was written.
bool DosWriteFormattedLine(uint16_t handle, const char* format, const ArgRecord& args, int maximum, char* buffer);

}  // namespace zova
