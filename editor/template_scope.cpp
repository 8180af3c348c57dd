// Variables while compiling: built-in names, and user variables declared by
// their first appearance at the current block depth ("$" and a number up to
// 64 at depth 0), which end with the block of their depth.
#include "editor/template_compiler.h"
#include "editor/template_variables.h"

namespace zova {
namespace {

constexpr int32_t kGlobalNumberMax = 64;

bool IsGlobalName(const char* name, int length) {
  if (length < 2 || length > 3) return false;
  int32_t n = 0;
  for (int i = 1; i < length; ++i) {
    if (name[i] < '0' || name[i] > '9') return false;
    n = n * 10 + (name[i] - '0');
  }
  return n >= 1 && n <= kGlobalNumberMax;
}

}  // namespace

int32_t TemplateVariableLookup(TemplateCompiler& c, const char* name, int length, bool assign, bool* declared) {
  if (declared) *declared = false;
  if (length < 2 || name[0] != '$') return 0;
  if (const int32_t builtin = TemplateBuiltinNumber(name, length)) {
    if (assign || builtin >= kVarFirstReadable) return builtin;
    return 0;
  }
  const std::string text(name, size_t(length));
  for (size_t i = c.variables.size(); i > 0; --i)
    if (c.variables[i - 1].name == text) return c.variables[i - 1].number;
  if (c.nextVariable > kVarLastBuiltin + kTemplateUserVariableMax) return 0;
  TemplateUserVariable v;
  v.name = text;
  v.number = c.nextVariable++;
  v.depth = IsGlobalName(name, length) ? 0 : c.depth;
  c.variables.push_back(std::move(v));
  if (declared) *declared = true;
  return c.variables.back().number;
}

TemplateUserVariable* TemplateUserVariableOf(TemplateCompiler& c, int32_t number) {
  if (number <= kVarLastBuiltin) return nullptr;
  for (TemplateUserVariable& v : c.variables)
    if (v.number == number) return &v;
  return nullptr;
}

void TemplateEndVariables(TemplateCompiler& c, int32_t depth) {
  std::erase_if(c.variables, [depth](const TemplateUserVariable& v) { return v.depth >= depth; });
}

}  // namespace zova
