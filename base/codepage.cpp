#include "base/codepage.h"

#include <cstring>

#include "base/endian.h"
#include "base/mem.h"
#include "base/utf.h"

namespace zova {

int CurrentCodepage = -1;
int OemCodepage = -1;
int UiCodepage = -1;
int ScreenCodepage = -1;
bool TranslitEnable = true;
bool ViewTranslit = false;

namespace {

CodepageEntry g_rows[kCodepageMaxRows];
int g_count = 0;

constexpr uint32_t kMaxNumber = 0xFFFFFFFFu;
constexpr int kLineEndSearch = 128;  // a header line ends within this many bytes
constexpr int kMinTableBytes = 16;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsSpace(char c) { return c == ' ' || c == '\t'; }
bool IsLineEnd(uint8_t c) { return c == '\r' || c == '\n'; }

char ToLowerAscii(char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; }

bool EqualsNoCase(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b)
    if (ToLowerAscii(*a) != ToLowerAscii(*b)) return false;
  return *a == *b;
}

// Copies s[0, n) without its leading and trailing blanks, at most max bytes.
void CopyTrimmed(char* dst, const char* s, size_t n, size_t max) {
  while (n && IsSpace(*s)) ++s, --n;
  while (n && IsSpace(s[n - 1])) --n;
  if (n > max) n = max;
  std::memcpy(dst, s, n);
  dst[n] = 0;
}

enum class TableKind { kBytes, kTranslit, kUpcase, kUnknown };

TableKind KindFromText(const char* kind) {
  if (EqualsNoCase(kind, "UTF-16")) return TableKind::kBytes;
  if (EqualsNoCase(kind, "Translit")) return TableKind::kTranslit;
  if (EqualsNoCase(kind, "Upcase")) return TableKind::kUpcase;
  return TableKind::kUnknown;
}

int KindByteOf(TableKind kind) { return kind == TableKind::kBytes ? kCodepageKindUnits : kCodepageKindBytes; }

// At most 128 entries of a definition are taken.
int TakenEntries(int count) { return count < kCodepageHighBytes ? count : kCodepageHighBytes; }

void CopyBytes(uint8_t* dst, const uint8_t* table, int size) {
  if (size > 0) std::memcpy(dst, table, size_t(TakenEntries(size)));
}

// A byte table always holds 128 units; what the definition lacks has no character.
char16_t* ByteTableFrom(const uint8_t* table, int size) {
  auto* units = static_cast<char16_t*>(MemAlloc(kCodepageHighBytes * sizeof(char16_t)));
  if (!units) return nullptr;
  const int given = TakenEntries(size / 2);
  for (int i = 0; i < kCodepageHighBytes; ++i) {
    char16_t u = i < given ? LoadLe16(table + 2 * i) : kCodepageNoChar;
    // Units that stand for undecodable bytes must never be a character of a code page.
    if (u >= 0xDC00 && u <= 0xDCFF) u = kCodepageNoChar;
    units[i] = u;
  }
  return units;
}

uint8_t* ByteMapFrom(const uint8_t* table, int size) {
  auto* bytes = static_cast<uint8_t*>(MemAllocZero(kCodepageHighBytes));
  if (bytes) CopyBytes(bytes, table, size);
  return bytes;
}

int DefineTable(const char* name, TableKind kind, int kindByte, const uint8_t* table, int size) {
  if (kind == TableKind::kUnknown || kindByte != KindByteOf(kind) || size < 0 || (size && !table)) return -1;
  const int row = CodepageIndexOrAdd(name);
  if (row < 0) return -1;
  CodepageEntry& e = g_rows[row];
  switch (kind) {
    case TableKind::kBytes:
      if (!e.byteTable) e.byteTable = ByteTableFrom(table, size);
      break;
    case TableKind::kUpcase:
      if (!e.upcaseTable) e.upcaseTable = ByteMapFrom(table, size);
      break;
    case TableKind::kTranslit:
      if (!e.translitTable) {
        e.translitTable = ByteMapFrom(table, size);
      } else {
        CopyBytes(e.translitTable, table, size);
      }
      break;
    case TableKind::kUnknown:
      return -1;
  }
  return row;
}

// The header text of a record at data: its length, and where the line end
// (CR or LF, and one more CR or LF after it) ends; false without a line end.
bool HeaderLineFind(const uint8_t* data, size_t size, size_t* length, size_t* next) {
  const size_t limit = size < size_t(kLineEndSearch) ? size : size_t(kLineEndSearch);
  size_t eol = 1;
  while (eol < limit && !IsLineEnd(data[eol])) ++eol;
  if (eol >= limit) return false;
  *length = eol;
  *next = eol + 1;
  if (*next < size && IsLineEnd(data[*next])) ++*next;
  return true;
}

}  // namespace

uint32_t CodepageNumberFromName(const char* name) {
  if (!name) return 0;
  while (*name && !IsDigit(*name)) ++name;
  uint64_t value = 0;
  for (; IsDigit(*name); ++name) {
    value = value * 10 + uint32_t(*name - '0');
    if (value > kMaxNumber) return 0;
  }
  return uint32_t(value);
}

int CodepageIndexOf(uint32_t number) {
  if (number == 0) return -1;
  for (int i = 0; i < g_count; ++i)
    if (g_rows[i].number == number) return i;
  return -1;
}

int CodepageIndexOf(const char* name) { return CodepageIndexOf(CodepageNumberFromName(name)); }

int CodepageIndexOrAdd(const char* name) {
  const uint32_t number = CodepageNumberFromName(name);
  if (number == 0) return -1;
  const int found = CodepageIndexOf(number);
  if (found >= 0) {
    CodepageEntry& e = g_rows[found];
    if (!e.name || std::strlen(name) > std::strlen(e.name)) {
      char* copy = static_cast<char*>(MemDup(name, std::strlen(name) + 1));
      if (copy) {
        MemFreeAndNil(e.name);
        e.name = copy;
      }
    }
    return found;
  }
  if (g_count >= kCodepageMaxRows) return -1;
  CodepageEntry& e = g_rows[g_count];
  e = CodepageEntry{};
  e.number = number;
  e.name = static_cast<char*>(MemDup(name, std::strlen(name) + 1));
  return g_count++;
}

bool CodepageLineSplit(const char* header, char* name, char* kind) {
  const char* arrow = std::strstr(header, "->");
  if (!arrow) return false;
  CopyTrimmed(name, header, size_t(arrow - header), kCodepageNameMax);
  CopyTrimmed(kind, arrow + 2, std::strlen(arrow + 2), kCodepageNameMax);
  return name[0] && kind[0];
}

int CodepageDefine(const char* header, int kind, const uint8_t* table, int size) {
  if (!header) return -1;
  char name[kCodepageNameMax + 1];
  char kindText[kCodepageNameMax + 1];
  if (CodepageLineSplit(header, name, kindText)) return DefineTable(name, KindFromText(kindText), kind, table, size);
  // "-> UTF-16" with no name must not become code page 16.
  if (std::strstr(header, "->")) return -1;
  return DefineTable(header, TableKind::kBytes, kind, table, size);
}

int CodepageDefine(uint32_t number, int kind, const uint8_t* table, int size) {
  char name[16];
  char* p = name + sizeof name;
  *--p = 0;
  do {
    *--p = char('0' + number % 10);
    number /= 10;
  } while (number);
  *--p = 'p';
  *--p = 'c';
  return CodepageDefine(p, kind, table, size);
}

int CodepageFileRecordParse(const uint8_t* data, size_t size, size_t* used) {
  *used = 0;
  size_t length = 0;
  size_t pos = 0;
  if (!data || !HeaderLineFind(data, size, &length, &pos)) return -1;
  if (pos >= size || size - pos - 1 < size_t(kMinTableBytes)) return -1;
  const int kind = data[pos++];
  if (kind != kCodepageKindBytes && kind != kCodepageKindUnits) return -1;
  char header[kCodepageHeaderMax + 1];
  if (length > size_t(kCodepageHeaderMax)) length = kCodepageHeaderMax;
  std::memcpy(header, data, length);
  while (length && header[length - 1] == ' ') --length;
  header[length] = 0;
  const size_t tableBytes = size_t(kCodepageHighBytes) << kind;
  const size_t taken = size - pos < tableBytes ? size - pos : tableBytes;
  *used = pos + taken;
  return CodepageDefine(header, kind, data + pos, int(taken));
}

void CodepageDataLoad(const uint8_t* data, size_t size) {
  if (size <= size_t(kMinTableBytes)) return;
  size_t pos = 0;
  while (pos < size) {
    size_t used = 0;
    if (CodepageFileRecordParse(data + pos, size - pos, &used) < 0) return;
    pos += used;
  }
}

int CodepageCount() { return g_count; }

CodepageEntry* CodepageRow(int row) {
  if (row == -1) row = CurrentCodepage;
  return row >= 0 && row < g_count ? &g_rows[row] : nullptr;
}

uint32_t CodepageNumber(int row) { return row >= 0 && row < g_count ? g_rows[row].number : 0; }

int CodepageNameWide(int row, char16_t* dst, int maxlen) {
  if (maxlen < 0) maxlen = 0;
  if (row < 0 || row >= g_count || !g_rows[row].name) {
    dst[0] = 0;
    return 0;
  }
  return Utf8ToWideN(g_rows[row].name, dst, -1, maxlen);
}

namespace {
// The built-in code pages exist from the start, before any caller runs.
[[maybe_unused]] const bool g_defaultsDefined = (CodepageDefaultsInit(), true);
}  // namespace

}  // namespace zova
