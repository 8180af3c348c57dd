#pragma once
// Internals of the formatter shared by its source files: the parsed form of
// one conversion and the per-call writer over UTF-8 or UTF-16 output.
#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace zova {

enum class TextKind : uint8_t { kNative, kUtf8, kUtf16 };
// Inline bytes: copied, or as two hex digits, or as "\x" and two digits.
enum class ByteForm : uint8_t { kRaw, kHexLower, kHexUpper, kEscLower, kEscUpper };

struct ConvSpec {
  char flag = 0;  // ' ', '"', '\'', ',' or '~' (the no-break space, also for NbspByte)
  bool left = false;
  bool zero = false;
  bool plus = false;
  bool widthStar = false;
  bool precStar = false;
  bool hasWidth = false;
  bool hasPrec = false;
  bool negWidth = false;  // "*" gave a negative width: no padding
  bool negPrec = false;  // "*" gave a negative precision: no truncation
  int width = 0;
  int prec = 0;
  int valueSize = 0;  // integer and size conversions: 2, 4 or 8
  bool slotFixed8 = false;  // "q" and "Q" slots are never raised
  char letter = 0;  // d i u x X o b V s c $ #, or 0 for an unknown conversion
  TextKind text = TextKind::kNative;
  ByteForm bytes = ByteForm::kRaw;
};

// Reads the conversion after its "%"; returns the position after it.
const char* ParseConvSpec(const char* f, ConvSpec* spec);

// Slot sizes under the current slot minimum (0 = not raised).
constexpr size_t kDefaultSlot = 4;
constexpr size_t kWideSlot = 8;
inline size_t IntegerSlot(const ConvSpec& spec, size_t slotMin) {
  if (spec.slotFixed8) return kWideSlot;
  return std::max(slotMin, size_t(spec.valueSize));
}
inline size_t PointerSlot(size_t slotMin) { return std::max(slotMin, sizeof(void*)); }
// "*" values and inline-byte groups. A raised minimum below 4 would make
// them narrower than their 32-bit values; such a minimum counts as 4.
inline size_t SmallSlot(size_t slotMin) { return std::max(slotMin, kDefaultSlot); }
inline size_t RoundUpToSlot(size_t n, size_t slot) { return (n + slot - 1) / slot * slot; }

template <class Unit>
class FormatWriter {
 public:
  FormatWriter(Unit* dst, int maxlen, const uint8_t* args, size_t argsSize)
      : dst_(dst), maxlen_(maxlen), args_(args), argsSize_(argsSize) {}
  int Run(const char* fmt);

 private:
  static constexpr bool kWide = sizeof(Unit) == 2;

  int room() const { return maxlen_ - pos_; }
  void Put(Unit u) { dst_[pos_++] = u; }
  void PutRepeat(Unit u, int n) {
    for (int i = 0; i < n; ++i) dst_[pos_++] = u;
  }
  Unit Nbsp() const;
  const uint8_t* Take(size_t n);
  bool TakeStars(ConvSpec* spec);

  const char* Literal(const char* f);
  const char* Escape(const char* f);
  const char* Conversion(const char* f);
  void Integer(const ConvSpec& spec);
  void Size(const ConvSpec& spec);
  void Text(const ConvSpec& spec);
  void InlineBytes(const ConvSpec& spec);
  template <class Src>
  void LayOutText(const ConvSpec& spec, const Src* s, int srcLen);
  template <class Src>
  void EmitText(const Src* s, int from, int to);
  template <class Src>
  bool CopyWhole(const Src* s, int most);
  void PutByte(uint8_t b, ByteForm form, bool spaceForZero);

  Unit* dst_;
  int maxlen_;
  int pos_ = 0;
  bool ended_ = false;
  const uint8_t* args_;
  size_t argsSize_;
  size_t argPos_ = 0;
  size_t slotMin_ = 0;
};

template <class Unit>
int FormatSignature(Unit* dst, const char* fmt, int maxlen);

}  // namespace zova
