// The line driver of the template compiler: template boundaries, keywords,
// sections, blocks, labels and statement lines.
#include <algorithm>
#include <cstring>

#include "base/parse.h"
#include "editor/editor_field.h"
#include "editor/template_compiler.h"
#include "editor/template_ops.h"
#include "editor/template_variables.h"

namespace zova {
namespace {

constexpr int32_t kPendingMax = 256;
constexpr int32_t kFuseDrop = 0;
constexpr int32_t kFuseMacro = 4;

enum class Keyword {
  kNone, kGuid, kFuse, kO, kFlow, kBigEndian, kH, kCalcStart, kCalcEnd, kLoadStart, kLoadEnd, kFlushStart,
  kFlushEnd, kEol, kGoto, kLabel, kIf, kElseIf, kElse, kEndIf, kWhile, kEndWhile, kBreak, kContinue, kDefine,
  kEndDefine,
};

struct KeywordText {
  const char* text;
  Keyword keyword;
  bool colon;  // a ":" directly after it belongs to it
};

constexpr KeywordText kKeywords[] = {
    {"guid", Keyword::kGuid, true},          {"fuse", Keyword::kFuse, true},
    {"o", Keyword::kO, true},                {"flow", Keyword::kFlow, true},
    {"big_endian", Keyword::kBigEndian, true}, {"h", Keyword::kH, true},
    {"CALCSIZESTART", Keyword::kCalcStart, false}, {"CALCSIZEEND", Keyword::kCalcEnd, false},
    {"LOADSTART", Keyword::kLoadStart, false}, {"LOADEND", Keyword::kLoadEnd, false},
    {"FLUSHSTART", Keyword::kFlushStart, false}, {"FLUSHEND", Keyword::kFlushEnd, false},
    {"EOL", Keyword::kEol, false},           {"GOTO", Keyword::kGoto, true},
    {"LABEL", Keyword::kLabel, true},        {"IF", Keyword::kIf, false},
    {"ELSEIF", Keyword::kElseIf, false},     {"ELSE", Keyword::kElse, false},
    {"ENDIF", Keyword::kEndIf, false},       {"WHILE", Keyword::kWhile, false},
    {"ENDWHILE", Keyword::kEndWhile, false}, {"BREAK", Keyword::kBreak, false},
    {"CONTINUE", Keyword::kContinue, false}, {"DEFINE", Keyword::kDefine, false},
    {"ENDDEFINE", Keyword::kEndDefine, false},
};

Keyword LookupKeyword(const char* word, int length, const char** after) {
  for (const KeywordText& k : kKeywords) {
    if (int(std::strlen(k.text)) != length || std::strncmp(word, k.text, size_t(length)) != 0) continue;
    *after = word + length;
    if (k.colon && **after == ':') ++*after;
    return k.keyword;
  }
  return Keyword::kNone;
}

// " %l": a 32-bit number after blanks; false when none follows.
bool ReadNumber(const char* p, int32_t* value) {
  p = TemplateSkipBlanks(p);
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  uint32_t v = 0;
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && IsHexDigitChar(p[2])) {
    for (p += 2; IsHexDigitChar(*p); ++p) v = v * 16 + uint32_t(HexDigitValue(*p));
  } else if (*p >= '0' && *p <= '9') {
    for (; *p >= '0' && *p <= '9'; ++p) v = v * 10 + uint32_t(*p - '0');
  } else {
    return false;
  }
  *value = int32_t(negative ? 0 - v : v);
  return true;
}

bool MacroActive(const TemplateCompiler& c) { return !c.frames.empty(); }

// Statement nodes get their next link once the statement is complete.
void LinkStatement(TemplateCompiler& c, const std::vector<uint32_t>& chain) {
  const uint32_t end = TemplateProgramEnd(c);
  for (size_t i = 0; i < chain.size(); ++i)
    c.record.program.nodes[chain[i]].next = i + 1 < chain.size() ? chain[i + 1] : end;
}

uint32_t EmitJump(TemplateCompiler& c, int32_t target) {
  TemplateNode node;
  node.kind = kNodeJump;
  node.x = target;
  const uint32_t index = TemplateEmit(c, std::move(node));
  if (index) LinkStatement(c, {index});
  return index;
}

int32_t NewAutoLabel(TemplateCompiler& c) { return --c.autoLabel; }

void ResolveLabel(TemplateCompiler& c, int32_t label, uint32_t target) {
  std::vector<TemplateNode>& nodes = c.record.program.nodes;
  for (size_t i = c.record.sections[c.section].start; i < nodes.size(); ++i)
    if ((nodes[i].kind & (kNodeJump | kNodeJumpIfFalse)) && nodes[i].x == label) nodes[i].x = int32_t(target);
}

// The condition of IF, ELSEIF and WHILE as a jump-if-false node.
void CompileCondition(TemplateCompiler& c, const char* p, int32_t label) {
  uint32_t node = TemplateCompileExpression(c, p, false);
  if (!node) {
    TemplateNode empty;
    empty.kind = kFieldHeld;
    node = TemplateEmit(c, std::move(empty));
    if (!node) return;
  }
  c.record.program.nodes[node].kind |= kNodeJumpIfFalse;
  c.record.program.nodes[node].x = label;
  LinkStatement(c, {node});
}

bool TopIs(const TemplateCompiler& c, int32_t kind) {
  return !c.blocks.empty() && c.depth <= kTemplateNestMax && c.blocks.back().kind == kind;
}

void OpenBlock(TemplateCompiler& c, int32_t kind, const char* condition) {
  c.pending.clear();
  if (++c.depth > kTemplateNestMax) return;
  TemplateBlock block;
  block.kind = kind;
  block.labelB = NewAutoLabel(c);
  if (kind == kBlockWhile) {
    block.labelA = int32_t(TemplateProgramEnd(c));
    CompileCondition(c, condition, block.labelB);
  } else {
    block.labelA = NewAutoLabel(c);
    CompileCondition(c, condition, block.labelA);
  }
  c.blocks.push_back(block);
}

void NextBranch(TemplateCompiler& c, const char* condition, bool elseIf) {
  if (c.depth == 0 || c.depth > kTemplateNestMax || !TopIs(c, kBlockIf)) return;
  TemplateBlock& block = c.blocks.back();
  EmitJump(c, block.labelB);
  if (block.labelA) ResolveLabel(c, block.labelA, TemplateProgramEnd(c));
  block.labelA = 0;
  TemplateEndVariables(c, c.depth);
  if (elseIf) {
    block.labelA = NewAutoLabel(c);
    CompileCondition(c, condition, block.labelA);
  }
}

void CloseBlock(TemplateCompiler& c, int32_t kind) {
  if (c.depth == 0) return;
  if (c.depth > kTemplateNestMax) {
    --c.depth;
    c.pending.clear();
    return;
  }
  if (!TopIs(c, kind)) return;
  const TemplateBlock block = c.blocks.back();
  if (kind == kBlockWhile) EmitJump(c, block.labelA);
  const uint32_t end = TemplateProgramEnd(c);
  if (kind == kBlockIf && block.labelA) ResolveLabel(c, block.labelA, end);
  ResolveLabel(c, block.labelB, end);
  TemplateEndVariables(c, c.depth);
  --c.depth;
  c.blocks.pop_back();
  c.pending.clear();
}

void LoopJump(TemplateCompiler& c, bool toEnd) {
  const size_t count = c.blocks.size();
  for (size_t i = count; i > 0 && count - i < size_t(kTemplateNestMax); --i) {
    const TemplateBlock& block = c.blocks[i - 1];
    if (block.kind != kBlockWhile) continue;
    EmitJump(c, toEnd ? block.labelB : block.labelA);
    return;
  }
}

void ForgetLabels(TemplateCompiler& c) {
  c.labels.clear();
  c.waitingJumps = 0;
}

void SectionStart(TemplateCompiler& c, int section) {
  if (c.section != kSectionDisplay || MacroActive(c)) return;
  const uint32_t end = TemplateProgramEnd(c);
  if (c.depth == 0) {
    c.record.sections[kSectionDisplay].end = end;
    ForgetLabels(c);
  }
  c.section = section;
  c.record.sections[section].start = end;
  c.record.sections[section].end = 0;
  ++c.depth;
  if (c.depth <= kTemplateNestMax) c.blocks.push_back(TemplateBlock{kBlockSection, 0, 0});
}

void SectionEnd(TemplateCompiler& c, int section) {
  if (c.section != section || MacroActive(c)) return;
  ForgetLabels(c);
  while (!c.blocks.empty() && c.blocks.back().kind != kBlockSection) c.blocks.pop_back();
  if (!c.blocks.empty()) c.blocks.pop_back();
  TemplateEndVariables(c, 1);
  c.depth = 0;
  const uint32_t end = TemplateProgramEnd(c);
  c.record.sections[section].end = end;
  c.section = kSectionDisplay;
  c.record.sections[kSectionDisplay].start = end;
  c.record.sections[kSectionDisplay].end = 0;
}

void DefineLabel(TemplateCompiler& c, const char* p) {
  int32_t n = 0;
  if (!ReadNumber(p, &n)) return;
  c.usesLabels = true;
  if (n < 0 || n >= kUserLabelBit) return;
  const int32_t label = n | kUserLabelBit;
  for (const auto& entry : c.labels)
    if (entry.first == label) return;
  const uint32_t end = TemplateProgramEnd(c);
  c.labels.emplace_back(label, end);
  ResolveLabel(c, label, end);
}

void GotoLabel(TemplateCompiler& c, const char* p) {
  int32_t n = 0;
  if (!ReadNumber(p, &n)) return;
  c.usesLabels = true;
  const int32_t label = n | kUserLabelBit;
  for (const auto& entry : c.labels)
    if (entry.first == label) {
      EmitJump(c, int32_t(entry.second));
      return;
    }
  ++c.waitingJumps;
  EmitJump(c, label);
}

bool IsConstantOperand(const TemplateNode& node) {
  return (node.kind & kFieldKindMask) == kFieldHeld && !(node.kind & (kNodeOperator | kNodeVariable));
}

// The pending targets as stores after node, last first.
void EmitStores(TemplateCompiler& c, uint32_t node, std::vector<uint32_t>& chain) {
  for (size_t i = c.pending.size(); i > 0; --i) {
    const TemplatePendingTarget target = c.pending[i - 1];
    const TemplateNode& value = c.record.program.nodes[node];
    if (target.variable == kVarRecSize && chain.size() == 1 && c.depth == 0 && !c.usesLabels &&
        IsConstantOperand(value) && TemplateNodeConstant(value) > 0) {
      c.record.recordSize = int32_t(std::min<int64_t>(TemplateNodeConstant(value), INT32_MAX));
      continue;
    }
    TemplateNode store;
    store.kind = kNodeStore;
    store.a = target.variable;
    const uint32_t index = TemplateEmit(c, std::move(store));
    if (!index) break;
    c.record.program.nodes[node].kind |= kNodeStoresFollow;
    chain.push_back(index);
    if (TemplateUserVariable* user = TemplateUserVariableOf(c, target.variable)) user->assigned = true;
  }
  c.pending.clear();
}

// "$name :=" or "$name =" at p: a pending target; p moved past it.
void AssignmentPrefix(TemplateCompiler& c, const char*& p) {
  if (*p != '$') return;
  const int length = TemplateWordLength(p + 1) + 1;
  const char* q = TemplateSkipBlanks(p + length);
  int op = 0;
  if (q[0] == ':' && q[1] == '=') op = 2;
  else if (q[0] == '=' && q[1] != '=') op = 1;
  if (op == 0) return;
  bool declared = false;
  const int32_t number = TemplateVariableLookup(c, p, length, true, &declared);
  if (number != 0 && int32_t(c.pending.size()) < kPendingMax) c.pending.push_back({number, declared});
  p = q + op;
}

void StatementLine(TemplateCompiler& c, const char* p) {
  AssignmentPrefix(c, p);
  p = TemplateSkipBlanks(p);
  const bool hadTargets = !c.pending.empty();
  uint32_t node = *p ? TemplateCompileExpression(c, p, true) : 0;
  std::vector<uint32_t> chain;
  if (node) {
    chain.push_back(node);
    EmitStores(c, node, chain);
  } else if (hadTargets || c.section != kSectionDisplay) {
    return;
  }
  if (c.section == kSectionDisplay) {
    const char* q = TemplateSkipBlanks(p);
    if (*q == ',') q = TemplateSkipBlanks(q + 1);
    if (q[0] == 'x' && q[1] == ':') {
      if (!node) {
        node = TemplateEmit(c, TemplateNode{});
        if (!node) return;
        chain.push_back(node);
      }
      TemplateCompileDisplayItem(c, node, q + 2);
    }
  }
  if (!chain.empty()) LinkStatement(c, chain);
}

void EmitEndOfRow(TemplateCompiler& c) {
  TemplateNode node;
  node.kind = kNodeEndOfRow;
  const uint32_t index = TemplateEmit(c, std::move(node));
  if (index) LinkStatement(c, {index});
}

enum class LineResult { kGoOn, kDropped, kMacro, kEnded };

struct Outcome {
  LineResult result = LineResult::kGoOn;
  bool more = true;  // for kMacro and kEnded: what the call returns
};

Outcome KeywordLine(TemplateCompiler& c, Keyword k, const char* p) {
  int32_t n = 0;
  switch (k) {
    case Keyword::kGuid: TemplateParseGuid(p, c.record.guid); break;
    case Keyword::kFuse:
      if (!ReadNumber(p, &n)) break;
      c.record.useFlags = n;
      if (n == kFuseDrop) return {LineResult::kDropped, true};
      if (n == kFuseMacro) {
        const bool more = TemplateCompileDefine(c, c.record.name.c_str(), false);
        return {LineResult::kMacro, more};
      }
      break;
    case Keyword::kO:
      if (ReadNumber(p, &n)) c.record.offsetRelative = n != 0;
      break;
    case Keyword::kFlow:
      if (ReadNumber(p, &n)) c.record.noFlow = n == 0;
      break;
    case Keyword::kBigEndian:
      if (ReadNumber(p, &n)) c.record.bigEndian = n != 0;
      break;
    case Keyword::kH: c.record.header.assign(p, std::min(std::strlen(p), size_t(kTemplateNameBytes))); break;
    case Keyword::kCalcStart: SectionStart(c, kSectionCalcSize); break;
    case Keyword::kCalcEnd: SectionEnd(c, kSectionCalcSize); break;
    case Keyword::kLoadStart: SectionStart(c, kSectionLoad); break;
    case Keyword::kLoadEnd: SectionEnd(c, kSectionLoad); break;
    case Keyword::kFlushStart: SectionStart(c, kSectionFlush); break;
    case Keyword::kFlushEnd: SectionEnd(c, kSectionFlush); break;
    case Keyword::kEol: EmitEndOfRow(c); break;
    case Keyword::kGoto: GotoLabel(c, p); break;
    case Keyword::kLabel: DefineLabel(c, p); break;
    case Keyword::kIf: OpenBlock(c, kBlockIf, p); break;
    case Keyword::kElseIf: NextBranch(c, p, true); break;
    case Keyword::kElse: NextBranch(c, p, false); break;
    case Keyword::kEndIf: CloseBlock(c, kBlockIf); break;
    case Keyword::kWhile: OpenBlock(c, kBlockWhile, p); break;
    case Keyword::kEndWhile: CloseBlock(c, kBlockWhile); break;
    case Keyword::kBreak: LoopJump(c, true); break;
    case Keyword::kContinue: LoopJump(c, false); break;
    case Keyword::kDefine:
      TemplateCompileDefine(c, p, true);
      if (c.state.pending) return {LineResult::kEnded, true};
      break;
    case Keyword::kEndDefine:
    case Keyword::kNone: break;
  }
  return {};
}

Outcome CompileLine(TemplateCompiler& c) {
  const char* p = TemplateSkipBlanks(c.state.line);
  if (*p == 0 || *p == ';') return {};
  if (*p == '=') {
    EmitEndOfRow(c);
    return {};
  }
  const int length = TemplateWordLength(p);
  if (length > 0) {
    const char* after = nullptr;
    const Keyword k = LookupKeyword(p, length, &after);
    if (k != Keyword::kNone) return KeywordLine(c, k, after);
    if (TemplateTryMacro(c, p, length)) return {};
  }
  StatementLine(c, p);
  return {};
}

void ResetRecord(TemplateRecord& record) { record = TemplateRecord{}; }

// The name between "[" and the first "]"; empty without "]".
void ReadName(TemplateRecord& record, const char* line) {
  const char* close = std::strchr(line + 1, ']');
  if (!close) return;
  record.name.assign(line + 1, std::min(size_t(close - line - 1), size_t(kTemplateNameBytes)));
}

void FinishTemplate(TemplateCompiler& c) {
  if (c.section == kSectionDisplay && !MacroActive(c) && c.depth == 0)
    c.record.sections[kSectionDisplay].end = TemplateProgramEnd(c);
}

void DropProgram(TemplateRecord& record) {
  record.program = TemplateProgram{};
  record.hasProgram = false;
}

// Outside a template: lines up to the next "[" line; a DEFINE in column 1
// is compiled on the way and ends the call. 1 found, 0 end, -1 a define.
int SeekTemplate(TemplateCompiler& c, bool* defineResult) {
  bool fromSource = true;
  while (TemplateNextLine(c, &fromSource)) {
    const char* line = c.state.line;
    if (line[0] == '[') return 1;
    if (TemplateWordLength(line) == 6 && std::strncmp(line, "DEFINE", 6) == 0) {
      *defineResult = TemplateCompileDefine(c, line + 6, true);
      return -1;
    }
  }
  return 0;
}

bool CompileTemplate(TemplateCompiler& c) {
  ReadName(c.record, c.state.line);
  c.record.sections[kSectionDisplay].start = TemplateProgramEnd(c);
  bool fromSource = true;
  while (TemplateNextLine(c, &fromSource)) {
    if (fromSource && c.state.line[0] == '[') {
      c.state.pending = true;
      FinishTemplate(c);
      return true;
    }
    const Outcome o = CompileLine(c);
    if (o.result == LineResult::kDropped) {
      DropProgram(c.record);
      return true;
    }
    if (o.result == LineResult::kMacro) {
      DropProgram(c.record);
      return o.more;
    }
    if (o.result == LineResult::kEnded) {
      FinishTemplate(c);
      return o.more;
    }
    if (c.overBudget) {
      DropProgram(c.record);
      return true;
    }
  }
  if (c.overBudget) {
    DropProgram(c.record);
    return true;
  }
  FinishTemplate(c);
  return false;
}

}  // namespace

uint32_t TemplateProgramEnd(const TemplateCompiler& c) { return uint32_t(c.record.program.nodes.size()); }

uint32_t TemplateEmit(TemplateCompiler& c, TemplateNode node) {
  std::vector<TemplateNode>& nodes = c.record.program.nodes;
  if (nodes.size() >= kTemplateNodeMax) return 0;
  nodes.push_back(std::move(node));
  c.record.hasProgram = true;
  return uint32_t(nodes.size() - 1);
}

uint32_t TemplateAddText(TemplateCompiler& c, const std::string& text) {
  std::string& texts = c.record.program.texts;
  const uint32_t offset = uint32_t(texts.size());
  texts.append(text);
  texts.push_back('\0');
  return offset;
}

bool TemplateIsWordChar(char ch) {
  return ch == '$' || ch == '.' || ch == '_' || (ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'Z') ||
         (ch >= 'a' && ch <= 'z');
}

const char* TemplateSkipBlanks(const char* p) {
  while (*p == ' ' || *p == '\t') ++p;
  return p;
}

int TemplateWordLength(const char* p) {
  if (*p >= '0' && *p <= '9') return 0;
  int n = 0;
  while (TemplateIsWordChar(p[n])) ++n;
  return n;
}

bool TemplateParseText(TemplateParseState& state, TemplateRecord& record) {
  ResetRecord(record);
  TemplateCompiler c(state, record);
  bool more = false;
  int found = 1;
  bool defineResult = false;
  if (!state.pending) found = SeekTemplate(c, &defineResult);
  if (found == 1) {
    state.pending = false;
    more = CompileTemplate(c);
  } else {
    more = found < 0 && defineResult;
  }
  record.userVariableCount = c.nextVariable - kVarLastBuiltin - 1;
  return more;
}

}  // namespace zova
