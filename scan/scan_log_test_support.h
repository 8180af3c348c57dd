#pragma once
// Test support for the scan-log codecs: a log written into memory and read
// back line by line through a memory TextReader, as the log loader reads a
// file.
#include <cstring>
#include <string>
#include <vector>

#include "base/text_reader.h"
#include "scan/scan_log_codec.h"

namespace zova {

struct WrittenLog {
  std::string text;
  bool fail = false;  // every write fails
  ScanLogOut Out() {
    return [this](const char* bytes, uint32_t n) {
      if (fail) return false;
      text.append(bytes, n);
      return true;
    };
  }
};

class LogLines {
 public:
  static constexpr uint32_t kLineLimit = 16384;
  explicit LogLines(std::string text) : text_(std::move(text)), line_(kLineLimit + 1, '\0') {
    TextReaderInit(&reader_, false, 0, 0, '[', kLineLimit, int64_t(text_.size()), text_.data());
  }
  ~LogLines() { TextReaderClose(&reader_); }
  LogLines(const LogLines&) = delete;
  LogLines& operator=(const LogLines&) = delete;

  bool Next() { return TextReaderReadLine(&reader_, line_.data()); }
  char* Line() { return line_.data(); }
  TextReader* Reader() { return &reader_; }
  // The text after the first "=" of the current line.
  const char* Value() {
    const char* eq = std::strchr(line_.data(), '=');
    return eq ? eq + 1 : line_.data() + std::strlen(line_.data());
  }

 private:
  std::string text_;
  std::vector<char> line_;
  TextReader reader_{};
};

}  // namespace zova
