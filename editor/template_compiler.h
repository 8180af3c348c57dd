#pragma once
// The state of one call of the template compiler, shared by its files: the
// line driver, the expression compiler, display items and macros.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "editor/template_compile.h"

namespace zova {

constexpr int32_t kBlockIf = 17;
constexpr int32_t kBlockWhile = 19;
constexpr int32_t kBlockSection = -1;
constexpr int32_t kTemplateNestMax = 256;
constexpr int32_t kUserLabelBit = 0x40000000;

struct TemplateBlock {
  int32_t kind = 0;
  int32_t labelA = 0;  // 0: resolved (IF), the loop start (WHILE)
  int32_t labelB = 0;
};

struct TemplateUserVariable {
  std::string name;
  int32_t number = 0;
  int32_t depth = 0;
  bool assigned = false;
};

struct TemplatePendingTarget {
  int32_t variable = 0;
  bool newlyDeclared = false;
};

struct TemplateMacroFrame {
  size_t define = 0;
  size_t nextLine = 0;
  std::vector<std::string> args;
  int32_t callLine = 0;
};

struct TemplateCompiler {
  TemplateCompiler(TemplateParseState& s, TemplateRecord& r) : state(s), record(r) {}
  TemplateParseState& state;
  TemplateRecord& record;
  int section = kSectionDisplay;
  std::vector<TemplateBlock> blocks;
  int32_t depth = 0;
  int32_t autoLabel = 0;
  std::vector<std::pair<int32_t, uint32_t>> labels;  // {label | kUserLabelBit, node}
  int32_t waitingJumps = 0;
  bool usesLabels = false;
  std::vector<TemplateUserVariable> variables;
  int32_t nextVariable = 31;  // numbers are never given twice
  std::vector<TemplatePendingTarget> pending;
  std::vector<TemplateMacroFrame> frames;
  int64_t expandedLines = 0;
  bool overBudget = false;
};

// Program building.
uint32_t TemplateProgramEnd(const TemplateCompiler& c);
// Appends a node; 0 when the program is full.
uint32_t TemplateEmit(TemplateCompiler& c, TemplateNode node);
uint32_t TemplateAddText(TemplateCompiler& c, const std::string& text);

// Lexical helpers.
bool TemplateIsWordChar(char ch);
const char* TemplateSkipBlanks(const char* p);
// The length of the word at p (0 when p holds none).
int TemplateWordLength(const char* p);

// Variables: the number of a name in assignment or operand mode, declaring a
// new user variable at its first appearance; 0 for none. *declared tells
// whether this call declared it.
int32_t TemplateVariableLookup(TemplateCompiler& c, const char* name, int length, bool assign, bool* declared);
TemplateUserVariable* TemplateUserVariableOf(TemplateCompiler& c, int32_t number);
void TemplateEndVariables(TemplateCompiler& c, int32_t depth);

// Expressions: the node of the expression at p (0 none), p moved past it.
// allowCopy: ":=" is an operator (only at the top of a statement line).
uint32_t TemplateCompileExpression(TemplateCompiler& c, const char*& p, bool allowCopy);
// A value in the operand encoding; a "," directly after it is consumed.
int32_t TemplateCompileAttribute(TemplateCompiler& c, const char*& p);

// Completes a display item on node: attributes from p, format text, flags.
void TemplateCompileDisplayItem(TemplateCompiler& c, uint32_t node, const char* p);
// The format text fitted to a value of valueBytes; sets *isSigned.
std::string TemplateFitFormat(const std::string& text, int32_t valueBytes, bool* isSigned);

// Macros.
// The next line into the state's line buffer, from a macro body or the
// source; *fromSource tells which. False at the end of the text.
bool TemplateNextLine(TemplateCompiler& c, bool* fromSource);
// A DEFINE header (the text after the keyword) and its body; stopAtEnd:
// ENDDEFINE ends the body. Returns the definition's result.
bool TemplateCompileDefine(TemplateCompiler& c, const char* header, bool stopAtEnd);
// True when the line's first word names a macro that was expanded.
bool TemplateTryMacro(TemplateCompiler& c, const char* word, int length);

}  // namespace zova
