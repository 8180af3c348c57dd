/*
 * Finds a built-in variable's number from its place in a table of names.
 */
#include "editor/template_variables.h"

#include <cstring>

namespace zova {
namespace {

// Entry i has number i + 1, so the order must match TemplateBuiltin: "$OFFSET" at index 16 gives
// 17.
constexpr const char* kBuiltinNames[kVarLastBuiltin] = {
    "$OPENLBA",     "$OPENDEVOFS",  "$OPENVOLSEC",  "$OPENCLUSTER", "$OPENVOLPAGE", "$OPENFILENUMDATA",
    "$OPENFILENUM", "$OPENFILERECOFS", "$OPENATTROFS", "$GOTORECOFS", "$GOTOREC",   "$GOTOOFS",
    "$OPENRECSIZE", "$OPENTEMPLATE", "$OPENTEMPLOFS", "$RECDEVOFS",  "$OFFSET",     "$RECOFFSET",
    "$RECSIZE",     "$VOLDATAOFS",  "$XOFS",        "$NEXTOFS",     "$1",          "$2",
    "$3",           "$4",           "$61",          "$62",          "$63",         "$64",
};

}  // namespace

int32_t TemplateBuiltinNumber(const char* name, int length) {
  for (int32_t i = 0; i < kVarLastBuiltin; ++i) {
    const char* candidate = kBuiltinNames[i];
    // Comparing lengths first keeps "$1" from matching "$10", and name needs no terminator.
    if (int(std::strlen(candidate)) == length && std::memcmp(candidate, name, size_t(length)) == 0) return i + 1;
  }
  return 0;
}

}  // namespace zova
