// FormatCore on random formats. Two kinds of input:
// - a raw format with a zero-filled record of random length (every text
//   pointer is null, so nothing outside the record is ever read), and the
//   same format in signature mode;
// - a format built from tokens with a record laid out for it, whose pointer
//   slots point only at fixed test texts.
// Output buffers are exactly maxlen + 1 units, so any overrun is caught.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "base/format.h"
#include "base/format_settings.h"
#include "fuzz/fuzz_input.h"

namespace {

using zova::ArgRecord;

constexpr size_t kPoolText = 64;
constexpr size_t kMaxRecord = 512;

// Texts padded with zeros, so they can be read as UTF-8 or as UTF-16.
struct Pool {
  // Texts are copied without their terminators, so the zero fill supplies them in either width;
  // the longest takes 20 of the 64 bytes. The alignment lets a row be read as char16_t. The twelve
  // rows are the 5 narrow and 7 wide texts below, and a new text needs a new row.
  alignas(8) uint8_t text[12][kPoolText] = {};
  Pool() {
    const char* narrow[] = {"", "plain", "with space", "\xC3\xA9\xF0\x9F\x98\x80 x", "\xFF\xC3 bad \xE2\x82"};
    const char16_t* wide[] = {u"",           u"wide",          u"w s",       u"\u00E9\U0001F600",
                              u"\xD800 lone", u"\xDC00\xD800", u"abcdefghij"};
    int i = 0;
    for (const char* s : narrow) std::memcpy(text[i++], s, std::strlen(s));
    for (const char16_t* s : wide) {
      size_t n = 0;
      while (s[n]) ++n;
      std::memcpy(text[i++], s, n * 2);
    }
  }
};
const Pool kPool;

using zova::fuzz::Input;

void Check(const std::string& fmt, const uint8_t* args, size_t size, int maxlen) {
  auto narrow = std::make_unique<char[]>(size_t(maxlen) + 1);
  int n = zova::FormatCore(narrow.get(), fmt.c_str(), args, size, maxlen, false);
  if (n < 0 || n > maxlen || narrow[size_t(n)] != 0) __builtin_trap();
  auto wide = std::make_unique<char16_t[]>(size_t(maxlen) + 1);
  n = zova::FormatCore(wide.get(), fmt.c_str(), args, size, maxlen, true);
  if (n < 0 || n > maxlen || wide[size_t(n)] != 0) __builtin_trap();
}

void RawFormat(Input& in) {
  const int maxlen = in.Byte();
  const size_t recordSize = in.Word() % kMaxRecord;
  zova::SetNbspByte(in.Byte());
  // Takes all the remaining input, so the other values have to be read before it.
  const std::string fmt = in.Text(SIZE_MAX);
  const std::unique_ptr<uint8_t[]> zeros(new uint8_t[recordSize + 1]());
  Check(fmt, zeros.get(), recordSize, maxlen);
  Check(fmt, nullptr, 0, maxlen);
}

// Builds conversions and the record they consume, by the formatter's slot
// rules; the last token's literal never runs into the next conversion.
class Builder {
 public:
  explicit Builder(Input& in) : in_(in) {}
  void Token();
  std::string fmt;
  ArgRecord rec;

 private:
  // A value takes its own size or the current minimum, whichever is larger, except that fixed8
  // ignores the minimum. With slotMin_ 12, a 4-byte value fills 12 bytes and a q value stays at 8.
  size_t IntSlot(int size, bool fixed8) const { return fixed8 ? 8 : std::max(slotMin_, size_t(size)); }
  size_t PtrSlot() const { return std::max(slotMin_, sizeof(void*)); }
  size_t SmallSlot() const { return std::max(slotMin_, size_t(4)); }
  void Flags(bool allowZero);
  // Going through uint16_t keeps the sign from spreading: -5 is stored as 0xFFFB with zeros above
  // it.
  void Star(int16_t v) { rec.slot(uint64_t(uint16_t(v)), SmallSlot()); }
  void WidthAndPrecision();
  void Literal();
  void Integer(bool size);
  void Text();
  void Bytes();

  Input& in_;
  // Set by a slot-minimum token and kept for the later tokens until another one changes it.
  size_t slotMin_ = 0;
  bool afterConversion_ = false;
};

void Builder::Flags(bool allowZero) {
  static const char kFlags[] = {0, ' ', '"', '\'', ',', '~', char(0xFF)};
  if (const char f = kFlags[in_.Byte() % sizeof kFlags]) fmt += f;
  if (in_.Byte() & 1) fmt += '-';
  if (allowZero && (in_.Byte() & 1)) fmt += '0';
}

// Star values go into the record in the order their stars stand in the format, width before
// precision, or the conversion would read the wrong slots. For how = 0x19 the text is *.* with two
// slots.
void Builder::WidthAndPrecision() {
  const uint8_t how = in_.Byte();
  if (how & 1) {
    fmt += '*';
    Star(int16_t(in_.Word()));
  } else if (how & 2) {
    fmt += std::to_string(in_.Byte());
  }
  if (how & 4) fmt += '+';
  if (how & 8) {
    fmt += '.';
    if (how & 16) {
      fmt += '*';
      Star(int16_t(in_.Word()));
    } else {
      fmt += std::to_string(in_.Byte() % 40);
    }
  }
}

void Builder::Literal() {
  const int n = in_.Byte() % 8;
  for (int i = 0; i < n; ++i) {
    char c = char(in_.Byte());
    // A percent sign would start a conversion with no argument in the record, and a zero would end
    // the C string early.
    if (c == '%' || c == 0) c = '.';
    // Conversions may end in a bare size letter, so after %l a literal d would be read as part of
    // it.
    if (i == 0 && afterConversion_ && std::isalnum(uint8_t(c))) c = '_';
    fmt += c;
  }
  afterConversion_ = false;
}

void Builder::Integer(bool size) {
  static const char kSizes[] = {0, 'h', 'l', 'p', 'I', 'q', 'Q'};
  static const char kLetters[] = "diuxXobV";
  fmt += '%';
  Flags(true);
  WidthAndPrecision();
  char sizeLetter = kSizes[in_.Byte() % sizeof kSizes];
  // The modulus 7 keeps V, the eighth letter, out of the plain integers; only size tokens use it.
  char letter = size ? 'V' : kLetters[in_.Byte() % 7];
  // These two letters without a size are given I, which makes the value 8 bytes wide.
  if (!sizeLetter && (letter == 'i' || letter == 'V')) sizeLetter = 'I';
  const int bytes = sizeLetter == 'h' ? 2 : (sizeLetter == 'I' || sizeLetter == 'q' || sizeLetter == 'Q') ? 8 : 4;
  if (sizeLetter) fmt += sizeLetter;
  if (!sizeLetter || (in_.Byte() & 1)) fmt += letter;
  uint64_t value = 0;
  for (int i = 0; i < bytes; ++i) value |= uint64_t(in_.Byte()) << (8 * i);
  rec.slot(value, IntSlot(bytes, sizeLetter == 'q' || sizeLetter == 'Q'));
}

void Builder::Text() {
  static const char* kForms[] = {"s", "S", "W", "s8", "S8", "sc", "Sc"};
  fmt += '%';
  Flags(false);
  WidthAndPrecision();
  fmt += kForms[in_.Byte() % 7];
  // 0 to 11 choose a pool row and 12 a null pointer.
  const uint8_t pick = in_.Byte() % 13;
  rec.ptr(pick == 12 ? nullptr : kPool.text[pick]);
  // With slotMin_ 16 and 8-byte pointers, 8 bytes of padding follow the pointer; with a minimum of
  // 8 or less there are none.
  rec.pad(PtrSlot() - sizeof(void*));
}

void Builder::Bytes() {
  static const char* kForms[] = {"c", "cx", "cX", "csx", "csX"};
  fmt += '%';
  const uint8_t how = in_.Byte();
  size_t count = 0;
  if (how & 1) {
    count = 1 + in_.Byte() % 40;
    fmt += '*';
    Star(int16_t(count));
  } else if (how & 2) {
    count = 1 + in_.Byte() % 40;
    fmt += (how & 4) ? "." + std::to_string(count) : std::to_string(count);
  }
  fmt += kForms[in_.Byte() % 5];
  const size_t slot = SmallSlot();
  // Bytes are rounded up to whole slots: 5 bytes in 4-byte slots take 8, and 13 in 12-byte slots
  // take 24. Without a count one slot is used.
  const size_t consumed = count ? (count + slot - 1) / slot * slot : slot;
  for (size_t i = 0; i < consumed; ++i) rec.slot(in_.Byte(), 1);
}

void Builder::Token() {
  switch (in_.Byte() % 9) {
    // Returns instead of breaking, so the flag that Literal cleared is not set again below.
    case 0: Literal(); return;
    case 1: fmt += "\\"; fmt += "n\\~^$t"[in_.Byte() % 6]; break;
    case 2: fmt += (in_.Byte() & 1) ? "~" : "%%"; break;
    case 3: Integer(false); break;
    case 4: Integer(true); break;
    case 5: Text(); break;
    case 6: Bytes(); break;
    case 7: {
      static const int kMinimums[] = {0, 1, 2, 4, 8, 12, 16};
      const int n = kMinimums[in_.Byte() % 7];
      fmt += n ? "%" + std::to_string(n) + "$" : "%$";
      slotMin_ = size_t(n);
      break;
    }
    default: fmt += "%#"; break;
  }
  afterConversion_ = true;
}

void BuiltFormat(Input& in) {
  const int maxlen = in.Byte();
  static const uint8_t kNbsp[] = {0xFF, 0xA0, ' ', 0xFA};
  zova::SetNbspByte(kNbsp[in.Byte() % 4]);
  zova::SetKilobyteSetting((in.Byte() & 1) ? 1024 : 1000);
  zova::SetSizeUnitFirst(in.Byte() & 1);
  Builder b(in);
  for (int i = 0; i < 24 && !in.empty(); ++i) b.Token();
  // The whole record, then only its first half: reads stay inside either.
  Check(b.fmt, b.rec.data(), b.rec.size(), maxlen);
  Check(b.fmt, b.rec.data(), b.rec.size() / 2, maxlen);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input in(data, size);
  if (in.Byte() & 1)
    RawFormat(in);
  else
    BuiltFormat(in);
  return 0;
}
