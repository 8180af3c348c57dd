// The parser of the scan-log record codec.
#include <cstring>
#include <limits>

#include "base/parse.h"
#include "scan/scan_log_codec.h"
#include "scan/scan_log_codec_internal.h"

namespace zova {

using namespace scan_log;

namespace {

// ---- parser ------------------------------------------------------------

class ListParser {
 public:
  // n counts the group field too when there is one. The sink is kept by reference and must outlive
  // the parser.
  ListParser(TextReader* reader, char* line, const ScanLogRecordSink& sink, int n, int32_t groupCount,
             bool decimal)
      : reader_(reader), line_(line), sink_(sink), n_(n), groupCount_(groupCount), decimal_(decimal) {}

  // Returns the number of records delivered. Damaged text or a sink that returns false just ends
  // the loop, so a caller sees it as a number below the expected one. A grouped list has no count;
  // its proper end is the ";" that the sink is told of with a null record and -1.
  int32_t Run(const char* text, int32_t count) {
    lineStart_ = text;
    pos_ = text;
    limit_ = text + std::strlen(text);
    lineEnd_ = limit_;
    count_ = count;
    ResetFields(fields_, n_);
    bool plain = true;
    while (grouped() ? delivered_ < kScanLogMaxRecords : delivered_ < count_) {
      if (replayEnd_ == nullptr) {
        if (Peek() == '\\' && !NextLine()) break;
        if (grouped() && Peek() == ';') {
          sink_(nullptr, -1);
          break;
        }
        if (plain) ResetFields(fields_, n_);
        mark_ = pos_;
      }
      const char* recordStart = pos_;
      // At least one field must take a character. If all fields were in runs, a record would
      // consume nothing and the same place would be read again and again.
      if (!Record(plain) || pos_ == recordStart || !Deliver()) break;
      plain = false;
      if (!AfterRecord(&plain)) break;
    }
    return delivered_;
  }

 private:
  bool grouped() const { return groupCount_ > 0; }
  // Past limit_ it gives a zero, which starts no field or marker. During a replay limit_ is the
  // end of the replayed piece, so a number cannot run on into the text behind it.
  char Peek(int ahead = 0) const { return pos_ + ahead < limit_ ? pos_[ahead] : '\0'; }

  // The new line overwrites the buffer, so "@" markers reach back only within the current line.
  bool NextLine() {
    if (!reader_ || !TextReaderReadLine(reader_, line_)) return false;
    lineStart_ = pos_ = line_;
    limit_ = lineEnd_ = line_ + std::strlen(line_);
    return true;
  }

  // Up to maxDigits hexadecimal digits, the first possibly a letter standing
  // for one (letterBase: 'g' or 'G'). False when there is no digit.
  bool ReadHex(int maxDigits, char letterBase, uint64_t* out) {
    uint64_t v = 0;
    int digits = 0;
    // The letter carries the first digit and also marks where the number begins: 'h' is 1, so "h5"
    // reads as 0x15, which is 21.
    if (letterBase) {
      char c = Peek();
      if (c >= letterBase && c < letterBase + 16) {
        v = uint64_t(c - letterBase);
        ++pos_;
        digits = 1;
      }
    }
    while (digits < maxDigits) {
      int d = HexDigitValue(Peek());
      if (d < 0) break;
      v = v << 4 | uint64_t(d);
      ++pos_;
      ++digits;
    }
    *out = v;
    return digits > 0;
  }

  bool ReadDecimal(uint64_t* out) {
    if (Peek() == '0' && (Peek(1) == 'x' || Peek(1) == 'X')) {
      pos_ += 2;
      return ReadHex(kMaxAbsoluteDigits, 0, out);
    }
    uint64_t v = 0;
    int digits = 0;
    while (Peek() >= '0' && Peek() <= '9') {
      uint64_t d = uint64_t(Peek() - '0');
      // Tested before the multiplication, so v never wraps.
      if (v > (std::numeric_limits<uint64_t>::max() - d) / 10) return false;
      v = v * 10 + d;
      ++pos_;
      ++digits;
    }
    *out = v;
    return digits > 0;
  }

  void ReadUnit(char* unit) {
    // Without a mark the unit of the field's previous number stays in force.
    if (IsUnitMark(Peek())) *unit = *pos_++;
  }

  bool Absolute(FieldState& f) {
    bool negative = Peek() == '-';
    if (negative) ++pos_;
    uint64_t number = 0;
    // A leading letter from G to V means hexadecimal even in a decimal list.
    bool got = decimal_ && !(Peek() >= 'G' && Peek() <= 'V') ? ReadDecimal(&number)
                                                              : ReadHex(kMaxAbsoluteDigits, 'G', &number);
    if (!got) return false;
    ReadUnit(&f.absUnit);
    uint64_t unit = uint64_t(UnitValue(f.absUnit));
    if (number > std::numeric_limits<uint64_t>::max() / unit) return false;
    uint64_t m = number * unit;
    // Negative numbers reach one further, to -2^63; negating in unsigned arithmetic below avoids a
    // signed overflow there.
    uint64_t limit = uint64_t(std::numeric_limits<int64_t>::max()) + (negative ? 1 : 0);
    if (m > limit) return false;
    f.value = negative ? int64_t(0 - m) : int64_t(m);
    f.delta = 0;
    return true;
  }

  bool Delta(FieldState& f) {
    char c = Peek();
    bool sign = c == '+' || c == '-';
    if (sign) ++pos_;
    char after = Peek();
    // A sign without a digit reuses the stored delta, and "-" turns it round for good. With value
    // 100 and delta 8, "-" gives 92 and a following "+" gives 84, because the delta is now -8.
    if (sign && (after == '+' || after == '-' || after == '=' || HexDigitValue(after) < 0)) {
      if (c == '-') f.delta = -f.delta;
      f.value = WrapAdd(f.value, f.delta);
      return true;
    }
    uint64_t number = 0;
    if (!ReadHex(kMaxDeltaDigits, sign ? 0 : 'g', &number)) return false;
    ReadUnit(&f.deltaUnit);
    uint64_t m = number * uint64_t(UnitValue(f.deltaUnit));  // 8 digits x 4096 fits 64 bits
    // Staying within 2^31 - 1 lets the delta be negated without overflow.
    if (m > uint64_t(std::numeric_limits<int32_t>::max())) return false;
    f.delta = c == '-' ? -int32_t(m) : int32_t(m);
    f.value = WrapAdd(f.value, f.delta);
    return true;
  }

  // A field in a run keeps it unless a "~" for this field stands here.
  bool StaysInRun(int i) {
    if (Peek() != '~') return true;
    const char* save = pos_;
    ++pos_;
    char c = Peek();
    uint64_t index = 0;
    // "~1" names field 1: a running field 0 puts the text back and stays in its run, and field 1
    // then takes the mark and reads its new value.
    bool indexed = c != '+' && c != '-' && c != '=' && ReadHex(kMaxDeltaDigits, 0, &index);
    if (indexed && index < uint64_t(n_) && int(index) != i) {
      pos_ = save;
      return true;
    }
    return false;
  }

  // Reads one field by its first character. For two fields, "10:20+4.+" gives (16,32), (20,32) and
  // (24,32): the "." puts the second field into a run with delta 0, so the third record needs text
  // for the first field only.
  bool Field(int i, bool* plain) {
    FieldState& f = fields_[i];
    if (!*plain && f.run) {
      if (StaysInRun(i)) {
        f.value = WrapAdd(f.value, f.delta);
        return true;
      }
      f.run = false;
    }
    char c = Peek();
    if (c == '.') {
      ++pos_;
      f.value = WrapAdd(f.value, f.delta);
      f.run = true;
      return true;
    }
    // In a plain record later fields need ":" or a capital letter, since bare digits would merge
    // with the number before them.
    if (*plain) {
      if (c == ':')
        ++pos_;
      else if (i > 0 && !(c >= 'G' && c <= 'V'))
        return false;
      return Absolute(f);
    }
    if (c == '+' || c == '-' || (c >= 'g' && c <= 'v')) return Delta(f);
    if (c == '=') {
      ++pos_;
      f.delta = 0;
      return true;
    }
    if (c == ':') {
      ++pos_;
      return Absolute(f);
    }
    if (c >= 'G' && c <= 'V') return Absolute(f);
    if (i == 0) {
      *plain = true;  // a record that starts with a bare digit
      return Absolute(f);
    }
    // In a grouped list, fields left out just before the closing ";" keep their values.
    return grouped() && c == ';';
  }

  // plain is a copy: a first field that starts with a bare digit makes the rest of this record
  // plain without resetting the units and deltas.
  bool Record(bool plain) {
    for (int i = 0; i < n_; ++i)
      if (!Field(i, &plain)) return false;
    return true;
  }

  bool Deliver() {
    int64_t values[kScanLogMaxFields];
    for (int i = 0; i < n_; ++i) values[i] = fields_[i].value;
    if (!grouped()) return sink_(values, delivered_++);
    int64_t g = values[0];
    // Groups may repeat or skip but not go back. lastGroup_ starts at 0, which also refuses
    // negative groups.
    if (g < lastGroup_ || g >= groupCount_) return false;
    lastGroup_ = g;
    ++delivered_;
    return sink_(values, int32_t(g));
  }

  // A repeat count N >= 2 after "*"; false when there is none.
  bool RepeatCount(int64_t* n) {
    uint64_t v = 0;
    if (!ReadHex(kMaxDeltaDigits, 0, &v) || v < 2 || v > uint64_t(std::numeric_limits<int32_t>::max())) return false;
    *n = int64_t(v);
    return true;
  }

  // Replays text, not values, so deltas are applied afresh on each pass. repeats counts the passes
  // after the first.
  void StartReplay(const char* start, const char* end, int64_t repeats) {
    replayStart_ = start;
    replayEnd_ = end;
    replayRemaining_ = repeats;
    pos_ = start;
    limit_ = end;
  }

  // Markers after a record, or where parsing resumes after a replay.
  bool Markers(bool* plain) {
    const char* m = pos_;
    if (Peek() == '*') {
      if (m == mark_) return false;  // nothing before it to repeat
      ++pos_;
      int64_t n = 0;
      if (!RepeatCount(&n)) return false;
      const char* start = mark_;
      mark_ = pos_;
      // The record was read once already and the replay itself is one pass, hence n - 2: "+4*5"
      // adds 4 once, then in 1 + 3 passes, five times in all.
      StartReplay(start, m, n - 2);
      return true;
    }
    if (Peek() == '@') {
      ++pos_;
      bool whole = Peek() == '@';
      if (whole) ++pos_;
      uint64_t d = 0, l = 0;
      // Distances count back from the "@": with it at offset 20, "@6?4" replays offsets 14 to 17,
      // and "@@6" all six up to it.
      if (!ReadHex(kMaxDeltaDigits, 0, &d) || d == 0 || d > uint64_t(m - lineStart_)) return false;
      if (whole) {
        l = d;
      } else {
        if (Peek() != '?') return false;
        ++pos_;
        if (!ReadHex(kMaxDeltaDigits, 0, &l) || l == 0 || l > d) return false;
      }
      mark_ = pos_;
      StartReplay(m - d, m - d + l, 0);
      return true;
    }
    if (Peek() == ',') {
      ++pos_;
      *plain = true;
    }
    return true;
  }

  // At the end of a record inside a replay: go on, repeat or resume.
  bool ReplayStep(bool* plain) {
    if (pos_ < replayEnd_) return true;
    if (replayRemaining_ > 0) {
      --replayRemaining_;
      pos_ = replayStart_;
      return true;
    }
    limit_ = lineEnd_;
    pos_ = mark_;
    // The replay just finished counts as the first, so "@@6*3" plays the six characters three
    // times.
    if (Peek() == '*') {
      ++pos_;
      int64_t n = 0;
      if (!RepeatCount(&n)) return false;
      mark_ = pos_;
      StartReplay(replayStart_, replayEnd_, n - 2);
      return true;
    }
    // Replays only the first l characters of the same piece, for a repeat that breaks off partway.
    if (Peek() == '?') {
      ++pos_;
      uint64_t l = 0;
      if (!ReadHex(kMaxDeltaDigits, 0, &l) || l == 0 || l > uint64_t(replayEnd_ - replayStart_)) return false;
      mark_ = pos_;
      StartReplay(replayStart_, replayStart_ + l, 0);
      return true;
    }
    replayEnd_ = nullptr;
    return Markers(plain);
  }

  bool AfterRecord(bool* plain) {
    if (replayEnd_) return ReplayStep(plain);
    return Markers(plain);
  }

  TextReader* reader_;
  char* line_;
  const ScanLogRecordSink& sink_;
  int n_;
  int32_t groupCount_;
  bool decimal_;
  int32_t count_ = 0;
  int32_t delivered_ = 0;
  int64_t lastGroup_ = 0;
  const char* lineStart_ = nullptr;
  const char* lineEnd_ = nullptr;
  const char* pos_ = nullptr;
  const char* limit_ = nullptr;
  // Outside a replay, the start of the record that a "*" would repeat; during one, the place where
  // parsing resumes.
  const char* mark_ = nullptr;
  const char* replayStart_ = nullptr;
  const char* replayEnd_ = nullptr;  // null: no replay
  int64_t replayRemaining_ = 0;
  FieldState fields_[kScanLogMaxFields];
};

// '"', a decimal count of 0 .. 2^31 - 1 and ';'; -1 otherwise.
int32_t ReadHeaderCount(const char* text) {
  if (*text++ != '"' || *text == '-') return -1;
  int64_t count = 0;
  if (!ScanLogScanNumber(text, &count) || count > std::numeric_limits<int32_t>::max() || *text != ';') return -1;
  return int32_t(count);
}

}  // namespace

// p and out change only on success. "0x" without a hexadecimal digit behind it reads as 0 and
// leaves p at the "x".
bool ScanLogScanNumber(const char*& p, int64_t* out) {
  const char* q = p;
  bool negative = *q == '-';
  if (negative) ++q;
  uint64_t v = 0;
  int digits = 0;
  if (q[0] == '0' && (q[1] == 'x' || q[1] == 'X') && HexDigitValue(q[2]) >= 0) {
    q += 2;
    for (; HexDigitValue(*q) >= 0; ++q, ++digits) {
      // With the top four bits in use, another digit would push them out.
      if (v >> 60) return false;
      v = v << 4 | uint64_t(HexDigitValue(*q));
    }
  } else {
    for (; *q >= '0' && *q <= '9'; ++q, ++digits) {
      uint64_t d = uint64_t(*q - '0');
      if (v > (std::numeric_limits<uint64_t>::max() - d) / 10) return false;
      v = v * 10 + d;
    }
  }
  if (!digits) return false;
  if (negative && v > uint64_t(1) << 63) return false;
  *out = negative ? int64_t(0 - v) : int64_t(v);
  p = q;
  return true;
}

int32_t ScanLogReadNumber(const char* text, const char* delimiter) {
  if (delimiter && delimiter[0] && text[0] == delimiter[0]) ++text;
  return ReadHeaderCount(text);
}

// Returns -1 for a bad field count or header, otherwise the number of records delivered. A
// delimiter that is asked for but missing from the text marks the list as decimal.
int32_t ScanLogParseRecords(TextReader* reader, char* line, const char* text, const ScanLogRecordSink& sink,
                            int32_t k, int32_t groupCount, const char* delimiter) {
  int n = groupCount > 0 ? k + 1 : k;
  if (k < 1 || n > kScanLogMaxFields) return -1;
  bool decimal = false;
  if (delimiter && delimiter[0]) {
    if (text[0] == delimiter[0])
      ++text;
    else
      decimal = true;
  }
  int32_t count = 0;
  if (groupCount > 0) {
    if (text[0] != '"' || text[1] != ';') return -1;
    text += 2;
  } else {
    count = ReadHeaderCount(text);
    if (count < 0) return -1;
    // ReadHeaderCount accepts only a count followed by ";", so strchr finds one here.
    text = std::strchr(text, ';') + 1;
  }
  ListParser parser(reader, line, sink, n, groupCount, decimal);
  return parser.Run(text, count);
}

}  // namespace zova
