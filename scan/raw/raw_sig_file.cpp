#include "scan/raw/raw_sig_file.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "base/dos_file.h"
#include "base/text_reader.h"

namespace zova {
namespace {

constexpr int32_t kSortLineBreak = 80;
constexpr size_t kSortNameMax = 80;

struct OptionBit {
  uint32_t bit;
  bool RawFileType::*field;
  bool applied;  // clear bits clear the field only when the mask is not exactly the bit
};
constexpr OptionBit kOptionBits[] = {
    {0x1, &RawFileType::notReliable, true},       {0x2, &RawFileType::denseData, true},
    {0x4, &RawFileType::container, true},         {0x8, &RawFileType::noFsCalc, true},
    {0x10, &RawFileType::disabled, true},         {0x20, &RawFileType::chained, false},
    {0x40, &RawFileType::selfNesting, false},     {0x80, &RawFileType::lastMarkerWins, false},
    {0x100, &RawFileType::endMarkerOptional, false}, {0x200, &RawFileType::noEndSize, false},
    {0x800, &RawFileType::textFile, false},
};

bool IsAlnum(uint8_t c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

int32_t HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Up to two hexadecimal digits at p; -1 when there is none.
int32_t Hex2(const char*& p) {
  int32_t v = HexValue(*p);
  if (v < 0) return -1;
  ++p;
  const int32_t w = HexValue(*p);
  if (w >= 0) {
    v = v * 16 + w;
    ++p;
  }
  return v;
}

// A decimal or "0x" hexadecimal number, optionally negative.
bool Number(const char*& p, int64_t& out) {
  const char* q = p;
  while (*q == ' ' || *q == '\t') ++q;
  bool negative = false;
  if (*q == '-') {
    negative = true;
    ++q;
  }
  uint64_t v = 0;
  int digits = 0;
  if (q[0] == '0' && (q[1] == 'x' || q[1] == 'X') && HexValue(q[2]) >= 0) {
    q += 2;
    for (; HexValue(*q) >= 0; ++q, ++digits) {
      if (v >> 60) return false;
      v = v * 16 + uint64_t(HexValue(*q));
    }
  } else {
    for (; *q >= '0' && *q <= '9'; ++q, ++digits) {
      if (v > (uint64_t(INT64_MAX) - 9) / 10) return false;
      v = v * 10 + uint64_t(*q - '0');
    }
  }
  if (digits == 0 || v > uint64_t(INT64_MAX)) return false;
  out = negative ? -int64_t(v) : int64_t(v);
  p = q;
  return true;
}

bool Number32(const char*& p, int32_t& out) {
  int64_t v = 0;
  if (!Number(p, v) || v < INT32_MIN || v > INT32_MAX) return false;
  out = int32_t(v);
  return true;
}

// "key[name]=" at the line start: the name and the text after "=".
bool KeyName(const char* line, const char* key, std::string& name, const char*& rest) {
  const size_t k = std::strlen(key);
  if (std::strncmp(line, key, k) != 0 || line[k] != '[') return false;
  const char* from = line + k + 1;
  const char* close = std::strchr(from, ']');
  if (!close || close[1] != '=' || close == from || close - from > kRawNameMax) return false;
  name.assign(from, size_t(close - from));
  rest = close + 2;
  return true;
}

bool SameSignature(const RawSignature& a, const RawSignature& b) {
  return a.type == b.type && a.offMin == b.offMin && a.offMax == b.offMax && a.cond == b.cond && a.bytes == b.bytes &&
         a.mask == b.mask;
}

void InsertSignature(RawTypeList& list, RawSignature s) {
  for (const RawSignature& e : list.signatures)
    if (SameSignature(e, s)) return;  // loading a file twice adds nothing
  auto first = std::find_if(list.signatures.begin(), list.signatures.end(),
                            [&s](const RawSignature& e) { return e.type == s.type; });
  auto at = first;
  while (at != list.signatures.end() && at->type == s.type) ++at;
  list.signatures.insert(first == list.signatures.end() ? list.signatures.end() : at, std::move(s));
}

bool ReadSignature(const char* line, RawTypeList& list, bool extended) {
  std::string name;
  const char* p = nullptr;
  if (!KeyName(line, extended ? "ft_signex" : "ft_sign", name, p)) return false;
  int32_t offMin = 0, offMax = 0, length = 0, cond = 0;
  if (!Number32(p, offMin) || *p++ != ',' || !Number32(p, offMax) || *p++ != ',' || !Number32(p, length) ||
      *p++ != ',')
    return false;
  if (extended && (!Number32(p, cond) || *p++ != ',')) return false;
  if (int32_t(list.signatures.size()) >= kRawMaxSignatures) return true;
  const int32_t t = RawTypeFindOrAdd(list, name, true, nullptr);
  if (t == 0) return true;
  RawSignature s;
  if (!SigFromText(s, p)) return true;
  // Offsets that reach before the file or beyond what a block holds are
  // refused: they would make the match read outside its data.
  if (!RawSigBoundsValid(offMin, offMax, s.length())) return true;
  list.table->types[size_t(t)].isGroup = false;
  s.type = uint16_t(t);
  s.offMin = offMin;
  s.offMax = offMax;
  const uint8_t c = uint8_t(cond & 0xFF);
  s.cond = extended ? (c == 1 ? RawSigCond::kAnd : c == 2 ? RawSigCond::kAndNot : RawSigCond::kOr) : RawSigCond::kOr;
  InsertSignature(list, std::move(s));
  return true;
}

bool ReadSort(TextReader* reader, char* line, RawTypeList& list, bool& eof) {
  if (std::strncmp(line, "ft_sort=\"", 9) != 0) return false;
  const char* p = line + 9;
  int32_t n = 0;
  if (!Number32(p, n) || *p++ != ';') return false;
  n = std::clamp(n, 0, kRawMaxDisplay);
  std::vector<uint16_t> rows;
  std::string text(p);
  size_t at = 0;
  while (int32_t(rows.size()) < n) {
    size_t q = at;
    while (q < text.size() && (text[q] == ' ' || text[q] == '\t')) ++q;
    if (q < text.size() && text[q] == '\\' && q + 1 == text.size()) {
      if (!reader || !TextReaderReadLine(reader, line)) {
        eof = true;
        return true;
      }
      text = line;
      at = 0;
      continue;
    }
    if (at >= text.size()) break;
    size_t end = text.find(',', at);
    const bool last = end == std::string::npos;
    std::string name = text.substr(at, last ? std::string::npos : end - at);
    if (!name.empty() && name.back() == '"') name.pop_back();
    if (name.size() > size_t(kRawNameMax)) name.resize(size_t(kRawNameMax));
    if (name.empty() || RawNameEquals(name, "Removed")) break;
    const int32_t t = RawTypeFindOrAdd(list, name, true, nullptr);
    if (t == 0) break;
    rows.push_back(uint16_t(t));
    if (last) break;
    at = end + 1;
  }
  list.order = rows;
  list.mainCount = int32_t(rows.size());
  return true;
}

}  // namespace

int32_t SigToText(const uint8_t* bytes, const uint8_t* mask, int32_t length, int32_t room, char* out) {
  if (room <= 0 || !out) return 0;
  int32_t n = 0;
  auto put = [&](const char* text, int32_t k) {
    // The terminating zero takes one place of the room.
    if (n + k > room - 1) return false;
    std::memcpy(out + n, text, size_t(k));
    n += k;
    return true;
  };
  for (int32_t i = 0; i < length; ++i) {
    const uint8_t m = mask ? mask[i] : 0xFF;
    char form[8];
    if (m == 0) {
      if (!put("?", 1)) break;
      continue;
    }
    if (IsAlnum(bytes[i])) {
      form[0] = char(bytes[i]);
      if (!put(form, 1)) break;
    } else {
      std::snprintf(form, sizeof form, "\\x%02X", bytes[i]);
      if (!put(form, 4)) break;
    }
    if (m != 0xFF) {
      std::snprintf(form, sizeof form, "\\m%02X", m);
      if (!put(form, 4)) break;
    }
  }
  out[n] = 0;
  return n;
}

std::string SigToText(const RawSignature& s) {
  // Room for the longest form of every byte: nothing is ever cut.
  std::string text(size_t(s.length()) * 8 + 1, '\0');
  const int32_t n = SigToText(s.bytes.data(), s.mask.empty() ? nullptr : s.mask.data(), s.length(),
                              int32_t(text.size()), text.data());
  text.resize(size_t(n));
  return text;
}

int32_t SigFromText(uint8_t* bytes, uint8_t* mask, int32_t maxLength, const char* p, bool* hasMask) {
  int32_t n = 0;
  bool masked = false;
  while (p && *p && n < maxLength) {
    if (p[0] == '\\' && p[1] == 'm') {
      const char* q = p + 2;
      const int32_t v = Hex2(q);
      if (v >= 0) {
        if (n > 0 && v != 0xFF) {
          mask[n - 1] = uint8_t(v);
          masked = true;
        }
        p = q;
        continue;
      }
    }
    uint8_t b = 0, m = 0xFF;
    if (p[0] == '?') {
      b = '-';
      m = 0;
      masked = true;
      ++p;
    } else if (p[0] == '\\' && p[1] == '\\') {
      b = '\\';
      p += 2;
    } else if (p[0] == '\\' && p[1] == '?') {
      b = '?';
      p += 2;
    } else if (p[0] == '\\' && p[1] == 'x') {
      const char* q = p + 2;
      const int32_t v = Hex2(q);
      if (v < 0) {
        b = uint8_t(*p++);
      } else {
        b = uint8_t(v);
        p = q;
      }
    } else {
      b = uint8_t(*p++);
    }
    bytes[n] = b;
    mask[n] = m;
    ++n;
  }
  if (hasMask) *hasMask = masked;
  return n;
}

bool SigFromText(RawSignature& s, const char* text) {
  s.bytes.assign(size_t(kRawSigMaxBytes), 0);
  s.mask.assign(size_t(kRawSigMaxBytes), 0);
  bool masked = false;
  const int32_t n = SigFromText(s.bytes.data(), s.mask.data(), kRawSigMaxBytes, text, &masked);
  s.bytes.resize(size_t(n));
  s.mask.resize(size_t(n));
  if (!masked || std::all_of(s.mask.begin(), s.mask.end(), [](uint8_t m) { return m == 0xFF; })) s.mask.clear();
  return n > 0;
}

uint32_t RawTypeOptionWord(const RawFileType& t) {
  uint32_t w = 0;
  for (const OptionBit& o : kOptionBits)
    if (t.*o.field) w |= o.bit;
  return w;
}

void RawTypeApplyOptionWord(RawFileType& t, uint32_t word, uint32_t optionMask) {
  for (const OptionBit& o : kOptionBits) {
    if (word & o.bit)
      t.*o.field = true;
    else if (o.applied || optionMask != o.bit)
      t.*o.field = false;
  }
}

namespace {

constexpr std::string_view kLineEnd = "\r\n";

// The definition lines appended to one text, each with its CR LF: a save
// makes them every few seconds.
class TypeListText {
 public:
  explicit TypeListText(std::string& text) : text_(text) {}

  void Emit(const RawTypeList& list) {
    const RawTypeTable& table = *list.table;
    const int32_t count = std::min(table.typeCount, kRawTypeSlots);
    Text("ft_opmask=").Hex(kRawOptionMaskWritten).End();
    for (int32_t n = kRawFirstType + 1; n < count; ++n) {
      const RawFileType& t = table.types[size_t(n)];
      if (t.name.empty()) continue;
      Key("ft_op[", t.name).Hex(RawTypeOptionWord(t)).End();
      if (t.scmxofs != 0) Key("ft_op_scmxofs[", t.name).Dec(t.scmxofs).End();
      if (n >= kRawFirstUserType && !t.extList.empty()) Key("ft_ext[", t.name).Text(t.extList).End();
      if (t.minSize > 0 || t.maxSize > 0) Key("ft_szb[", t.name).Dec(t.minSize).Text(";").Dec(t.maxSize).End();
    }
    for (const RawSignature& s : list.signatures) {
      if (s.type < kRawFirstUserType || s.type >= count || s.bytes.empty()) continue;
      const std::string& name = table.types[s.type].name;
      const bool any = s.cond == RawSigCond::kOr;
      Key(any ? "ft_sign[" : "ft_signex[", name).Dec(s.offMin).Text(",").Dec(s.offMax).Text(",").Dec(s.length());
      if (!any) Text(",").Dec(int64_t(s.cond));
      Text(",").Text(SigToText(s)).End();
    }
    size_t lineStart = text_.size();
    Text("ft_sort=\"").Dec(list.mainCount).Text(";");
    const int32_t rows = std::min<int32_t>(list.mainCount, int32_t(list.order.size()));
    for (int32_t i = 0; i < rows; ++i) {
      const uint16_t r = list.order[size_t(i)];
      if (r >= kRawTypeSlots || table.types[r].name.empty()) continue;
      text_.append(table.types[r].name, 0, kSortNameMax);
      text_ += ',';
      if (int32_t(text_.size() - lineStart) >= kSortLineBreak && i + 1 < rows) {
        Text("\\").End();
        lineStart = text_.size();
      }
    }
    Text("\"").End();
  }

 private:
  // "KEY[NAME]=" begins a line.
  TypeListText& Key(const char* key, const std::string& name) { return Text(key).Text(name).Text("]="); }
  TypeListText& Text(std::string_view text) {
    text_.append(text);
    return *this;
  }
  TypeListText& Dec(int64_t v) { return Number(v, 10); }
  // "0x" and the lower-case digits.
  TypeListText& Hex(uint64_t v) { return Text("0x").Number(v, 16); }
  template <class Value>
  TypeListText& Number(Value v, int base) {
    char digits[24];
    const auto r = std::to_chars(digits, digits + sizeof digits, v, base);
    text_.append(digits, size_t(r.ptr - digits));
    return *this;
  }
  void End() { text_.append(kLineEnd); }

  std::string& text_;
};

std::string TypeListLinesText(const RawTypeList& list) {
  std::string text;
  TypeListText(text).Emit(list);
  return text;
}

}  // namespace

std::vector<std::string> RawTypeListLines(const RawTypeList& list) {
  const std::string text = TypeListLinesText(list);
  std::vector<std::string> out;
  for (size_t at = 0; at < text.size();) {
    const size_t end = text.find(kLineEnd, at);
    out.emplace_back(text, at, end - at);
    at = end + kLineEnd.size();
  }
  return out;
}

bool RawTypeListWrite(uint16_t handle, const RawTypeList& list) {
  // The lines go out in one write, as a buffered file would take them.
  const std::string text = TypeListLinesText(list);
  uint32_t written = 0;
  return DosWriteHandle(handle, text.data(), uint32_t(text.size()), &written) && written == text.size();
}

bool RawTypeListReadLine(TextReader* reader, char* line, RawTypeList& list, bool& eof) {
  std::string name;
  const char* p = nullptr;
  if (std::strncmp(line, "ft_opmask=", 10) == 0) {
    p = line + 10;
    int64_t v = 0;
    if (!Number(p, v)) return false;
    list.optionMask = uint32_t(v);
    return true;
  }
  if (KeyName(line, "ft_op", name, p)) {
    int64_t v = 0;
    if (!Number(p, v)) return false;
    if (const int32_t t = RawTypeFindOrAdd(list, name, true, nullptr))
      RawTypeApplyOptionWord(list.table->types[size_t(t)], uint32_t(v), list.optionMask);
    return true;
  }
  if (KeyName(line, "ft_op_scmxofs", name, p)) {
    int32_t v = 0;
    if (!Number32(p, v)) return false;
    if (const int32_t t = RawTypeFindOrAdd(list, name, true, nullptr))
      list.table->types[size_t(t)].scmxofs = std::max(v, 0);
    return true;
  }
  if (KeyName(line, "ft_ext", name, p)) {
    const int32_t t = RawTypeFindOrAdd(list, name, true, nullptr);
    if (t >= kRawFirstUserType) list.table->types[size_t(t)].extList = RawExtListNormalize(p);
    return true;
  }
  if (KeyName(line, "ft_szb", name, p)) {
    int64_t lo = 0, hi = 0;
    if (!Number(p, lo) || *p++ != ';' || !Number(p, hi)) return false;
    if (const int32_t t = RawTypeFindOrAdd(list, name, true, nullptr)) {
      RawFileType& e = list.table->types[size_t(t)];
      e.minSize = std::max<int64_t>(lo, 0);
      e.maxSize = std::max<int64_t>(hi, 0);
      if (e.maxSize > 0 && e.maxSize < e.minSize) e.maxSize = 0;
    }
    return true;
  }
  if (ReadSignature(line, list, false) || ReadSignature(line, list, true)) return true;
  return ReadSort(reader, line, list, eof);
}

}  // namespace zova
