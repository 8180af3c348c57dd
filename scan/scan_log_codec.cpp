// The writer of the scan-log record codec (the parser is scan_log_parse.cpp).
#include "scan/scan_log_codec.h"

#include <cstring>
#include <utility>

#include "base/dos_file.h"
#include "scan/scan_log_codec_internal.h"
#include "scan/scan_settings.h"

namespace zova {

using namespace scan_log;

namespace {

// Checked only after a whole record has been added, so a line can run past 80: one of 79
// characters still takes a complete further record.
constexpr int kLineBreakAt = 80;
constexpr int kKeyMax = 128;
constexpr int kMarkerMax = 128;
constexpr int kItemKeyMax = 32;
// Key, marker, header and the longest plain record (17 x 18 characters), or
// a line of up to 79 characters plus the longest compact record (17 x 22)
// and its back reference; what is appended is checked against it anyway.
constexpr int kLineCapacity = 1024;
constexpr int64_t kDeltaLimit = int64_t(1) << 26;  // larger changes are written as absolute values
constexpr int kRefRing = 16;                       // record texts a back reference may point into
constexpr int kRefReach = 255;                     // how far back a source may start
// Compatibility form with a marker: values up to this are written in decimal.
constexpr int64_t kDecimalLimit = 0x2000000;

// One value for the whole program; -1 leaves the choice to the settings.
int g_compatOverride = -1;

// The distance from p to c when it is below the delta limit, signed.
bool SmallDifference(int64_t p, int64_t c, int64_t* d) {
  // Subtracting as unsigned keeps the distance exact even when the two values are so far apart
  // that a signed subtraction would overflow.
  if (p < c) {
    uint64_t diff = uint64_t(c) - uint64_t(p);
    if (diff >= uint64_t(kDeltaLimit)) return false;
    *d = int64_t(diff);
    return true;
  }
  uint64_t diff = uint64_t(p) - uint64_t(c);
  if (diff >= uint64_t(kDeltaLimit)) return false;
  *d = -int64_t(diff);
  return true;
}

// ---- writer ------------------------------------------------------------

// A line under construction; an append that does not fit marks it failed.
class LineBuffer {
 public:
  // Leaves ok_ alone on purpose: once an append has failed, emptying the buffer does not hide it,
  // and WriteLine and FlushPart keep returning false.
  void Reset() { len_ = 0; }
  int Length() const { return len_; }
  const char* At(int pos) const { return buf_ + pos; }
  bool Ok() const { return ok_; }
  void Truncate(int pos) { len_ = pos; }

  void Append(const char* text, int n) {
    if (n < 0 || n > kLineCapacity - len_) {
      ok_ = false;
      return;
    }
    std::memcpy(buf_ + len_, text, size_t(n));
    len_ += n;
  }
  void Append(const char* text) { Append(text, int(std::strlen(text))); }
  void Char(char c) { Append(&c, 1); }
  // Hexadecimal without leading zeros; with a letter base, the first digit
  // becomes a letter (0-9 from base, a-f from base + 10).
  void Hex(uint64_t v, char letterBase = 0) {
    char digits[17];
    int n = 0;
    do {
      digits[n++] = "0123456789abcdef"[v & 15];
      v >>= 4;
    } while (v != 0);
    char first = digits[n - 1];
    // 0x1a3 with base 'g' becomes "ha3". Since the letter can't be a hexadecimal digit, it marks
    // where a number begins and no separator is needed.
    if (letterBase) first = char(letterBase + (first <= '9' ? first - '0' : first - 'a' + 10));
    Char(first);
    for (int i = n - 2; i >= 0; --i) Char(digits[i]);
  }
  void Decimal(int64_t v) {
    char text[24];
    int n = FormatNarrow(text, "%I", ArgRecord().u64(uint64_t(v)), int(sizeof text) - 1);
    Append(text, n);
  }

 private:
  char buf_[kLineCapacity];
  int len_ = 0;
  bool ok_ = true;
};

// The records of a list one after the other, flattening a grouped list.
class RecordStream {
 public:
  RecordStream(const ScanLogRecordSource& source, int n, bool grouped, int32_t count)
      : source_(source), n_(n), grouped_(grouped), count_(count) {}

  bool Next(int64_t* values) {
    // The caller reuses its buffers, so fields the source leaves unset must not keep an older
    // record's values.
    for (int i = 0; i < n_; ++i) values[i] = 0;
    if (!grouped_) {
      if (index_ >= count_ || !source_(values, index_, 0)) return false;
      ++index_;
      return true;
    }
    // Loops rather than tests once, so that groups without items are passed over. They leave no
    // record, only a gap in the group indexes.
    while (item_ >= items_) {
      if (++group_ >= count_) return false;
      int64_t items = 0;
      if (!source_(&items, group_, -1)) return false;
      items_ = items < 0 ? 0 : items > kScanLogMaxRecords ? kScanLogMaxRecords : int32_t(items);
      item_ = 0;
    }
    if (!source_(values, group_, item_)) return false;
    // Set after the source has run, so whatever the source put into field 0 is replaced by the
    // group index.
    values[0] = group_;
    ++item_;
    return true;
  }

 private:
  // Held by reference: the source must outlive the stream.
  const ScanLogRecordSource& source_;
  int n_;
  bool grouped_;
  int32_t count_;
  int32_t index_ = 0;
  int32_t group_ = -1;
  int32_t item_ = 0;
  int32_t items_ = 0;
};

// The back references of one line: finds record texts that repeat earlier
// ones and replaces the repetition by a marker once that is shorter.
class BackReferences {
 public:
  void Reset() { *this = BackReferences{}; }

  // The record text [p, line end) was just appended.
  void Step(LineBuffer& line, int recordsStart, int p) {
    // The order matters: the search runs before the new text is remembered, otherwise the text
    // would be found as its own source.
    int len = line.Length() - p;
    int end = p + len;
    FindRepetition(line, recordsStart, p, len);
    Remember(p, len);
    // A new source starts a copy at p. If the source ends exactly where the copy starts, the text
    // repeats its direct neighbour and is handled as a cycle from the start.
    if (a_ < 0 && s_ >= 0) {
      if (!qKept_) q_ = p;
      w_ = p;
      a_ = s_ + len;
      continuing_ = true;
      collapsed_ = false;
      restarted_ = a_ == w_;
    }
    if (a_ < 0) return;
    // The source stretch is being copied once more. The count goes on only if the finished copy
    // had the same length as the cycle's earlier ones; otherwise a new cycle starts here, counting
    // the source as copy one and this as copy two.
    if (restarted_) {
      if (!(x_ >= 0 && y_ == a_)) c_ = 1;
      y_ = a_;
      w_ = p;
      a_ = s_ + len;
      continuing_ = true;
      if (c_ == 1) {
        x_ = w_;
        cycleMarked_ = false;
      }
      ++c_;
    }
    Collapse(line, end);
  }

 private:
  struct Text {
    int start;
    int len;
  };

  bool Remembered(int start, int len) const {
    for (int i = 0; i < ringCount_; ++i)
      if (ring_[i].start == start && ring_[i].len == len) return true;
    return false;
  }
  static bool Same(const LineBuffer& line, int a, int b, int len) {
    return std::memcmp(line.At(a), line.At(b), size_t(len)) == 0;
  }

  void FindRepetition(const LineBuffer& line, int recordsStart, int p, int len) {
    qKept_ = false;
    // Less record text precedes on this line than the new text is long, so it cannot repeat
    // anything. This also covers the first record of a line.
    if (p - recordsStart < len) {
      a_ = x_ = s_ = -1;
    } else if (continuing_ && a_ >= 0 && Remembered(a_, len) && a_ + len <= q_ && Same(line, a_, p, len)) {
      // The record equals the one that follows the matched stretch, so the copy under way grows by
      // it.
      a_ += len;
      restarted_ = false;
    } else if (a_ >= 0 && (collapsed_ || (x_ >= 0 && cycleComplete_)) && s_ >= 0 && Remembered(s_, len) &&
               s_ < p && s_ + len <= q_ && Same(line, s_, p, len)) {
      // The record equals the first one of the source again, after a finished or collapsed copy:
      // the next round begins.
      restarted_ = true;
      collapsed_ = false;
    } else {
      qKept_ = collapsed_ && q_ >= 0;
      if (!qKept_) q_ = -1;
      a_ = x_ = -1;
      restarted_ = false;
      s_ = FindSource(line, p, len);
    }
  }

  int FindSource(const LineBuffer& line, int p, int len) const {
    if (len > kRefReach) return -1;
    // Newest first, which gives the shortest distance. The starts ascend in the ring, so the first
    // one out of reach ends the search.
    for (int i = ringCount_ - 1; i >= 0; --i) {
      const Text& t = ring_[i];
      if (t.start < p - kRefReach) break;
      if (t.len == len && Same(line, t.start, p, len)) return t.start;
    }
    return -1;
  }

  void Remember(int start, int len) {
    if (ringCount_ == kRefRing) {
      std::memmove(ring_, ring_ + 1, sizeof(Text) * (kRefRing - 1));
      --ringCount_;
    }
    ring_[ringCount_++] = Text{start, len};
  }

  void Collapse(LineBuffer& line, int end) {
    LineBuffer marker;
    int from;
    int64_t saving = 0;
    if (x_ >= 0) {
      // A round is complete when the match has reached the length of the earlier rounds. Until
      // then its part is written as "?L" behind the count.
      cycleComplete_ = a_ == y_;
      // Once the count stands in the line, an unfinished round only adds its "?L" at w_; finishing
      // it rewrites everything from x_. With a region of two 4-character records, "*3" becomes
      // "*3?4" and then "*4".
      bool star = cycleComplete_ || (!cycleMarked_ && c_ > 2);
      from = star ? x_ : w_;
      if (star) {
        // Copies in total of the region before the cycle start; a copy under
        // way is not one yet.
        int copies = cycleComplete_ ? c_ : c_ - 1;
        marker.Char('*');
        marker.Hex(uint64_t(copies));
        saving += int64_t(a_ - s_) * (c_ - 1);
      }
      if (!cycleComplete_) {
        marker.Char('?');
        marker.Hex(uint64_t(a_ - s_));
        saving += end - w_;
      }
    } else {
      marker.Char('@');
      if (a_ == w_) marker.Char('@');
      marker.Hex(uint64_t(w_ - s_));
      if (a_ != w_) {
        marker.Char('?');
        marker.Hex(uint64_t(a_ - s_));
      }
      from = w_;
      saving = end - w_;
    }
    // Take a 4-character text at 20 and again at 24: "*2" is shorter than the 4 characters saved,
    // so it replaces the copy. With 2-character texts the second stays and the third turns both
    // copies into "*3". After a first collapse the marker must be rewritten regardless of length,
    // since part of the copy is already gone from the line.
    if (collapsed_ || marker.Length() < saving) {
      line.Truncate(from);
      line.Append(marker.At(0), marker.Length());
      collapsed_ = true;
      if (x_ >= 0) {
        cycleMarked_ = true;
        if (cycleComplete_) {
          continuing_ = false;
          w_ = line.Length();
        }
      }
      while (ringCount_ > 0 && ring_[ringCount_ - 1].start >= q_) --ringCount_;
    } else if (end - s_ > kRefReach) {
      // The source is now out of reach and no marker was worth its length, so the texts stay as
      // they are and the match is dropped.
      a_ = x_ = -1;
    }
  }

  // Line positions, oldest first. After a collapse the entries from q_ on are removed, because the
  // text they pointed to has been cut from the line.
  Text ring_[kRefRing] = {};
  int ringCount_ = 0;
  // Line positions, -1 for none. [s_, a_) is the source matched so far, w_ the start of its
  // current copy, and q_ the point a source must not pass. x_ is where the repeated rounds begin
  // and y_ the value of a_ that completes a round.
  int s_ = -1, a_ = -1, q_ = -1, w_ = -1, x_ = -1, y_ = -1;
  int c_ = 0;
  bool continuing_ = false, restarted_ = false, cycleMarked_ = false, cycleComplete_ = false, collapsed_ = false;
  bool qKept_ = false;
};

// Turns records into text in one line buffer and keeps, per field, the previous value, delta and
// units that the next compact record is written against. Records must therefore pass through in
// list order, the plain one first.
class ListWriter {
 public:
  ListWriter(const ScanLogOut& out, int n) : out_(out), n_(n) {}

  bool WriteLine() {
    if (!line_.Ok()) return false;
    line_.Append("\r\n", 2);
    bool ok = line_.Ok() && out_(line_.At(0), uint32_t(line_.Length()));
    line_.Reset();
    return ok;
  }
  // A long compatibility line goes out in pieces.
  bool FlushPart() {
    if (!line_.Ok()) return false;
    bool ok = out_(line_.At(0), uint32_t(line_.Length()));
    line_.Reset();
    return ok;
  }

  // Also clears the field states, so it may only open a compact list: in the middle, it would lose
  // the base of the following deltas.
  void PlainRecord(const int64_t* values) {
    ResetFields(fields_, n_);
    for (int i = 0; i < n_; ++i) {
      if (i) line_.Char(':');
      PlainHex(values[i]);
      fields_[i].value = values[i];
    }
  }

  void PlainHex(int64_t v) {
    if (v < 0) line_.Char('-');
    line_.Hex(Magnitude(v));
  }
  void PlainDecimal(int64_t v) {
    // 0x2000000 itself is still written as 33554432; one more gives "0x2000001".
    if (v < 0 || v <= kDecimalLimit) {
      line_.Decimal(v);
    } else {
      line_.Append("0x");
      line_.Hex(uint64_t(v));
    }
  }

  void CompactRecord(const int64_t* cur, const int64_t* next) {
    for (int i = 0; i < n_; ++i) {
      EncodeField(i, cur[i], next ? &next[i] : nullptr);
      fields_[i].value = cur[i];
    }
  }

  LineBuffer& Line() { return line_; }

 private:
  int RunCount() const {
    int runs = 0;
    for (int i = 0; i < n_; ++i) runs += fields_[i].run;
    return runs;
  }

  // Tries the shortest token first. With a single field going 0x100, 0x200, 0x300, the last value
  // is just "+", as the delta 0x100 repeats.
  void EncodeField(int i, int64_t c, const int64_t* next) {
    FieldState& f = fields_[i];
    int64_t p = f.value;
    if (WrapAdd(p, f.delta) == c) {
      if (f.run) return;
      // A run that would end with the next record isn't worth starting. The last field outside a
      // run must also keep writing "+", or a record could have no text at all.
      if ((next && WrapAdd(c, f.delta) != *next) || RunCount() == n_ - 1) {
        line_.Char('+');
      } else {
        line_.Char('.');
        f.run = true;
      }
      return;
    }
    if (f.run) {
      line_.Char('~');
      f.run = false;
      // "~" alone does not tell which field resumes when its neighbour before it, counted round
      // from the last to the first, is silent too; then the index follows.
      if (fields_[(i + n_ - 1) % n_].run) line_.Hex(uint64_t(i));
    }
    int64_t d = 0;
    if (c == p) {
      line_.Char('=');
      f.delta = 0;
    } else if (c == WrapAdd(p, -int64_t(f.delta))) {
      // 0x200, 0x300, 0x200 ends in "-": the same step back, and the stored delta changes sign.
      line_.Char('-');
      f.delta = -f.delta;
    } else if (SmallDifference(p, c, &d) && d != 0 && (c < 0 || int64_t(Magnitude(d)) < c)) {
      // Reached only when the step is smaller than the value itself. From 100 to 10 the step is
      // 90, so 10 goes out as an absolute value.
      DeltaToken(f, d, c, next);
      f.delta = int32_t(d);
    } else {
      AbsoluteToken(f, c);
      f.delta = 0;
    }
  }

  void DeltaToken(FieldState& f, int64_t d, int64_t c, const int64_t* next) {
    uint64_t m = Magnitude(d);
    int64_t e = 0;
    // Looks one step ahead so as not to switch units twice. A step of 4096 followed by one of 512
    // is written as 8 and 1 in units of 512, unless the field already counts in 4096.
    if (next && SmallDifference(c, *next, &e)) e = int64_t(Magnitude(e));
    char unit = '|';
    if (m % 4096 == 0 && (f.deltaUnit == '{' || e % 4096 == 0 || e % 512 != 0))
      unit = '{';
    else if (m % 512 == 0 && (f.deltaUnit == '}' || e % 512 == 0))
      unit = '}';
    uint64_t number = m / uint64_t(UnitValue(unit));
    if (d < 0) {
      line_.Char('-');
      line_.Hex(number);
    } else {
      line_.Hex(number, 'g');
    }
    // The unit is written only when it changes and then holds for the field's later deltas;
    // absolute values keep their own.
    if (unit != f.deltaUnit) {
      line_.Char(unit);
      f.deltaUnit = unit;
    }
  }

  void AbsoluteToken(FieldState& f, int64_t c) {
    if (c == 0) {
      line_.Char('G');
      return;
    }
    uint64_t m = Magnitude(c);
    char unit = m % 4096 == 0 ? '{' : m % 512 == 0 ? '}' : '|';
    uint64_t number = m / uint64_t(UnitValue(unit));
    if (c < 0) {
      // The colon sets a negative absolute value apart from a negative delta, which starts with a
      // bare "-".
      line_.Append(":-");
      line_.Hex(number);
    } else {
      line_.Hex(number, 'G');
    }
    if (unit != f.absUnit) {
      line_.Char(unit);
      f.absUnit = unit;
    }
  }

  const ScanLogOut& out_;
  int n_;
  LineBuffer line_;
  FieldState fields_[kScanLogMaxFields];
};

// A lone "%" does not count; it is treated as a marker.
bool IsLinePerRecordKey(const char* itemKey) {
  return itemKey && std::strlen(itemKey) >= 2 && std::strchr(itemKey, '%');
}

// At most maxlen characters and the NUL.
int FormatKey(char* dst, int maxlen, const char* key, const ArgRecord* args) {
  if (args) return FormatNarrow(dst, key, *args, maxlen);
  ArgRecord none;
  return FormatNarrow(dst, key, none, maxlen);
}

bool WriteCompact(const ScanLogOut& out, const char* key, const char* marker, RecordStream& stream, int n,
                  bool grouped, int32_t count) {
  ListWriter w(out, n);
  LineBuffer& line = w.Line();
  line.Append(key);
  if (marker) line.Append(marker);
  line.Char('"');
  // Written before the source is asked for records, so a source that ends early leaves fewer
  // records than the count says.
  if (!grouped) line.Decimal(count);
  line.Char(';');
  int recordsStart = line.Length();
  BackReferences refs;
  int64_t buffers[2][kScanLogMaxFields];
  int64_t* cur = buffers[0];
  int64_t* next = buffers[1];
  bool have = stream.Next(cur);
  bool first = true;
  int64_t total = 0;
  while (have) {
    // One record is read ahead: the encoder needs it to choose tokens, and the line break to know
    // whether the list goes on.
    bool hasNext = stream.Next(next);
    int p = line.Length();
    if (first)
      w.PlainRecord(cur);
    else
      w.CompactRecord(cur, hasNext ? next : nullptr);
    first = false;
    refs.Step(line, recordsStart, p);
    ++total;
    if (hasNext && line.Length() >= kLineBreakAt) {
      line.Char('\\');
      if (!w.WriteLine()) return false;
      // Back references hold positions in the line just written, so they start anew. The field
      // states stay, and the next line's first record is still a delta against the last one.
      recordsStart = 0;
      refs.Reset();
    }
    std::swap(cur, next);
    have = hasNext;
  }
  if (grouped) {
    // A grouped list's total is known only now, hence at the end.
    line.Char(';');
    line.Decimal(total);
  }
  line.Char('"');
  return w.WriteLine();
}

bool WriteSingleLine(const ScanLogOut& out, const char* key, bool decimal, RecordStream& stream, int n,
                     bool grouped, int32_t count) {
  ListWriter w(out, n);
  LineBuffer& line = w.Line();
  line.Append(key);
  line.Char('"');
  if (!grouped) line.Decimal(count);
  line.Char(';');
  int64_t values[kScanLogMaxFields];
  int64_t total = 0;
  while (stream.Next(values)) {
    if (total) line.Char(',');
    for (int i = 0; i < n; ++i) {
      if (i) line.Char(':');
      if (decimal)
        w.PlainDecimal(values[i]);
      else
        w.PlainHex(values[i]);
    }
    ++total;
    // Flushing at half the capacity leaves 512 characters, enough for the longest record of 17
    // fields.
    if (line.Length() >= kLineCapacity / 2 && !w.FlushPart()) return false;
  }
  if (grouped) {
    line.Char(';');
    line.Decimal(total);
  }
  line.Char('"');
  return w.WriteLine();
}

bool WriteLinePerRecord(const ScanLogOut& out, const char* itemKey, RecordStream& stream, int n) {
  ListWriter w(out, n);
  LineBuffer& line = w.Line();
  int64_t values[kScanLogMaxFields];
  int32_t r = 0;
  while (stream.Next(values)) {
    char key[kItemKeyMax + 1];
    int len = FormatNarrow(key, itemKey, ArgRecord().i32(r), kItemKeyMax);
    line.Append(key, len);
    for (int i = 0; i < n; ++i) {
      if (i) line.Char(':');
      w.PlainDecimal(values[i]);
    }
    if (!w.WriteLine()) return false;
    ++r;
  }
  // An empty list still writes one bare line break.
  return r > 0 || w.WriteLine();
}

}  // namespace

int ScanLogCompatLevel() {
  // An override wins over the settings, and of the settings the second form wins over the first.
  if (g_compatOverride >= 0) return g_compatOverride;
  const ScanSettings& s = ScanSettingsInForce();
  return s.logCompatSecond ? 2 : s.logCompat ? 1 : 0;
}

// Keeps the level found, so overrides can be nested, provided they end in reverse order.
ScanLogCompatOverride::ScanLogCompatOverride(int level) : previous_(g_compatOverride) { g_compatOverride = level; }
ScanLogCompatOverride::~ScanLogCompatOverride() { g_compatOverride = previous_; }

ScanLogOut ScanLogOutToHandle(uint16_t handle) {
  return [handle](const char* bytes, uint32_t length) {
    uint32_t written = 0;
    // A short write, as on a full disk, counts as a failure too.
    return DosWriteHandle(handle, bytes, length, &written) && written == length;
  };
}

bool ScanLogWriteRecords(const ScanLogOut& out, const char* key, const char* itemKey,
                         const ScanLogRecordSource& source, int32_t k, bool grouped, int32_t count,
                         const ArgRecord* keyArgs) {
  // The group index takes a field of its own, so a grouped list has room for at most 16 fields per
  // item.
  int n = grouped ? k + 1 : k;
  if (k < 1 || n > kScanLogMaxFields || count < 0) return false;
  RecordStream stream(source, n, grouped, count);
  bool linePerRecord = IsLinePerRecordKey(itemKey);
  // A null key forces this form even at level 0.
  if (linePerRecord && (!key || ScanLogCompatLevel() != 0)) {
    if (grouped) return false;
    return WriteLinePerRecord(out, itemKey, stream, n);
  }
  if (!key) return false;
  char keyText[kKeyMax + 1];
  FormatKey(keyText, kKeyMax, key, keyArgs);
  const char* marker = linePerRecord ? nullptr : itemKey;
  // Here the marker itself is not written: its presence only switches the numbers to decimal, and
  // its absence from the text tells the reader so.
  if (ScanLogCompatLevel() != 0) return WriteSingleLine(out, keyText, marker != nullptr, stream, n, grouped, count);
  char markerText[kMarkerMax + 1] = "";
  if (marker) std::strncat(markerText, marker, kMarkerMax);
  return WriteCompact(out, keyText, markerText, stream, n, grouped, count);
}

bool ScanLogWriteRecords(uint16_t handle, const char* key, const char* itemKey, const ScanLogRecordSource& source,
                         int32_t k, bool grouped, int32_t count, const ArgRecord* keyArgs) {
  return ScanLogWriteRecords(ScanLogOutToHandle(handle), key, itemKey, source, k, grouped, count, keyArgs);
}

}  // namespace zova
