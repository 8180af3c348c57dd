/*
 * Turns word arrays and volume-start alternatives into log lines and parses them back. The writers
 * collect text in one line buffer and hand it to the output callable whenever it reaches the break
 * length, stopping at the first refusal. The readers move a pointer through the caller's line
 * buffer; at a backslash they load the next line into that same buffer and start again at its
 * beginning. So whatever is needed from the header of a line has to be parsed before the list
 * behind it is followed. The small parsers move the pointer only when they succeed.
 */
#include "scan/scan_word_list.h"

#include <cstring>
#include <limits>

#include "base/mem.h"
#include "base/parse.h"

namespace zova {

namespace {

constexpr int kLineBreakAt = 80;
constexpr int kLineCapacity = 512;  // under 80 characters plus one entry of at most 90
constexpr int kKeyMax = 128;
constexpr const char kBlocksKey[] = "blkv[%l]=";

// A line under construction, written with CR LF.
class OutLine {
 public:
  explicit OutLine(const ScanLogOut& out) : out_(out) {}
  // Text that does not fit is cut at the capacity, so a long key or entry cannot run past the
  // buffer.
  void Append(const char* text, int n) {
    n = n < kLineCapacity - len_ ? n : kLineCapacity - len_;
    std::memcpy(buf_ + len_, text, size_t(n));
    len_ += n;
  }
  void Append(const char* text) { Append(text, int(std::strlen(text))); }
  void Format(const char* fmt, const ArgRecord& args) {
    char text[kLineCapacity];
    Append(text, FormatNarrow(text, fmt, args, kLineCapacity - 1));
  }
  int Length() const { return len_; }
  // Ends the line, passes it on and empties the buffer even when the output refuses it, so one
  // object serves for all lines of a list.
  bool Write() {
    Append("\r\n", 2);
    bool ok = out_(buf_, uint32_t(len_));
    len_ = 0;
    return ok;
  }

 private:
  // Held by reference: the callable has to live as long as the line. The handle overloads pass a
  // temporary, which lasts until the call they make returns.
  const ScanLogOut& out_;
  char buf_[kLineCapacity];
  int len_ = 0;
};

void AppendUpperHex(OutLine& line, uint32_t v) {
  char text[12] = "0x";
  int n = 2;
  char digits[8];
  int d = 0;
  // Digits come out lowest first and are then copied in reverse: 0x1F gives F, 1 and is written as
  // 0x1F. The body runs once even for zero, which gives 0x0 and not a bare prefix.
  do {
    digits[d++] = "0123456789ABCDEF"[v & 15];
    v >>= 4;
  } while (v);
  while (d) text[n++] = digits[--d];
  line.Append(text, n);
}

void SkipBlanks(const char*& p) {
  while (*p == ' ' || *p == '\t') ++p;
}

// A 32-bit word, signed or unsigned.
bool ReadWord(const char*& p, uint32_t* out) {
  const char* q = p;
  int64_t v = 0;
  // Both spellings of a word are taken: -1 and 4294967295 each give 0xFFFFFFFF. The alternatives
  // are written signed and hex lists unsigned, so both ranges are needed.
  if (!ScanLogScanNumber(q, &v) || v < std::numeric_limits<int32_t>::min() || v > int64_t(UINT32_MAX)) return false;
  *out = uint32_t(v);
  p = q;
  return true;
}

bool ReadInt32(const char*& p, int32_t* out) {
  const char* q = p;
  int64_t v = 0;
  if (!ScanLogScanNumber(q, &v) || v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max())
    return false;
  *out = int32_t(v);
  p = q;
  return true;
}

bool Expect(const char*& p, char c) {
  if (*p != c) return false;
  ++p;
  return true;
}

// "0xSTART:cluster:reference:checks:total:primary:referenced"
bool ReadAlternative(const char*& p, FsFragmentAlternative* a) {
  const char* q = p;
  int64_t start = 0;
  uint32_t words[6];
  if (!ScanLogScanNumber(q, &start)) return false;
  for (uint32_t& w : words)
    if (!Expect(q, ':') || !ReadWord(q, &w)) return false;
  *a = FsFragmentAlternative{};
  a->start = start;
  a->clusterValue = words[0];
  a->referenceValue = words[1];
  a->checkCount = int32_t(words[2]);
  a->totalVotes = int32_t(words[3]);
  a->primaryVotes = int32_t(words[4]);
  a->unrefutedPrimary = int32_t(words[5]);
  p = q;
  return true;
}

// Replaces any earlier message, so with several refused lines the last one remains. Without a
// reader the line number is 0.
void Note(std::string* problem, const TextReader* reader, const char* what) {
  if (!problem) return;
  char text[160];
  FormatNarrow(text, "line %u: %s", ArgRecord().u32(reader ? reader->linesRead : 0).ptr(what), int(sizeof text) - 1);
  *problem = text;
}

}  // namespace

bool ScanLogReadValue(TextReader* reader, const char* text, char* line) {
  return TextReaderFindSection(reader, text, line);
}

// A null reader counts as the end of the section, so a list that wants to continue just stops
// there.
bool ScanLogNextLine(TextReader* reader, char* line) { return reader && TextReaderReadLine(reader, line); }

bool ScanLogWriteWordList(const ScanLogOut& out, const char* key, int32_t count, const uint32_t* values, bool hex) {
  // A negative count is written as an empty list, key"0;", and values is not read.
  if (count < 0) count = 0;
  OutLine line(out);
  line.Append(key, int(strnlen(key, kKeyMax)));
  line.Format("\"%l;", ArgRecord().i32(count));
  for (int32_t j = 0; j < count; ++j) {
    if (hex)
      AppendUpperHex(line, values[j]);
    else
      line.Format("%u", ArgRecord().u32(values[j]));
    line.Append(",");
    // After the last value too: the closing quote then stands alone.
    if (line.Length() >= kLineBreakAt) {
      line.Append("\\");
      if (!line.Write()) return false;
    }
  }
  line.Append("\"");
  return line.Write();
}

bool ScanLogWriteWordList(uint16_t handle, const char* key, int32_t count, const uint32_t* values, bool hex) {
  return ScanLogWriteWordList(ScanLogOutToHandle(handle), key, count, values, hex);
}

bool ScanLogReadWordList(TextReader* reader, const char* key, char* line, int32_t n, uint32_t* words) {
  size_t keyLength = std::strlen(key);
  if (std::strncmp(line, key, keyLength) != 0) return false;
  const char* p = line + keyLength;
  int32_t k = 0;
  if (!Expect(p, '"') || !ReadInt32(p, &k) || !Expect(p, ';')) return true;
  // The count in the log only bounds the loop, and never beyond the caller's array: 12 words read
  // into 10 stop after the tenth, 3 read into 10 leave seven to be zeroed below, and a negative
  // count zeroes all.
  int32_t m = k < 0 ? 0 : k < n ? k : n;
  for (int32_t j = 0; j < m; ++j) {
    SkipBlanks(p);
    // Looked for before a value, not after the last one, so the line holding only the closing
    // quote is not fetched.
    if (*p == '\\') {
      if (!ScanLogNextLine(reader, line)) return true;
      p = line;
    }
    // Returning here skips the zeroing below: "3;1,x,3," read into three words sets the first and
    // leaves the other two as the caller had them.
    if (!ReadWord(p, &words[j])) return true;
    if (!Expect(p, ',')) break;
  }
  for (int32_t j = m; j < n; ++j) words[j] = 0;
  return true;
}

bool ScanLogWriteAlternatives(const ScanLogOut& out, const char* keyFormat, const ArgRecord& keyArgs,
                              const ScanAlternativeList& list) {
  if (list.count <= 0) return true;
  OutLine line(out);
  line.Format(keyFormat, keyArgs);
  line.Format("\"%l;", ArgRecord().i32(list.count));
  for (int32_t i = 0; i < list.count; ++i) {
    const FsFragmentAlternative& a = list.items[i];
    ArgRecord args;
    // The start is written as its 64-bit pattern, so -1 becomes 0xffffffffffffffff. The two
    // unsigned words go out signed, 0x80000001 as -2147483647, and ReadWord restores the same
    // bits.
    args.u64(uint64_t(a.start))
        .i32(int32_t(a.clusterValue))
        .i32(int32_t(a.referenceValue))
        .i32(a.checkCount)
        .i32(a.totalVotes)
        .i32(a.primaryVotes)
        .i32(a.unrefutedPrimary);
    line.Format("0x%Ix:%l:%l:%l:%l:%l:%l,", args);
    // Unlike in the word list, the last entry does not break the line, so the closing quote
    // follows it directly. Two entries that bring a line to 88 characters still end on that line.
    if (i + 1 < list.count && line.Length() >= kLineBreakAt) {
      line.Append("\\");
      if (!line.Write()) return false;
    }
  }
  line.Append("\"");
  return line.Write();
}

bool ScanLogWriteBlocks(const ScanLogOut& out, const ScanTable& table) {
  for (int32_t g = 0; g < table.groupCount; ++g) {
    const ScanGroup& group = table.groups[g];
    if (group.alternatives.count <= 0) continue;
    if (!ScanLogWriteAlternatives(out, kBlocksKey, ArgRecord().i32(group.firstRecord), group.alternatives))
      return false;
  }
  return true;
}

bool ScanLogWriteBlocks(uint16_t handle, const ScanTable& table) {
  return ScanLogWriteBlocks(ScanLogOutToHandle(handle), table);
}

// Appends to list and only ever raises the two maxima, so the caller sets their starting values.
// Since line is overwritten at a continuation, text may point into it but must not be used
// afterwards.
bool ScanLogReadAlternatives(TextReader* reader, int32_t count, ScanAlternativeList& list, const char* text,
                             char* line, int32_t* largestPrimary, int32_t* largestTotal) {
  const char* p = text;
  int32_t read = 0;
  while (read < count) {
    if (*p == '\\') {
      if (!ScanLogNextLine(reader, line)) break;
      p = line;
    }
    FsFragmentAlternative a;
    if (!ReadAlternative(p, &a) || ScanAlternativeAppend(list, a) < 0) break;
    ++read;
    if (a.totalVotes > *largestTotal) *largestTotal = a.totalVotes;
    if (a.primaryVotes > *largestPrimary) *largestPrimary = a.primaryVotes;
    // The entry is already counted here, so a last entry without its comma still makes the result
    // true.
    if (!Expect(p, ',')) break;
  }
  return read == count;
}

bool ScanLogReadBlocks(TextReader* reader, char* line, ScanTable& table, int32_t& itemCount, int32_t itemLimit,
                       std::string* problem) {
  static constexpr char kPrefix[] = "blkv[";
  if (std::strncmp(line, kPrefix, sizeof kPrefix - 1) != 0) return false;
  const char* p = line + sizeof kPrefix - 1;
  int64_t r = 0, c = 0;
  if (!ScanLogScanNumber(p, &r) || !Expect(p, ']') || !Expect(p, '=') || !Expect(p, '"') || !ScanLogScanNumber(p, &c) ||
      !Expect(p, ';'))
    return false;
  // Comes before the range checks: an empty list is accepted for any record number and leaves the
  // group's earlier alternatives in place.
  if (c == 0) return true;
  // Checked while r is still 64 bits wide. Below itemLimit, both the narrowing and r + 1 fit in 32
  // bits.
  if (r < 0 || r >= itemLimit) {
    Note(problem, reader, "the record of the alternatives lies outside the section's records");
    return true;
  }
  if (c < 0 || c > std::numeric_limits<int32_t>::max()) {
    Note(problem, reader, "the count of alternatives is out of range");
    return true;
  }
  if (r >= itemCount) {
    if (!ScanTableGrow(table, int32_t(r) + 1, 0)) {
      Note(problem, reader, "not enough memory for the alternatives");
      return true;
    }
    // Raised only after the table has grown, so the caller's count does not run ahead of the
    // items.
    itemCount = int32_t(r) + 1;
  }
  int32_t g = ScanGroupOfItem(table, int32_t(r), nullptr);
  if (g < 0) {
    Note(problem, reader, "not enough memory for the alternatives");
    return true;
  }
  ScanGroup& group = table.groups[g];
  // Each dropped entry's confirmed memory is released first, because resetting the count would
  // lose the pointers. The items array itself stays for the new entries.
  for (int32_t i = 0; i < group.alternatives.count; ++i) MemFreeAndNil(group.alternatives.items[i].confirmed);
  group.alternatives.count = 0;
  int32_t largestPrimary = 0, largestTotal = 0;
  // The result is not used: a list that breaks off keeps the entries read so far, and the maxima
  // cover just those.
  ScanLogReadAlternatives(reader, int32_t(c), group.alternatives, p, line, &largestPrimary, &largestTotal);
  group.alternativesLoaded = true;
  group.largestTotalVotes = largestTotal;
  group.largestPrimaryVotes = largestPrimary;
  return true;
}

}  // namespace zova
