// Display items of the template language: the attributes after "x:", and
// the format text prepared once, its conversion fitted to the value's width.
#include <cstring>

#include "base/endian.h"
#include "editor/editor_field.h"
#include "editor/template_compiler.h"

namespace zova {
namespace {

constexpr size_t kFormatMax = 127;
constexpr int kWidthDigitsMax = 4;
constexpr int32_t kDefaultValueBytes = 8;
constexpr char kUnknownText[] = "?";

const char* Keyword(const char* p, const char* word) {
  p = TemplateSkipBlanks(p);
  const size_t n = std::strlen(word);
  return std::strncmp(p, word, n) == 0 ? p + n : nullptr;
}

// The size prefix for a value of n bytes: "h" up to 2, none up to 4, "I".
const char* UnsignedPrefix(int32_t n) { return n <= 2 ? "h" : n <= 4 ? "" : "I"; }
const char* SignedLetter(int32_t n) { return n <= 2 ? "h" : n <= 4 ? "d" : "I"; }

bool IsConversion(const char* p) { return p[0] == '%' && p[1] != '%'; }

const char* NextConversion(const char* p) {
  for (; *p; ++p) {
    if (p[0] == '%' && p[1] == '%') {
      ++p;
      continue;
    }
    if (IsConversion(p)) return p;
  }
  return nullptr;
}

int32_t ValueBytes(const TemplateNode& node) {
  const uint32_t k = node.kind;
  if (k & kNodeCopy) return 0;
  if (k & (kNodeOperator | kNodeVariable)) return kDefaultValueBytes;
  if (k & kFieldSliced) {
    int64_t bits = 0;
    for (const TemplateSlicePiece& piece : node.pieces)
      if (piece.length > 0) bits += piece.inBits ? piece.length : int64_t(piece.length) * 8;
    return int32_t((bits + 7) / 8);
  }
  if ((k & kFieldKindMask) == 0) return 0;
  return node.b >= 0 && node.b <= kOperandConstantMax ? node.b : kDefaultValueBytes;
}

// Drops a leading quote and the same quote at the very end.
std::string Unquote(const std::string& text) {
  if (text.empty() || (text[0] != '"' && text[0] != '\'')) return text;
  const char quote = text[0];
  std::string body = text.substr(1);
  if (!body.empty() && body.back() == quote) {
    size_t run = 0;
    while (run < body.size() && body[body.size() - 1 - run] == quote) ++run;
    if (run % 2 == 1) body.pop_back();
  }
  return body;
}

void PrepareFlags(TemplateCompiler& c, TemplateNode& node, std::string& text) {
  const bool inData = (node.kind & kFieldInData) != 0;
  const bool held = (node.kind & kFieldHeld) != 0;
  if ((held || inData) && !text.empty() && text.back() == 'm') {
    text.pop_back();
    const bool plain = inData && !(node.kind & (kFieldSliced | kNodeOperator | kNodeVariable));
    if (plain) node.kind |= kFieldWindowed;
  }
  if (text == "U" && c.record.bigEndian && inData) node.kind |= kFieldUtf16Be;
  if (text == "C" || text == "T" || text == "U") node.kind &= ~kFieldBigEndian;
}

}  // namespace

std::string TemplateFitFormat(const std::string& text, int32_t n, bool* isSigned) {
  *isSigned = false;
  const char* first = NextConversion(text.c_str());
  if (!first || NextConversion(first + 1)) return text;
  std::string out(text.c_str(), first);
  out += '%';
  const char* p = first + 1;
  if (*p == '.' || *p == '-') out += *p++;
  for (int i = 0; i < kWidthDigitsMax && *p >= '0' && *p <= '9'; ++i) out += *p++;
  const char a = p[0];
  const char b = a ? p[1] : 0;
  if (a == 'u' || ((a == 'h' || a == 'I') && b == 'u')) {
    out += UnsignedPrefix(n);
    out += 'u';
    p += a == 'u' ? 1 : 2;
  } else if (a == 'x' || a == 'X' || ((a == 'h' || a == 'I') && (b == 'x' || b == 'X'))) {
    const char letter = a == 'x' || a == 'X' ? a : b;
    out += UnsignedPrefix(n);
    out += letter;
    p += a == letter ? 1 : 2;
  } else if (a == 'd' || a == 'D' || a == 'I' || a == 'h') {
    out += SignedLetter(n);
    *isSigned = true;
    p += (a == 'h' || a == 'I') && b == 'd' ? 2 : 1;
  }
  out += p;
  if (out.size() >= kFormatMax) return kUnknownText;
  return out;
}

void TemplateCompileDisplayItem(TemplateCompiler& c, uint32_t index, const char* p) {
  TemplateNode* node = &c.record.program.nodes[index];
  const int32_t x = TemplateCompileAttribute(c, p);
  int32_t w = 0;
  int32_t color = 0;
  if (const char* q = Keyword(p, "w:")) {
    p = q;
    w = TemplateCompileAttribute(c, p);
  }
  if (const char* q = Keyword(p, "c:")) {
    p = q;
    color = TemplateCompileAttribute(c, p);
  }
  if (const char* q = Keyword(p, "f:")) p = q;
  std::string text = TemplateSkipBlanks(p);
  int32_t shown = 0;
  if (text.compare(0, 4, "CXm(") == 0) {
    const char* q = text.c_str() + 4;
    shown = TemplateCompileAttribute(c, q);
    text.resize(3);
  }
  node = &c.record.program.nodes[index];  // the program may have grown
  node->kind |= kNodeDisplayItem;
  node->x = x;
  node->w = w;
  node->c = color;
  if (text.empty()) {
    node->format = (node->kind & kFieldToggle) == kFieldToggle ? 0 : TemplateAddText(c, kUnknownText);
    return;
  }
  PrepareFlags(c, *node, text);
  if ((node->kind & kFieldWindowed) && (node->kind & kFieldInData)) {
    node->data.resize(4);
    StoreLe32(node->data.data(), uint32_t(shown));
  }
  text = Unquote(text);
  bool isSigned = false;
  const int32_t bytes = ValueBytes(*node);
  if (bytes > 0) text = TemplateFitFormat(text, bytes, &isSigned);
  if (isSigned) node->kind |= kFieldSigned;
  const uint32_t format = TemplateAddText(c, text);
  c.record.program.nodes[index].format = format;
}

}  // namespace zova
