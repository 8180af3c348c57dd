/*
 * Cuts template text into lines of at most kTemplateLineBytes characters, from a memory buffer
 * here and from a file handle through DosReadLineRaw.
 */
#include "base/dos_line.h"
#include "editor/template_compile.h"

namespace zova {

bool TemplateTextSource::ReadLine(char* line) {
  line[0] = 0;
  if (ended_ || at_ >= size_) return false;
  int n = 0;
  while (at_ < size_) {
    const uint8_t c = data_[at_];
    if (c == uint8_t(kDosEndOfText)) {
      ended_ = true;
      break;
    }
    // The rest of an overlong line stays unread and becomes the next line.
    if (n == kTemplateLineBytes) break;
    ++at_;
    if (c == '\r') {
      if (at_ < size_ && data_[at_] == '\n') ++at_;
      break;
    }
    if (c == '\n' || c == 0) break;
    line[n++] = char(c);
  }
  line[n] = 0;
  return n > 0 || !ended_;
}

bool TemplateFileSource::ReadLine(char* line) {
  return DosReadLineRaw(handle_, line, kTemplateLineBytes, &unconsumed_, buffer_);
}

}  // namespace zova
