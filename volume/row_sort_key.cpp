#include "volume/row_sort_key.h"

#include <algorithm>
#include <cstring>

#include "base/codepage_case.h"
#include "volume/row_fields.h"
#include "volume/volume_settings.h"

namespace zova {

namespace {

// Name bytes: the end of a name part, and a number, sort before any unit.
constexpr uint8_t kPartEnd = 0;
constexpr uint8_t kNumber = 1;
constexpr uint8_t kFirstUnitByte = 2;
// Units from here take three bytes, the rest two.
constexpr char16_t kWideUnits = 0xFD00;
constexpr uint8_t kWideUnitByte = 0xFF;
constexpr uint8_t kMaxZeros = 0xFF;

// A head: group (1 byte), first word (4), raw flag (1), the column's value
// (8), the name (4 bytes a unit at most, two part ends, the extension flag),
// then the tie-breaks: second word (8), node or entry (1), node (4), entry (4).
constexpr int32_t kValueHead = 1 + 4 + 1 + 8;
constexpr int32_t kMaxNameBytes = 4 * kVfsEntryNameMax + 3;
constexpr int32_t kMaxHeadBytes = kValueHead + kMaxNameBytes + 8 + 1 + 4 + 4;

enum KeyFlags : uint8_t { kDescending = 1, kNatural = 2, kHasTail = 4 };

struct KeyHeader {
  uint16_t headBytes;
  uint8_t flags;
  int8_t group;
  int32_t column;
};

// The row's fields behind a head that ends before the names.
struct KeyTail {
  VfsItemId id;
  int64_t value;
  int64_t secondWord;
  int32_t firstWord;
  int32_t group;
  CoarseDate date;
  uint8_t length;
  uint8_t base;
  uint8_t raw;
  uint8_t unused[7];
};

constexpr int32_t Align8(int32_t n) { return (n + 7) / 8 * 8; }
static_assert(kRowSortKeyMaxBytes >= int32_t(sizeof(KeyHeader)) + kMaxHeadBytes);
static_assert(kRowSortKeyMaxBytes >= Align8(int32_t(sizeof(KeyHeader)) + kValueHead) + int32_t(sizeof(KeyTail)) +
                                         2 * kVfsEntryNameMax);

bool NaturalNames() { return VolSettings().panelSortFlags & kPanelSortFlagsMask; }

bool IsDigit(char16_t u) { return u >= '0' && u <= '9'; }

// Follows WideCompareNatural: a run of digits counts as a number when what
// follows it is no letter and below 7Fh.
bool EndsNumber(char16_t u) { return u < 0x41 || (u >= 0x5B && u <= 0x60) || (u >= 0x7B && u <= 0x7E); }

struct Span {
  int32_t start;
  int32_t end;
};

// The next number at or after from; {length, length} when none.
Span NextNumber(const char16_t* s, int32_t from, int32_t length) {
  int32_t i = from;
  while (i < length) {
    if (!IsDigit(s[i])) {
      ++i;
      continue;
    }
    const int32_t start = i;
    while (i < length && IsDigit(s[i])) ++i;
    if (i == length || EndsNumber(s[i])) return {start, i};
  }
  return {length, length};
}

// Bytes in order: every value written so that byte order is its order.
class HeadWriter {
 public:
  explicit HeadWriter(uint8_t* out) : out_(out) {}

  int32_t Size() const { return size_; }
  void Byte(uint8_t b) { out_[size_++] = b; }
  void Signed8(int32_t v) { Byte(uint8_t(v) ^ 0x80u); }
  void Signed32(int32_t v) { Big(uint32_t(v) ^ 0x80000000u, 4); }
  void Signed64(int64_t v) { Big(uint64_t(v) ^ 0x8000000000000000u, 8); }
  void Unit(char16_t u) {
    if (u >= kWideUnits) Byte(kWideUnitByte);
    else u = char16_t(u + (kFirstUnitByte << 8));
    Big(u, 2);
  }
  // Reverses the order of what was written from `from` on.
  void Invert(int32_t from) {
    for (int32_t i = from; i < size_; ++i) out_[i] = uint8_t(~out_[i]);
  }

 private:
  void Big(uint64_t v, int32_t bytes) {
    for (int32_t i = bytes - 1; i >= 0; --i) Byte(uint8_t(v >> (8 * i)));
  }

  uint8_t* out_;
  int32_t size_ = 0;
};

// A number: its digits without leading zeros, fewer first; then more
// leading zeros first.
void WriteNumber(HeadWriter& w, const char16_t* s, Span number) {
  int32_t z = number.start;
  while (z < number.end && s[z] == '0') ++z;
  w.Byte(kNumber);
  w.Byte(uint8_t(number.end - z));
  for (int32_t k = z; k < number.end; ++k) w.Byte(uint8_t(s[k] - '0'));
  w.Byte(uint8_t(kMaxZeros - (z - number.start)));
}

// One name part (s, upper-cased as `mapped`), then its end.
void WritePart(HeadWriter& w, const char16_t* s, const char16_t* mapped, int32_t length, bool natural) {
  int32_t p = 0;
  if (natural) {
    for (Span number = NextNumber(s, p, length); number.start < length; number = NextNumber(s, p, length)) {
      for (int32_t i = p; i < number.start; ++i) w.Unit(mapped[i]);
      WriteNumber(w, s, number);
      p = number.end;
    }
  }
  for (int32_t i = p; i < length; ++i) w.Unit(mapped[i]);
  w.Byte(kPartEnd);
}

void WriteName(HeadWriter& w, const RowFields& f, bool natural) {
  char16_t mapped[kVfsEntryNameMax];
  WideUpcaseCopy(f.name, mapped, f.length);
  WritePart(w, f.name, mapped, f.base, natural);
  const bool extension = f.base < f.length;
  w.Byte(extension ? 1 : 0);
  if (extension) WritePart(w, f.name + f.base, mapped + f.base, f.length - f.base, natural);
}

// The column's value; false when the order may go on by fields the bytes
// cannot hold.
bool WriteColumn(HeadWriter& w, const RowFields& f, RowColumnKind kind, bool descending) {
  if (kind != RowColumnKind::Size) w.Byte(f.raw ? 1 : 0);  // raw-found rows last in either direction
  const bool valued = kind == RowColumnKind::Size || kind == RowColumnKind::Position ||
                      (kind == RowColumnKind::Modified && !f.raw);
  const int32_t from = w.Size();
  if (valued) w.Signed64(f.value);
  if (descending) w.Invert(from);
  return kind != RowColumnKind::Modified;
}

// The head; false when it ends before the names.
bool WriteHead(HeadWriter& w, const RowFields& f, int32_t column, bool descending, bool natural) {
  w.Signed8(f.group);
  w.Signed32(f.firstWord);
  if (!WriteColumn(w, f, RowColumnKindOf(column), descending)) return false;
  const int32_t namesFrom = w.Size();
  WriteName(w, f, natural);
  if (descending && RowColumnReversesNames(column)) w.Invert(namesFrom);
  w.Signed64(f.secondWord);
  w.Byte(VfsItemIsNode(f.id) ? 0 : 1);
  w.Signed32(f.id.node);
  w.Signed32(f.id.entry);
  return true;
}

const KeyHeader& HeaderOf(const void* key) { return *static_cast<const KeyHeader*>(key); }

const uint8_t* HeadBytes(const void* key) { return static_cast<const uint8_t*>(key) + sizeof(KeyHeader); }

int32_t TailOffset(const KeyHeader& h) { return Align8(int32_t(sizeof(KeyHeader)) + h.headBytes); }

int32_t WriteTail(const RowFields& f, uint8_t* at) {
  const KeyTail tail{f.id,           f.value,          f.secondWord,     f.firstWord,  f.group,
                     f.date,         uint8_t(f.length), uint8_t(f.base), uint8_t(f.raw), {}};
  std::memcpy(at, &tail, sizeof tail);
  std::memcpy(at + sizeof tail, f.name, size_t(f.length) * sizeof(char16_t));
  return int32_t(sizeof tail) + f.length * int32_t(sizeof(char16_t));
}

RowFields FieldsOfTail(const void* key) {
  const auto* at = static_cast<const uint8_t*>(key) + TailOffset(HeaderOf(key));
  const auto& t = *reinterpret_cast<const KeyTail*>(at);
  RowFields f;
  f.id = t.id;
  f.group = t.group;
  f.firstWord = t.firstWord;
  f.secondWord = t.secondWord;
  f.raw = t.raw;
  f.value = t.value;
  f.date = t.date;
  f.name = reinterpret_cast<const char16_t*>(at + sizeof t);
  f.length = t.length;
  f.base = t.base;
  return f;
}

uint8_t FlagsFor(bool descending, bool natural) {
  return uint8_t((descending ? kDescending : 0) | (natural ? kNatural : 0));
}

}  // namespace

int32_t RowSortKeyMake(const VfsTree& volume, const VfsEntryRecord& record, int32_t column, bool descending,
                       void* out) {
  auto* bytes = static_cast<uint8_t*>(out);
  const RowFields f = RowFieldsOf(volume, record, column);
  const bool natural = NaturalNames();
  HeadWriter w(bytes + sizeof(KeyHeader));
  const bool complete = WriteHead(w, f, column, descending, natural);
  KeyHeader h{uint16_t(w.Size()), FlagsFor(descending, natural), int8_t(f.group), column};
  if (complete) {
    std::memcpy(bytes, &h, sizeof h);
    return int32_t(sizeof h) + w.Size();
  }
  h.flags |= kHasTail;
  std::memcpy(bytes, &h, sizeof h);
  const int32_t at = TailOffset(h);
  std::memset(bytes + sizeof h + w.Size(), 0, size_t(at - int32_t(sizeof h) - w.Size()));
  return at + WriteTail(f, bytes + at);
}

bool RowSortKeyServes(const void* key, int32_t column, bool descending) {
  const KeyHeader& h = HeaderOf(key);
  return RowColumnKindOf(h.column) == RowColumnKindOf(column) &&
         RowColumnReversesNames(h.column) == RowColumnReversesNames(column) &&
         (h.flags & ~kHasTail) == FlagsFor(descending, NaturalNames());
}

int32_t RowSortKeyGroup(const void* key) { return HeaderOf(key).group; }

RowSortKeyHead RowSortKeyHeadOf(const void* key) { return RowSortKeyHead{HeadBytes(key), HeaderOf(key).headBytes}; }

int RowSortKeyCompare(const void* a, const void* b) {
  const KeyHeader& ha = HeaderOf(a);
  const KeyHeader& hb = HeaderOf(b);
  const int r = std::memcmp(HeadBytes(a), HeadBytes(b), std::min(ha.headBytes, hb.headBytes));
  if (r != 0) return r < 0 ? -1 : 1;
  if (ha.headBytes != hb.headBytes) return ha.headBytes < hb.headBytes ? -1 : 1;
  if (!(ha.flags & hb.flags & kHasTail)) return 0;
  return RowFieldsCompare(FieldsOfTail(a), FieldsOfTail(b), ha.column, ha.flags & kDescending);
}

}  // namespace zova
