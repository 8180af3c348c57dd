#pragma once
// A UTF-16 text built into a bounded output: every append stops at the
// maximum and keeps the text NUL-terminated.
#include <cstdint>

#include "base/format.h"
#include "base/msgtext.h"
#include "base/translit.h"
#include "partition/model.h"

namespace zova {

// A text being built into a bounded output.
class RowCell {
 public:
  RowCell(char16_t* out, int max) : out_(out), max_(max < 0 ? 0 : max) { out_[0] = 0; }
  int length() const { return n_; }
  int max() const { return max_; }
  void Msg(uint16_t id) { n_ += TextCopyWide(out_ + n_, id, max_ - n_); }
  void Utf8(const char* s) { n_ += Utf8ToWide(out_ + n_, s, max_ - n_); }
  void Wide(const char16_t* s, int count) {
    for (int i = 0; i < count && s[i] && n_ < max_; ++i) out_[n_++] = s[i];
    out_[n_] = 0;
  }
  void Format(const char* fmt, const ArgRecord& args) { n_ += FormatWide(out_ + n_, fmt, args, max_ - n_); }
  void Truncate(int n) {
    n_ = n < 0 ? 0 : n > n_ ? n_ : n;
    out_[n_] = 0;
  }
  void Blank() { Wide(u" ", 1); }

 private:
  char16_t* out_;
  int max_;
  int n_ = 0;
};

// The record a line shows: the row's record in the working copy, else the
// record of the index (which then becomes the row's record).
inline const PartitionRecord& PartRowRecord(const PartitionModel& m, const PartitionDisplayRow* row, int32_t& index) {
  if (row) index = row->record;
  return row ? m.work[size_t(index)] : m.records[size_t(index)];
}

}  // namespace zova
