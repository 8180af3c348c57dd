#pragma once
// Small text files the user names on the command line (fault maps, SMART
// files), read whole. Only a regular file is read: a FIFO, a terminal or a
// device named by mistake is refused at once instead of waited on.
#include <cstddef>
#include <cstdint>
#include <string>

namespace zova {

enum class TextFileResult : uint8_t {
  kRead,
  kCannotOpen,  // errno tells why
  kNotAFile,    // not a regular file, too large, or unreadable
};

TextFileResult ReadTextFile(const std::string& path, size_t maxBytes, std::string& text);

}  // namespace zova
