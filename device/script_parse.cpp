#include "device/script_parse.h"

#include <algorithm>
#include <cstring>

#include "base/format.h"
#include "base/parse.h"

namespace zova {
namespace {

constexpr const char* kVarNames[kScriptVarCount] = {
    "CONFIRM", "DISKNUM", "TRYNUM", "LBA", "SECNUM", "LOADNUM", "ERROR",
    "LINE", "SERVICE", "LASTRES", "LASTERR", "ATASTATUS", "ATAERROR",
};
constexpr size_t kFormatChars = 5;
constexpr size_t kTokenBytes = kScriptTextBytes - 1;
constexpr int kValueBytes = 96;

enum class Arg { None, Expression, Text, ProgramText, Label, Refused };

struct Word {
  const char* word;
  ScriptCode code;
  Arg arg;
};

// ATARESET and ATARESETDET are known words the engine does not carry out.
constexpr Word kWords[] = {
    {"SHOWDLG", ScriptCode::ShowDlg, Arg::None},
    {"DELAY", ScriptCode::Delay, Arg::Expression},
    {"EXECCMDQ", ScriptCode::ExecCmdQ, Arg::Text},
    {"EXECCMD", ScriptCode::ExecCmd, Arg::Text},
    {"EXECQ", ScriptCode::ExecQ, Arg::ProgramText},
    {"EXEC", ScriptCode::Exec, Arg::ProgramText},
    {"MSDOS", ScriptCode::MsDos, Arg::None},
    {"GOTO", ScriptCode::Goto, Arg::Label},
    {"RETURN", ScriptCode::Return, Arg::None},
    {"RETRETRY", ScriptCode::RetRetry, Arg::None},
    {"RETIGNORE", ScriptCode::RetIgnore, Arg::None},
    {"RETABORT", ScriptCode::RetAbort, Arg::None},
    {"ADDLOG", ScriptCode::AddLog, Arg::ProgramText},
    {"CANCELIO", ScriptCode::CancelIo, Arg::None},
    {"OVLRESLT", ScriptCode::OvlReslt, Arg::Expression},
    {"RESETHANDLE", ScriptCode::ResetHandle, Arg::None},
    {"WAIT", ScriptCode::Wait, Arg::None},
    {"RESETDEVLIST", ScriptCode::ResetDevList, Arg::None},
    {"ATARESETDET", ScriptCode::Invalid, Arg::Refused},
    {"ATARESET", ScriptCode::Invalid, Arg::Refused},
};

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsUpper(char c) { return c >= 'A' && c <= 'Z'; }

const char* SkipBlanks(const char* p) {
  while (IsBlank(*p)) ++p;
  return p;
}

// The word at p, not followed by an upper-case letter.
bool WordAt(const char* p, const char* word) {
  const size_t n = std::strlen(word);
  return std::strncmp(p, word, n) == 0 && !IsUpper(p[n]);
}

// Wrapping arithmetic: a script's numbers never make undefined behaviour.
int64_t Wrap(uint64_t v) { return int64_t(v); }

// Quotients toward minus infinity for a negative left side, so that the
// remainder lies between 0 and the divisor; division by 0 gives 0.
int64_t Apply(char op, int64_t a, int64_t b) {
  switch (op) {
    case '+': return Wrap(uint64_t(a) + uint64_t(b));
    case '-': return Wrap(uint64_t(a) - uint64_t(b));
    case '*': return Wrap(uint64_t(a) * uint64_t(b));
    default: break;
  }
  if (b == 0) return 0;
  if (b == -1) return op == '/' ? Wrap(0 - uint64_t(a)) : 0;
  int64_t q = a / b;
  int64_t r = a % b;
  if (a < 0 && r != 0) {
    q -= (b > 0) ? 1 : -1;
    r += (b > 0) ? b : -b;
  }
  return op == '/' ? q : r;
}

struct VarRef {
  int32_t index = -1;
  const char* format = nullptr;  // null: none
  size_t formatLength = 0;
  const char* end = nullptr;
};

// A format of digits and flags, with X, x, o or b only as its last letter.
bool FormatSafe(const char* f, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    const char c = f[i];
    const bool digitOrFlag = (c >= '0' && c <= '9') || c == '-' || c == '+' || c == ' ' || c == '#' || c == '.';
    const bool letter = c == 'X' || c == 'x' || c == 'o' || c == 'b';
    if (!digitOrFlag && !(letter && i + 1 == n)) return false;
  }
  return true;
}

// "%NAME%" or "%NAME:format%" at p.
VarRef ReadVarRef(const char* p) {
  VarRef ref;
  if (*p != '%') return ref;
  for (int32_t i = 0; i < kScriptVarCount; ++i) {
    const size_t n = std::strlen(kVarNames[i]);
    if (std::strncmp(p + 1, kVarNames[i], n) != 0) continue;
    const char* q = p + 1 + n;
    if (*q == '%') {
      ref.index = i;
      ref.end = q + 1;
      return ref;
    }
    if (*q != ':') continue;
    const char* close = std::strchr(q + 1, '%');
    if (!close) continue;
    ref.index = i;
    ref.format = q + 1;
    ref.formatLength = size_t(close - ref.format);
    ref.end = close + 1;
    return ref;
  }
  return ref;
}

const char* Operand(const char* p, const ScriptVariables* vars, ScriptValue& out) {
  const VarRef ref = ReadVarRef(p);
  if (ref.index >= 0) {
    out.value = vars ? vars->values[ref.index] : 0;
    out.usesConfirm = out.usesConfirm || ref.index == int32_t(ScriptVar::Confirm);
    return ref.end;
  }
  if (*p == '%') return nullptr;
  int64_t v = 0;
  const int used = ParseFormatted(p, "%I", &v, sizeof v, true);
  if (used <= 0) return nullptr;
  out.value = v;
  return p + used;
}

// The value formatted as the reference asks: "%" + format, with the 64-bit
// size letter before a closing X, x, o or b, else after it.
int FormatValue(const VarRef& ref, int64_t value, char* out) {
  char format[kFormatChars + 4] = "%";
  const size_t n = ref.format ? std::min(ref.formatLength, kFormatChars) : 0;
  std::memcpy(format + 1, ref.format ? ref.format : "", n);
  const char last = n > 0 ? format[n] : 0;
  if (last == 'X' || last == 'x' || last == 'o' || last == 'b') {
    format[n] = 'I';
    format[n + 1] = last;
    format[n + 2] = 0;
  } else {
    format[n + 1] = 'I';
    format[n + 2] = 0;
  }
  ArgRecord args;
  args.u64(uint64_t(value));
  return FormatNarrow(out, format, args, kValueBytes - 1);
}

enum class Compare { None, Equal, Different, Greater, GreaterEqual, Less, LessEqual };

const char* ReadCompare(const char* p, Compare& c) {
  struct Op {
    const char* text;
    Compare compare;
  };
  static constexpr Op kOps[] = {{"==", Compare::Equal},   {"!=", Compare::Different}, {"<>", Compare::Different},
                                {">=", Compare::GreaterEqual}, {"<=", Compare::LessEqual}, {"=", Compare::Equal},
                                {">", Compare::Greater},  {"<", Compare::Less}};
  for (const Op& op : kOps)
    if (std::strncmp(p, op.text, std::strlen(op.text)) == 0) {
      c = op.compare;
      return p + std::strlen(op.text);
    }
  c = Compare::None;
  return p;
}

bool Holds(Compare c, int64_t a, int64_t b) {
  switch (c) {
    case Compare::Equal: return a == b;
    case Compare::Different: return a != b;
    case Compare::Greater: return a > b;
    case Compare::GreaterEqual: return a >= b;
    case Compare::Less: return a < b;
    case Compare::LessEqual: return a <= b;
    case Compare::None: return a != 0;
  }
  return false;
}

struct Condition {
  const char* end = nullptr;  // null: invalid
  bool holds = true;
  bool usesConfirm = false;
};

Condition ReadCondition(const char* p, const ScriptVariables* vars) {
  Condition c;
  p = SkipBlanks(p);
  const bool negate = *p == '!';
  if (negate) p = SkipBlanks(p + 1);
  const ScriptValue left = DevIoScriptEval(p, vars, true);
  if (!left.end) return c;
  Compare op = Compare::None;
  p = ReadCompare(SkipBlanks(left.end), op);
  ScriptValue right;
  if (op != Compare::None) {
    right = DevIoScriptEval(SkipBlanks(p), vars, true);
    if (!right.end) return c;
    p = right.end;
  }
  c.end = p;
  c.holds = Holds(op, left.value, right.value) != negate;
  c.usesConfirm = left.usesConfirm || right.usesConfirm;
  return c;
}

// A token in double quotes (a doubled quote stands for one) or the whole
// rest of the line; false when empty, unterminated or too long.
bool ReadToken(const char*& p, char* out) {
  size_t n = 0;
  if (*p != '"') {
    n = std::strlen(p);
    while (n > 0 && IsBlank(p[n - 1])) --n;
    if (n == 0 || n > kTokenBytes) return false;
    std::memcpy(out, p, n);
    out[n] = 0;
    p += std::strlen(p);
    return true;
  }
  for (++p;; ++p) {
    if (*p == 0) return false;
    if (*p == '"' && p[1] != '"') break;
    if (*p == '"') ++p;
    if (n == kTokenBytes) return false;
    out[n++] = *p;
  }
  ++p;
  out[n] = 0;
  return n > 0;
}

bool ReadArgument(DevIoScript& script, const Word& w, const char* p, const ScriptVariables* vars,
                  ScriptStatement& out) {
  p = SkipBlanks(p);
  switch (w.arg) {
    case Arg::None:
      return true;
    case Arg::Refused:
      return false;
    case Arg::Expression: {
      const ScriptValue v = DevIoScriptEval(p, vars, true);
      out.value = v.value;
      return v.end != nullptr;
    }
    case Arg::Text:
      DevIoScriptExpand(p, out.text, sizeof out.text, vars);
      return true;
    case Arg::ProgramText:
      if (!ReadToken(p, out.text)) return false;
      DevIoScriptExpand(SkipBlanks(p), out.second, sizeof out.second, vars);
      return true;
    case Arg::Label: {
      size_t n = 0;
      while (p[n] >= '0' && p[n] <= 'z') ++n;
      if (n == 0) return false;
      out.value = DevIoScriptFindLabel(script, p, n);
      return out.value >= 0;
    }
  }
  return false;
}

}  // namespace

ScriptValue DevIoScriptEval(const char* text, const ScriptVariables* vars, bool operators) {
  ScriptValue out;
  const char* p = Operand(SkipBlanks(text), vars, out);
  if (!p) return out;
  int64_t value = out.value;
  while (operators) {
    const char* q = SkipBlanks(p);
    const char op = *q;
    if ((op != '+' && op != '-' && op != '*' && op != '/' && op != '%') || (op == '-' && q[1] == '-')) break;
    ScriptValue right;
    const char* next = Operand(SkipBlanks(q + 1), vars, right);
    if (!next) return ScriptValue{};
    out.usesConfirm = out.usesConfirm || right.usesConfirm;
    value = Apply(op, value, right.value);
    p = next;
  }
  out.value = value;
  out.end = p;
  return out;
}

bool DevIoScriptExpand(const char* text, char* out, size_t capacity, const ScriptVariables* vars) {
  if (capacity == 0) return false;
  size_t n = 0;
  const auto put = [&](const char* s, size_t k) {
    const size_t room = capacity - 1 - n;
    const size_t take = k < room ? k : room;
    std::memcpy(out + n, s, take);
    n += take;
    return take == k;
  };
  bool fitted = true;
  for (const char* p = text; *p && n + 1 < capacity;) {
    if (p[0] == '%' && p[1] == '%') {
      put("%", 1);
      p += 2;
      continue;
    }
    const VarRef ref = ReadVarRef(p);
    if (ref.index >= 0 && (!ref.format || FormatSafe(ref.format, std::min(ref.formatLength, kFormatChars)))) {
      char value[kValueBytes];
      const int k = FormatValue(ref, vars ? vars->values[ref.index] : 0, value);
      if (!put(value, size_t(k))) fitted = false;
      p = ref.end;
      continue;
    }
    put(p, 1);
    ++p;
  }
  out[n] = 0;
  return fitted;
}

ScriptCode DevIoScriptParseLine(DevIoScript& script, int32_t line, const ScriptVariables* vars,
                                ScriptStatement& out) {
  out = ScriptStatement{};
  if (line < 0 || line >= script.LineCount()) return ScriptCode::Invalid;
  const char* p = SkipBlanks(script.lines[size_t(line)].c_str());
  if (*p == 0 || (p[0] == '-' && p[1] == '-') || *p == ':') return ScriptCode::Nothing;
  Condition condition;
  if (WordAt(p, "IF")) {
    condition = ReadCondition(p + 2, vars);
    if (!condition.end) return ScriptCode::Invalid;
    p = condition.end;
  }
  p = SkipBlanks(p);
  for (const Word& w : kWords) {
    if (!WordAt(p, w.word)) continue;
    if (!ReadArgument(script, w, p + std::strlen(w.word), vars, out)) return ScriptCode::Invalid;
    if (!vars) return w.code;
    if (condition.usesConfirm && (*vars)[ScriptVar::Confirm] == -1) return ScriptCode::Confirm;
    return condition.holds ? w.code : ScriptCode::Nothing;
  }
  return ScriptCode::Invalid;
}

}  // namespace zova
