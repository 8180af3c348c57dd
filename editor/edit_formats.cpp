/*
 * Derives two format texts from a field's type text by splitting it at its first "%". Find locates
 * the parts, ConversionAt cuts out the conversion, and the parse and edit builders join the pieces
 * they need. A text without "%" comes out the same from both, apart from one leading "-" that is
 * removed first.
 */
#include "editor/edit_formats.h"

#include <cstring>
#include <string>

namespace zova {
namespace {

// strchr also finds the terminating zero of its string, so a zero c has to be ruled out first.
bool IsIntegerConversion(char c) { return c && std::strchr("Xbdioux", c) != nullptr; }
bool IsSizePrefix(char c) { return c && std::strchr("Ibhl", c) != nullptr; }

struct Conversion {
  size_t percent = std::string::npos;  // where the first "%" is
  size_t widthStart = 0;  // after an optional "-"
  size_t letter = 0;      // the first character after the width
  bool zeroPadded = false;
};

Conversion Find(const std::string& s) {
  // "%-5d" gives percent 0, widthStart 2 and letter 3. letter equals the size of the text when
  // nothing follows the width.
  Conversion c;
  c.percent = s.find('%');
  if (c.percent == std::string::npos) return c;
  size_t i = c.percent + 1;
  if (i < s.size() && s[i] == '-') ++i;
  c.widthStart = i;
  c.zeroPadded = i < s.size() && s[i] == '0';
  while (i < s.size() && ((s[i] >= '0' && s[i] <= '9') || s[i] == '.')) ++i;
  c.letter = i;
  return c;
}

// The conversion from letter on: a size prefix followed by an integer
// conversion keeps both.
std::string ConversionAt(const std::string& s, size_t letter, char* conversion) {
  // "%10lu" yields "lu", and text after the conversion is dropped. An empty result leaves
  // *conversion as the caller set it.
  std::string out;
  if (letter >= s.size()) return out;
  out += s[letter];
  *conversion = s[letter];
  if (IsSizePrefix(s[letter]) && letter + 1 < s.size() && IsIntegerConversion(s[letter + 1])) {
    out += s[letter + 1];
    *conversion = s[letter + 1];
  }
  return out;
}

std::string ParseFormatOf(const std::string& s) {
  const Conversion c = Find(s);
  if (c.percent == std::string::npos) return s;
  if (c.letter < s.size() && s[c.letter] == 'c') return s;
  char conversion = 0;
  const std::string tail = ConversionAt(s, c.letter, &conversion);
  const std::string head = s.substr(0, c.percent + 1);
  if (IsIntegerConversion(conversion)) return head + " " + tail + " ";
  return head + tail;
}

std::string EditFormatOf(const std::string& s) {
  const Conversion c = Find(s);
  if (c.percent == std::string::npos) return s;
  const std::string head = s.substr(0, c.percent + 1);
  const std::string width = s.substr(c.widthStart, c.letter - c.widthStart);
  if (c.letter < s.size() && s[c.letter] == 'c') return head + width + s.substr(c.letter);
  char conversion = 0;
  // "%10u" becomes "%u", while "%08X" keeps its width and stays "%08X".
  return head + (c.zeroPadded ? width : std::string()) + ConversionAt(s, c.letter, &conversion);
}

}  // namespace

bool FieldEditFormatsFrom(const char* typeText, FieldEditFormats& out) {
  out = FieldEditFormats{};
  if (!typeText) return true;
  std::string s = typeText;
  if (!s.empty() && s[0] == '-') s.erase(0, 1);
  const std::string parse = ParseFormatOf(s);
  const std::string edit = EditFormatOf(s);
  // At most 31 characters leave the last byte for the terminator. On false both texts in out are
  // empty, as they were reset above.
  if (parse.size() > kEditFormatMax || edit.size() > kEditFormatMax) return false;
  std::memcpy(out.parse, parse.c_str(), parse.size() + 1);
  std::memcpy(out.edit, edit.c_str(), edit.size() + 1);
  return true;
}

}  // namespace zova
