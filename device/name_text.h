#pragma once
// A buffer the device name writers append formatted text to, cut at its
// length in characters (the terminator included) and always terminated.
#include "base/format.h"

namespace zova {

class NameText {
 public:
  NameText(char16_t* out, int size) : out_(out), size_(size) {
    if (size_ > 0) out_[0] = 0;
  }
  int length() const { return n_; }
  int room() const { return size_ - 1 - n_; }
  // The format is always ours, never a device's text.
  void Append(const char* format, const ArgRecord& args) {
    if (room() > 0) n_ += FormatWide(out_ + n_, format, args, room());
  }
  void Append(const char* format) { Append(format, ArgRecord{}); }
  void AppendWide(const char16_t* text) {
    ArgRecord args;
    args.ptr(text);
    Append("%W", args);
  }
  // " - " between the parts present, with non-breaking spaces.
  void Separator() {
    if (n_ > 0) Append("~-\\$~");
  }
  // For writers that fill the rest themselves: they get room() + 1
  // characters at end() and report back what they wrote.
  char16_t* end() { return out_ + n_; }
  void Grow(int units) { n_ += units; }

 private:
  char16_t* out_;
  int size_;
  int n_ = 0;
};

}  // namespace zova
