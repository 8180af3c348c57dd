// ParseFormatted on random texts and formats. Two kinds of input:
// - a raw format and text with no record, or a zero-filled record of random
//   length (string destinations are then null and refused);
// - a format built from tokens with a record laid out for it, whose string
//   slots point at heap buffers of exactly the capacity the width gives.
// Records are exact-size heap blocks, so any store outside them is caught.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/endian.h"
#include "base/format_settings.h"
#include "fuzz/fuzz_input.h"
#include "base/parse.h"

namespace {

constexpr size_t kMaxRecord = 512;

using zova::fuzz::Input;

void Parse(const std::string& text, const std::string& fmt, const std::vector<uint8_t>& layout, size_t size,
           bool position) {
  const std::unique_ptr<uint8_t[]> rec(new uint8_t[std::max<size_t>(size, 1)]);
  std::copy_n(layout.begin(), size, rec.get());
  const int r = zova::ParseFormatted(text.c_str(), fmt.c_str(), size ? rec.get() : nullptr, size, position);
  if (r < -1 || (position && r > int(text.size()))) __builtin_trap();
}

void Raw(Input& in) {
  const bool position = in.Byte() & 1;
  const size_t low = in.Byte();
  const size_t recordSize = (low | (size_t(in.Byte()) << 8)) % kMaxRecord;
  zova::SetNbspByte(in.Byte());
  const std::string fmt = in.Text(in.Byte());
  const std::string text = in.Text(SIZE_MAX);
  const std::vector<uint8_t> zeros(recordSize);
  Parse(text, fmt, zeros, recordSize, position);
  Parse(text, fmt, zeros, 0, position);
}

// Builds conversions and the record they fill, by the parser's slot rules.
class Builder {
 public:
  explicit Builder(Input& in) : in_(in) {}
  void Token();
  std::string fmt;
  std::vector<uint8_t> rec;
  std::vector<std::unique_ptr<uint8_t[]>> buffers;

 private:
  size_t SmallSlot() const { return std::max(slotMin_, size_t(4)); }
  void Zeros(size_t n) { rec.insert(rec.end(), n, 0); }
  void Prefix(bool allowRest);
  int Width(int most);
  void Number();
  void String();
  void Bytes();

  Input& in_;
  size_t slotMin_ = 0;
  bool afterConversion_ = false;
};

void Builder::Prefix(bool allowRest) {
  static const char kFlags[] = {0, ' ', '"', '\'', ',', '?', '~'};
  fmt += '%';
  if (allowRest && (in_.Byte() & 1)) fmt += '.';
  if (const char f = kFlags[in_.Byte() % sizeof kFlags]) fmt += f;
  if (in_.Byte() & 1) fmt += '-';
}

int Builder::Width(int most) {
  if (in_.Byte() & 1) return -1;
  const int w = in_.Byte() % (most + 1);
  fmt += std::to_string(w);
  return w;
}

void Builder::Number() {
  static const char* kForms[] = {"h", "l", "p", "I", "q", "Q", "hx", "lX", "Ib", "qo", "hd", "li", "Iu", "Qd",
                                 "qi", "d", "u", "x", "X", "b", "o", "i"};
  Prefix(true);
  Width(25);
  if (in_.Byte() & 1) fmt += '+';
  const char* form = kForms[in_.Byte() % std::size(kForms)];
  fmt += form;
  const int size = form[0] == 'h' ? 2 : (form[0] == 'I' || form[0] == 'q' || form[0] == 'Q') ? 8 : 4;
  Zeros((form[0] == 'q' || form[0] == 'Q') ? 8 : std::max(slotMin_, size_t(size)));
}

void Builder::String() {
  static const char* kForms[] = {"s", "S", "s8", "W"};
  Prefix(false);
  const int width = Width(40);
  const char* form = kForms[in_.Byte() % 4];
  fmt += form;
  const size_t unit = form[0] == 'W' ? 2 : 1;
  const size_t capacity = width >= 0 ? size_t(width) + 1 : 1;
  buffers.emplace_back(new uint8_t[capacity * unit]);
  const size_t at = rec.size();
  Zeros(std::max(slotMin_, size_t(8)));
  zova::StoreLe64(rec.data() + at, uint64_t(reinterpret_cast<uintptr_t>(buffers.back().get())));
}

void Builder::Bytes() {
  static const char* kForms[] = {"c", "cx", "cX"};
  Prefix(false);
  const int width = Width(40);
  const char* form = kForms[in_.Byte() % 3];
  fmt += form;
  // Hex bytes take at least one byte; plain bytes with no width one slot,
  // with a width of 0 nothing.
  const size_t slot = SmallSlot();
  const size_t count = form[1] ? size_t(std::max(width, 1)) : width < 0 ? slot : size_t(width);
  Zeros((count + slot - 1) / slot * slot);
}

void Builder::Token() {
  switch (in_.Byte() % 6) {
    case 0: {
      const int n = in_.Byte() % 6;
      for (int i = 0; i < n; ++i) {
        char c = char(in_.Byte());
        if (c == '%' || c == 0) c = '.';
        if (i == 0 && afterConversion_ && std::isalnum(uint8_t(c))) c = ':';
        fmt += c;
      }
      // An empty literal leaves the conversion before it open to a letter.
      if (n > 0) afterConversion_ = false;
      return;
    }
    case 1: Number(); break;
    case 2: String(); break;
    case 3: Bytes(); break;
    case 4: {
      static const int kMinimums[] = {0, 1, 2, 4, 8, 16};
      const int n = kMinimums[in_.Byte() % 6];
      fmt += n ? "%" + std::to_string(n) + "$" : "%$";
      slotMin_ = size_t(n);
      break;
    }
    default: fmt += " "; break;
  }
  afterConversion_ = true;
}

void Built(Input& in) {
  const bool position = in.Byte() & 1;
  static const uint8_t kNbsp[] = {0xFF, 0xA0, ' '};
  zova::SetNbspByte(kNbsp[in.Byte() % 3]);
  Builder b(in);
  const int tokens = in.Byte() % 16;
  for (int i = 0; i < tokens && !in.empty(); ++i) b.Token();
  const std::string text = in.Text(SIZE_MAX);
  Parse(text, b.fmt, b.rec, b.rec.size(), position);
  Parse(text, b.fmt, b.rec, b.rec.size() / 2, position);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input in(data, size);
  if (in.Byte() & 1)
    Raw(in);
  else
    Built(in);
  return 0;
}
