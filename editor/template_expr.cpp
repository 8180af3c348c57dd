// The expression compiler of the template language: an expression is split
// at its rightmost operator of lowest precedence, so that operators
// associate to the left; operands are numbers, variables, fields of the
// record, toggles, GUIDs and byte strings.
#include <algorithm>
#include <cstring>

#include "base/endian.h"
#include "base/parse.h"
#include "editor/editor_field.h"
#include "editor/template_compiler.h"
#include "editor/template_ops.h"
#include "editor/template_variables.h"

namespace zova {
namespace {

constexpr int kByteStringMax = 253;
constexpr int kSlicePiecesMax = kBitSliceSlots;

struct Operator {
  int32_t code = 0;
  int length = 0;
  int precedence = 0;
};

struct OperatorText {
  const char* text;
  int32_t code;
  int precedence;
};

// In the order they are tried.
constexpr OperatorText kOperators[] = {
    {"*", kOpMul, 9},  {"/", kOpDiv, 9},  {"%", kOpMod, 9},   {"+", kOpAdd, 8},  {"-", kOpSub, 8},
    {"<<", kOpShl, 7}, {">>", kOpShr, 7}, {"<", kOpLt, 6},    {"<=", kOpLe, 6},  {">", kOpGt, 6},
    {">=", kOpGe, 6},  {"==", kOpEq, 5},  {"!=", kOpNe, 5},   {"&", kOpAnd, 4},  {"^", kOpXor, 3},
    {"|", kOpOr, 2},   {"AND", kOpLogicalAnd, 1}, {"OR", kOpLogicalOr, 0}, {"=", kOpEq, 5},
    {":=", kOpCopy, -1},
};

Operator MatchOperator(const char* p, bool allowCopy) {
  for (const OperatorText& op : kOperators) {
    const int n = int(std::strlen(op.text));
    if (std::strncmp(p, op.text, size_t(n)) != 0) continue;
    if (n == 1 && p[1] == '=') continue;
    if (op.text[0] >= 'A' && op.text[0] <= 'Z' && TemplateIsWordChar(p[n])) continue;
    if (op.code == kOpCopy && !allowCopy) continue;
    return Operator{op.code, n, op.precedence};
  }
  return Operator{};
}

bool IsWordAt(const char* p, const char* word) {
  const size_t n = std::strlen(word);
  return std::strncmp(p, word, n) == 0 && !TemplateIsWordChar(p[n]);
}

// The end of a bracketed group that starts at p (its opening character),
// passing over quotes and inner brackets; null when it is not closed.
const char* GroupEnd(const char* p) {
  int nesting = 0;
  char quote = 0;
  for (; *p; ++p) {
    const char ch = *p;
    if (quote) {
      if (ch == quote) quote = 0;
    } else if (ch == '\'' || ch == '"') {
      quote = ch;
    } else if (ch == '(' || ch == '{') {
      ++nesting;
    } else if (ch == ')' || ch == '}') {
      if (--nesting == 0) return p + 1;
    }
  }
  return nullptr;
}

const char* HexDigitsEnd(const char* p) {
  while (IsHexDigitChar(*p)) ++p;
  return p;
}

const char* NumberEnd(const char* p) {
  if (*p == '+' || *p == '-') ++p;
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && IsHexDigitChar(p[2])) return HexDigitsEnd(p + 2);
  if (*p < '0' || *p > '9') return nullptr;
  while (*p >= '0' && *p <= '9') ++p;
  return p;
}

const char* ByteStringEnd(const char* p) {
  const char* end = nullptr;
  for (;;) {
    if (p[0] != '\\' || p[1] != 'x' || !IsHexDigitChar(p[2]) || !IsHexDigitChar(p[3])) return end;
    end = p + 4;
    p = TemplateSkipBlanks(end);
  }
}

const char* OperandEnd(const char* p);

const char* SimpleOperandEnd(const char* p) {
  p = TemplateSkipBlanks(p);
  if (*p == '(' || *p == '{') return GroupEnd(p);
  if (*p == '$') return p + 1 + TemplateWordLength(p + 1);
  if (*p == '\'') {
    const char* close = std::strchr(p + 1, '\'');
    return close ? close + 1 : nullptr;
  }
  if (*p == '\\') return ByteStringEnd(p);
  if (std::strncmp(p, "TOGGLE:", 7) == 0) return SimpleOperandEnd(p + 7);
  return NumberEnd(p);
}

// The end of the operand at p with its unary operators, null for none.
const char* OperandEnd(const char* p) {
  p = TemplateSkipBlanks(p);
  if ((*p == '+' || *p == '-') && NumberEnd(p) == nullptr) return OperandEnd(p + 1);
  if (*p == '~' || (*p == '!' && p[1] != '=')) return OperandEnd(p + 1);
  if (IsWordAt(p, "NOT")) return OperandEnd(p + 3);
  return SimpleOperandEnd(p);
}

struct Span {
  const char* begin;
  const char* end;
};

// The operands and operators of the expression at p.
struct Expression {
  std::vector<Span> operands;
  std::vector<Operator> operators;
};

Expression ScanExpression(const char*& p, bool allowCopy) {
  Expression e;
  const char* at = p;
  for (;;) {
    const char* begin = TemplateSkipBlanks(at);
    const char* end = OperandEnd(begin);
    if (!end) {
      if (!e.operators.empty()) e.operators.pop_back();
      break;
    }
    e.operands.push_back(Span{begin, end});
    at = end;
    const char* q = TemplateSkipBlanks(end);
    const Operator op = MatchOperator(q, allowCopy);
    if (op.code == 0) break;
    e.operators.push_back(op);
    at = q + op.length;
  }
  if (!e.operands.empty()) p = e.operands.back().end;
  return e;
}

uint32_t CompileOperand(TemplateCompiler& c, Span s);

uint32_t NumberNode(TemplateCompiler& c, uint64_t value) {
  TemplateNode node;
  node.kind = kFieldHeld;
  node.b = 8;
  node.data.resize(8);
  StoreLe64(node.data.data(), value);
  return TemplateEmit(c, std::move(node));
}

// Splits the operands lo..hi (operators lo..hi-1) at the rightmost of the
// lowest precedence.
uint32_t BuildTree(TemplateCompiler& c, const Expression& e, size_t lo, size_t hi) {
  if (lo == hi) return CompileOperand(c, e.operands[lo]);
  size_t split = lo;
  for (size_t i = lo; i < hi; ++i)
    if (e.operators[i].precedence <= e.operators[split].precedence) split = i;
  const Operator op = e.operators[split];
  const uint32_t self = TemplateEmit(c, TemplateNode{});
  if (!self) return 0;
  const uint32_t left = BuildTree(c, e, lo, split);
  const uint32_t right = BuildTree(c, e, split + 1, hi);
  TemplateNode& node = c.record.program.nodes[self];
  if (op.code == kOpCopy) {
    node.kind = kNodeCopy;
  } else {
    node.kind = kFieldHeld | kNodeOperator | uint32_t(op.code);
    node.b = 8;
  }
  node.a = int32_t(left);
  node.b = int32_t(right);
  return self;
}

// A variable in operand mode: its node, or a constant 0 while it is not
// yet assigned.
uint32_t VariableNode(TemplateCompiler& c, const char* name, int length) {
  const int32_t number = TemplateVariableLookup(c, name, length, false, nullptr);
  if (number == 0) return 0;
  const TemplateUserVariable* user = TemplateUserVariableOf(c, number);
  if (user && !user->assigned) return NumberNode(c, 0);
  TemplateNode node;
  node.kind = kFieldHeld | kNodeVariable;
  node.a = number;
  node.b = 8;
  return TemplateEmit(c, std::move(node));
}

uint64_t ParseNumber(const char* p, const char* end) {
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  uint64_t value = 0;
  if (p[0] == '0' && (p + 1 < end) && (p[1] == 'x' || p[1] == 'X')) {
    for (p += 2; p < end; ++p) value = value * 16 + uint64_t(HexDigitValue(*p));
  } else {
    for (; p < end; ++p) value = value * 10 + uint64_t(*p - '0');
  }
  return negative ? 0 - value : value;
}

// "'{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}'" in the binary layout.
bool ParseGuidLiteral(Span s, uint8_t* guid) {
  if (s.end - s.begin < 2) return false;
  const std::string text(s.begin + 1, s.end - 1);
  return TemplateParseGuid(text.c_str(), guid);
}

uint32_t ByteStringNode(TemplateCompiler& c, Span s) {
  TemplateNode node;
  node.kind = kFieldHeld;
  for (const char* p = s.begin; p + 3 < s.end && node.data.size() < size_t(kByteStringMax);) {
    node.data.push_back(uint8_t(HexDigitValue(p[2]) * 16 + HexDigitValue(p[3])));
    p = TemplateSkipBlanks(p + 4);
  }
  node.b = int32_t(node.data.size());
  return TemplateEmit(c, std::move(node));
}

// A value of a field or toggle in the operand encoding.
int32_t OperandOf(TemplateCompiler& c, const char* begin, const char* end) {
  std::string text(begin, end);
  const char* p = TemplateSkipBlanks(text.c_str());
  const char* after = NumberEnd(p);
  if (after && *TemplateSkipBlanks(after) == 0) {
    const int64_t v = int64_t(ParseNumber(p, after));
    if (v >= 0 && v <= kOperandConstantMax) return int32_t(v);
  }
  if (*p == '$') {
    const int length = TemplateWordLength(p + 1) + 1;
    if (*TemplateSkipBlanks(p + length) == 0) {
      const int32_t number = TemplateVariableLookup(c, p, length, false, nullptr);
      const TemplateUserVariable* user = TemplateUserVariableOf(c, number);
      if (number == 0 || (user && !user->assigned)) return 0;
      return -number;
    }
  }
  const uint32_t node = TemplateCompileExpression(c, p, false);
  return node ? int32_t(kOperandExpression | node) : 0;
}

// Top-level positions of a character inside a field's braces.
bool HasTopLevel(const char* begin, const char* end, char wanted) {
  int nesting = 0;
  for (const char* p = begin; p < end; ++p) {
    if (*p == '(' || *p == '{') ++nesting;
    if (*p == ')' || *p == '}') --nesting;
    if (nesting == 0 && *p == wanted) return true;
  }
  return false;
}

const char* FindTopLevel(const char* begin, const char* end, char wanted) {
  int nesting = 0;
  for (const char* p = begin; p < end; ++p) {
    if (*p == '(' || *p == '{') ++nesting;
    if (*p == ')' || *p == '}') --nesting;
    if (nesting == 0 && *p == wanted) return p;
  }
  return nullptr;
}

// A piece number: a non-negative constant or a variable; false otherwise.
bool PieceNumber(TemplateCompiler& c, const char* begin, const char* end, int32_t* out) {
  std::string text(begin, end);
  const char* p = TemplateSkipBlanks(text.c_str());
  if (*p == '$') {
    const int length = TemplateWordLength(p + 1) + 1;
    if (*TemplateSkipBlanks(p + length) != 0) return false;
    *out = OperandOf(c, begin, end);
    return true;
  }
  const char* after = NumberEnd(p);
  if (!after || *TemplateSkipBlanks(after) != 0) return false;
  const int64_t v = int64_t(ParseNumber(p, after));
  if (v < 0 || v > kOperandConstantMax) return false;
  *out = int32_t(v);
  return true;
}

uint32_t SliceFieldNode(TemplateCompiler& c, const char* begin, const char* end) {
  TemplateNode node;
  node.kind = kFieldInData | kFieldSliced;
  int64_t low = -1;
  int64_t high = 0;
  int64_t bits = 0;
  for (const char* p = begin; p < end && node.pieces.size() < size_t(kSlicePiecesMax);) {
    const char* stop = FindTopLevel(p, end, ';');
    if (!stop) stop = end;
    const char* comma = FindTopLevel(p, stop, ',');
    if (!comma) return 0;
    TemplateSlicePiece piece;
    const char* colon = FindTopLevel(p, comma, ':');
    piece.inBits = colon != nullptr;
    if (!PieceNumber(c, p, colon ? colon : comma, &piece.byteOffset)) return 0;
    if (colon && !PieceNumber(c, colon + 1, comma, &piece.bitOffset)) return 0;
    if (!PieceNumber(c, comma + 1, stop, &piece.length)) return 0;
    const bool constant = piece.byteOffset >= 0 && piece.bitOffset >= 0 && piece.length >= 0;
    const int64_t pieceBits = piece.inBits ? piece.length : int64_t(piece.length) * 8;
    if (constant && pieceBits > 0) {
      const int64_t first = int64_t(piece.byteOffset) * 8 + piece.bitOffset;
      bits += pieceBits;
      low = low < 0 ? first / 8 : std::min(low, first / 8);
      high = std::max(high, (first + pieceBits + 7) / 8);
    }
    node.pieces.push_back(piece);
    p = stop + 1;
  }
  if (node.pieces.empty() || bits > kEditorValueBits) return 0;
  node.a = int32_t(std::max<int64_t>(low, 0));
  node.b = int32_t(std::min<int64_t>(high - std::max<int64_t>(low, 0), kOperandConstantMax));
  return TemplateEmit(c, std::move(node));
}

uint32_t FieldNode(TemplateCompiler& c, Span s) {
  const char* begin = s.begin + 1;
  const char* end = s.end - 1;
  if (HasTopLevel(begin, end, ';') || HasTopLevel(begin, end, ':')) return SliceFieldNode(c, begin, end);
  const uint32_t self = TemplateEmit(c, TemplateNode{});
  if (!self) return 0;
  TemplateNode node;
  node.kind = kFieldInData;
  if (c.record.bigEndian) node.kind |= kFieldBigEndian;
  if (const char* comma = FindTopLevel(begin, end, ',')) {
    node.a = OperandOf(c, begin, comma);
    node.b = OperandOf(c, comma + 1, end);
  } else {
    node.kind |= kNodeSequential;
    node.a = -kVarNextOfs;
    node.b = OperandOf(c, begin, end);
  }
  c.record.program.nodes[self] = std::move(node);
  return self;
}

uint32_t UnaryNode(TemplateCompiler& c, int32_t code, const char* operand, const char* end) {
  const uint32_t self = TemplateEmit(c, TemplateNode{});
  if (!self) return 0;
  const uint32_t child = CompileOperand(c, Span{operand, end});
  TemplateNode& node = c.record.program.nodes[self];
  node.kind = kFieldHeld | kNodeOperator | uint32_t(code);
  node.a = int32_t(child);
  node.b = 8;
  return self;
}

uint32_t CompileOperand(TemplateCompiler& c, Span s) {
  const char* p = TemplateSkipBlanks(s.begin);
  if ((*p == '+' || *p == '-') && NumberEnd(p) == nullptr) return UnaryNode(c, *p == '+' ? kOpPlus : kOpNegate, p + 1, s.end);
  if (*p == '~') return UnaryNode(c, kOpComplement, p + 1, s.end);
  if (*p == '!') return UnaryNode(c, kOpNot, p + 1, s.end);
  if (IsWordAt(p, "NOT")) return UnaryNode(c, kOpNot, p + 3, s.end);
  if (*p == '(') {
    std::string inner(p + 1, s.end - 1);
    const char* q = inner.c_str();
    const uint32_t node = TemplateCompileExpression(c, q, false);
    if (node && (c.record.program.nodes[node].kind & kFieldInData)) c.record.program.nodes[node].kind |= kFieldReadOnly;
    return node;
  }
  if (*p == '{') return FieldNode(c, Span{p, s.end});
  if (*p == '$') return VariableNode(c, p, int(s.end - p));
  if (*p == '\'') {
    TemplateNode node;
    node.kind = kFieldHeld;
    node.data.resize(kTemplateGuidBytes);
    if (!ParseGuidLiteral(Span{p, s.end}, node.data.data())) return 0;
    node.b = kTemplateGuidBytes;
    return TemplateEmit(c, std::move(node));
  }
  if (*p == '\\') return ByteStringNode(c, Span{p, s.end});
  if (std::strncmp(p, "TOGGLE:", 7) == 0) {
    TemplateNode node;
    node.kind = kFieldToggle;
    node.a = OperandOf(c, p + 7, s.end);
    node.b = 4;
    node.data.resize(4);
    return TemplateEmit(c, std::move(node));
  }
  return NumberNode(c, ParseNumber(p, s.end));
}

}  // namespace

uint32_t TemplateCompileExpression(TemplateCompiler& c, const char*& p, bool allowCopy) {
  const Expression e = ScanExpression(p, allowCopy);
  if (e.operands.empty()) return 0;
  return BuildTree(c, e, 0, e.operands.size() - 1);
}

int32_t TemplateCompileAttribute(TemplateCompiler& c, const char*& p) {
  const char* begin = TemplateSkipBlanks(p);
  const char* q = begin;
  const Expression e = ScanExpression(q, false);
  if (e.operands.empty()) return 0;
  const int32_t value = OperandOf(c, begin, q);
  p = q;
  if (*p == ',') ++p;
  return value;
}

}  // namespace zova
