#pragma once
// Text lines over DOS handles: a CR LF line writer and a buffered line
// reader.
#include <cstdint>

namespace zova {

// The text (length -1: up to its NUL; nothing when empty), then CR LF. The
// bytes written (length + 2), or 0 when a write failed or came short.
int DosWriteTextCrLf(uint16_t handle, const char* text, int length);
bool DosWriteLine(uint16_t handle, const char* text, int length);

// One line from the file through the caller's buffer of `size` bytes, whose
// *unconsumed bytes (0 at the start) lie at its end. A line ends at CR, LF,
// CR LF or NUL, or after `size` bytes (the rest comes as the next line);
// 1Ah and the end of the file end the text. line holds size + 1 bytes. False
// at the end of the text, with an empty line; read errors count as the end.
bool DosReadLineRaw(uint16_t handle, char* line, uint32_t size, uint32_t* unconsumed, char* buffer);

// The byte that ends a text, and that the reader puts behind the data at the
// end of the file.
constexpr char kDosEndOfText = 0x1A;

}  // namespace zova
