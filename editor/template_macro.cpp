// Text macros of template files: DEFINE blocks, templates turned into
// macros by fuse 4, and their expansion with plain text substitution.
#include <algorithm>
#include <cstring>

#include "editor/template_compiler.h"

namespace zova {
namespace {

constexpr int32_t kMacroNameBytes = 128;

std::string Trim(const char* begin, const char* end) {
  while (begin < end && (*begin == ' ' || *begin == '\t')) ++begin;
  while (end > begin && (end[-1] == ' ' || end[-1] == '\t')) --end;
  return std::string(begin, end);
}

// Splits "a, b, c)" at commas outside quotes and brackets up to the closing
// parenthesis; p is moved past it.
std::vector<std::string> SplitList(const char*& p) {
  // For "f(1,2), x)" the inner comma is nested, so the items are "f(1,2)" and "x". A comma or
  // bracket inside quotes does not count either.
  std::vector<std::string> items;
  const char* start = p;
  int nesting = 0;
  char quote = 0;
  for (; *p; ++p) {
    const char ch = *p;
    if (quote) {
      if (ch == quote) quote = 0;
    } else if (ch == '"' || ch == '\'') {
      quote = ch;
    } else if (ch == '(' || ch == '{' || ch == '[') {
      // One counter serves the three bracket kinds, so any closing bracket ends the innermost
      // level.
      ++nesting;
    } else if ((ch == ')' || ch == '}' || ch == ']') && nesting > 0) {
      --nesting;
    } else if (ch == ')' || (ch == ',' && nesting == 0)) {
      items.push_back(Trim(start, p));
      start = p + 1;
      if (ch == ')') {
        ++p;
        break;
      }
    }
  }
  // "()" yields one empty item, which stands for no arguments; "(,)" keeps its two empty ones.
  if (items.size() == 1 && items[0].empty()) items.clear();
  return items;
}

// Replaces every occurrence of each parameter by its argument, left to
// right, within the line buffer's size.
void Substitute(std::string& line, const TemplateDefine& define, const std::vector<std::string>& args) {
  // Parameters are taken in order over the whole line, so a name that an earlier argument brought
  // in is replaced too when it belongs to a later parameter.
  for (size_t i = 0; i < define.params.size(); ++i) {
    const std::string& name = define.params[i];
    if (name.empty()) continue;
    const std::string value = i < args.size() ? args[i] : std::string();
    size_t at = 0;
    while ((at = line.find(name, at)) != std::string::npos) {
      // When the result would not fit, the line stays as far as it got and the remaining
      // parameters are left alone.
      if (line.size() - name.size() + value.size() > size_t(kTemplateLineBytes)) return;
      line.replace(at, name.size(), value);
      // Skips the inserted text; an argument that contains its own parameter name would otherwise
      // be replaced again and again.
      at += value.size();
    }
  }
}

// Compares names, not table indices, so a macro cannot call itself through a define of the same
// name with another parameter count.
bool FrameActive(const TemplateCompiler& c, const std::string& name) {
  for (const TemplateMacroFrame& f : c.frames)
    if (c.state.defines->defines[f.define].name == name) return true;
  return false;
}

// Defines may share a name and differ in parameter count. With no exact match the first one is
// used, and Substitute fills missing arguments with nothing and ignores extra ones.
size_t ChooseDefine(const TemplateDefineTable& table, size_t first, size_t argCount) {
  const TemplateDefine& d = table.defines[first];
  if (d.params.size() == argCount) return first;
  for (size_t i = first + 1; i < table.defines.size(); ++i)
    if (table.defines[i].name == d.name && table.defines[i].params.size() == argCount) return i;
  return first;
}

}  // namespace

// Delivers lines from the innermost active macro, and from the source once the frames are used up.
bool TemplateNextLine(TemplateCompiler& c, bool* fromSource) {
  while (!c.frames.empty()) {
    TemplateMacroFrame& f = c.frames.back();
    const TemplateDefine& d = c.state.defines->defines[f.define];
    if (f.nextLine >= d.body.size()) {
      // Must be read before pop_back, which destroys the frame behind f.
      c.state.lineNumber = f.callLine;
      c.frames.pop_back();
      continue;
    }
    // Counts lines over all expansions. Past the budget overBudget stays set, so the source
    // delivers no more lines either.
    if (++c.expandedLines > kTemplateExpansionBudget) {
      c.overBudget = true;
      c.state.budgetExceeded = true;
      c.frames.clear();
      return false;
    }
    std::string line = d.body[f.nextLine++];
    Substitute(line, d, f.args);
    const size_t n = std::min(line.size(), size_t(kTemplateLineBytes));
    std::memcpy(c.state.line, line.data(), n);
    c.state.line[n] = 0;
    ++c.state.lineNumber;
    *fromSource = false;
    return true;
  }
  *fromSource = true;
  if (c.overBudget || !c.state.source->ReadLine(c.state.line)) return false;
  ++c.state.lineNumber;
  return true;
}

bool TemplateCompileDefine(TemplateCompiler& c, const char* header, bool stopAtEnd) {
  const char* p = TemplateSkipBlanks(header);
  const int length = TemplateWordLength(p);
  if (length == 0 || length > kMacroNameBytes) return false;
  TemplateDefine define;
  define.name.assign(p, size_t(length));
  define.line = c.state.lineNumber;
  p = TemplateSkipBlanks(p + length);
  if (*p == '(') {
    ++p;
    define.params = SplitList(p);
  }
  std::vector<TemplateDefine>& table = c.state.defines->defines;
  table.push_back(std::move(define));
  const size_t index = table.size() - 1;
  bool fromSource = true;
  while (TemplateNextLine(c, &fromSource)) {
    const char* line = c.state.line;
    // A bracket line from the source opens the next block: it stays in state.line and pending
    // hands it to the caller. The same text from a macro is body.
    if (fromSource && line[0] == '[') {
      c.state.pending = true;
      return true;
    }
    const char* word = TemplateSkipBlanks(line);
    if (stopAtEnd && TemplateWordLength(word) == 9 && std::strncmp(word, "ENDDEFINE", 9) == 0) return true;
    table[index].body.emplace_back(line);
  }
  return false;
}

bool TemplateTryMacro(TemplateCompiler& c, const char* word, int length) {
  if (c.frames.size() >= size_t(kTemplateNestMax) || c.overBudget) return false;
  const std::string name(word, size_t(length));
  const TemplateDefineTable& table = *c.state.defines;
  size_t first = table.defines.size();
  for (size_t i = 0; i < table.defines.size(); ++i)
    if (table.defines[i].name == name) {
      first = i;
      break;
    }
  if (first == table.defines.size() || FrameActive(c, name)) return false;
  const char* p = TemplateSkipBlanks(word + length);
  std::vector<std::string> args;
  if (*p == '(') {
    ++p;
    args = SplitList(p);
  }
  TemplateMacroFrame frame;
  frame.define = ChooseDefine(table, first, args.size());
  frame.args = std::move(args);
  frame.callLine = c.state.lineNumber;
  c.state.lineNumber = table.defines[frame.define].line;
  c.frames.push_back(std::move(frame));
  return true;
}

}  // namespace zova
