/*
 * Formats the lines of a copy log and parses them back. The writers pack their values into an
 * ArgRecord in the order of the format string and return the length. The parsers step a LineCursor
 * over the text, each step taking up where the last one stopped, and touch the caller's result
 * only when the whole parse succeeds.
 */
#include "copy/copy_log_line.h"

#include <cstring>

#include "base/format.h"

namespace zova {
namespace {

char Mark(bool reverse) { return reverse ? kMarkReverse : kMarkForward; }

// The reader's view of a line: blanks are spaces and tabs, and a blank in a
// pattern matches any run of them, also none.
class LineCursor {
 public:
  explicit LineCursor(std::string_view text) : text_(text) {}

  void SkipBlanks() {
    while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t')) ++at_;
  }
  // A zero byte ends the text just as its real end does.
  bool Char(char* out) {
    if (at_ >= text_.size() || text_[at_] == 0) return false;
    *out = text_[at_++];
    return true;
  }
  bool Literal(char c) {
    if (at_ >= text_.size() || text_[at_] != c) return false;
    ++at_;
    return true;
  }
  // A decimal number, or a hexadecimal one after "0x"; an optional minus.
  bool Number(int64_t* out) {
    const bool negative = Literal('-');
    uint64_t value = 0;
    int digits = 0;
    // The prefix is taken before any digit is seen, so "0x" alone fails below for want of digits.
    const bool hex = at_ + 1 < text_.size() && text_[at_] == '0' && (text_[at_ + 1] == 'x' || text_[at_ + 1] == 'X');
    if (hex) at_ += 2;
    const uint64_t base = hex ? 16 : 10;
    // The negative side reaches one further, so that INT64_MIN can be read.
    const uint64_t limit = negative ? uint64_t(INT64_MAX) + 1 : uint64_t(INT64_MAX);
    for (; at_ < text_.size(); ++at_, ++digits) {
      const int d = DigitValue(text_[at_], hex);
      // The first other character ends the number and stays for the next step, which is how "5:3"
      // parses without blanks.
      if (d < 0) break;
      // Tested before multiplying, so value never wraps. In decimal, after 922337203685477580 a 7
      // still fits and an 8 is refused.
      if (value > (limit - uint64_t(d)) / base) return false;
      value = value * base + uint64_t(d);
    }
    if (digits == 0) return false;
    *out = negative ? int64_t(0 - value) : int64_t(value);
    return true;
  }

 private:
  static int DigitValue(char c, bool hex) {
    if (c >= '0' && c <= '9') return c - '0';
    if (!hex) return -1;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }

  std::string_view text_;
  size_t at_ = 0;
};

bool Scaled(int64_t value, uint32_t unit, int64_t* out) {
  if (unit <= 1) {
    *out = value;
    return true;
  }
  // False when the product does not fit 64 bits.
  return !__builtin_mul_overflow(value, int64_t(unit), out);
}

}  // namespace

int CopyLogWriteRange(char* buffer, CopyLogStatus status, int32_t pass, int64_t start, int64_t end, bool runReverse,
                      bool reverse) {
  ArgRecord args;
  args.u32(uint8_t(status)).i32(pass).u32(uint8_t(Mark(runReverse))).u32(uint8_t(Mark(reverse)));
  // Callers pass an exclusive end, but the line holds a length: 2048 to 43008 is written as 2048
  // and 40960.
  args.u64(uint64_t(start)).u64(uint64_t(end - start));
  return FormatNarrow(buffer, "%c %l %c %c %13I :%13I\\n", args, kCopyLogLineBytes - 1);
}

int CopyLogWriteMark(char* buffer, const char* word, const DateTimeRec& t) {
  ArgRecord args;
  args.ptr(word).i32(t.year).i32(t.month).i32(t.day).i32(t.hour).i32(t.minute).i32(t.second).i32(t.fraction);
  return FormatNarrow(buffer, "%s8 %04l-%02l-%02l %02l:%02l:%02l.%02l\\n", args, kCopyLogLineBytes - 1);
}

int CopyLogWriteUnit(char* buffer, uint32_t unit) {
  ArgRecord args;
  args.u32(unit);
  return FormatNarrow(buffer, "logsec=%l\\n", args, kCopyLogLineBytes - 1);
}

bool CopyLogParseRange(uint32_t unit, std::string_view line, CopyLogRangeLine& out) {
  LineCursor c(line);
  CopyLogRangeLine r;
  char run = 0, range = 0, separator = 0;
  int64_t pass = 0, first = 0, second = 0;
  // Any character passes as the status; a line such as "START ..." is turned away at the pass
  // number instead.
  if (!c.Char(&r.status)) return false;
  c.SkipBlanks();
  if (!c.Number(&pass) || pass < INT32_MIN || pass > INT32_MAX) return false;
  c.SkipBlanks();
  if (!c.Char(&run)) return false;
  c.SkipBlanks();
  if (!c.Char(&range)) return false;
  c.SkipBlanks();
  if (!c.Number(&first)) return false;
  c.SkipBlanks();
  // The dash is consumed here as the separator, so "10 -20" ends at 20, whereas "10 : -20" has a
  // negative length and ends at -10.
  if (!c.Char(&separator) || (separator != ':' && separator != '-')) return false;
  c.SkipBlanks();
  if (!c.Number(&second)) return false;
  // Both numbers are scaled before they are added, so start and length share the byte scale: with
  // unit 512, "10 -20" becomes 5120 to 10240.
  if (!Scaled(first, unit, &r.start) || !Scaled(second, unit, &second)) return false;
  if (separator == ':') {
    if (__builtin_add_overflow(r.start, second, &r.end)) return false;
  } else {
    r.end = second;
  }
  r.pass = int32_t(pass);
  r.runReverse = run == kMarkReverse;
  r.reverse = range == kMarkReverse;
  out = r;
  return true;
}

bool CopyLogParseUnit(std::string_view line, uint32_t& unit) {
  constexpr std::string_view kKey = "logsec=";
  if (line.substr(0, kKey.size()) != kKey) return false;
  LineCursor c(line.substr(kKey.size()));
  c.SkipBlanks();
  int64_t value = 0;
  // The range is checked on the 64-bit value, before the cast could cut it down.
  if (!c.Number(&value) || value < 1 || value > kCopyLogMaxUnit) return false;
  unit = uint32_t(value);
  return true;
}

// Tests the first five characters alone, so the "EXPORT START" mark of a sorted export is not a
// start line.
bool CopyLogIsStartLine(std::string_view line) { return line.substr(0, 5) == "START"; }

}  // namespace zova
