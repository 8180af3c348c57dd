#pragma once
// The variables of the template language: thirty built-in "$" names, then
// the user variables in order of first appearance.
#include <cstdint>

namespace zova {

enum TemplateBuiltin : int32_t {
  kVarOpenLba = 1,
  kVarOpenDevOfs = 2,
  kVarOpenVolSec = 3,
  kVarOpenCluster = 4,
  kVarOpenVolPage = 5,
  kVarOpenFileNumData = 6,
  kVarOpenFileNum = 7,
  kVarOpenFileRecOfs = 8,
  kVarOpenAttrOfs = 9,
  kVarGotoRecOfs = 10,
  kVarGotoRec = 11,
  kVarGotoOfs = 12,
  kVarOpenRecSize = 13,
  kVarOpenTemplate = 14,
  kVarOpenTemplOfs = 15,
  kVarRecDevOfs = 16,
  kVarOffset = 17,
  kVarRecOffset = 18,
  kVarRecSize = 19,
  kVarVolDataOfs = 20,
  kVarXOfs = 21,
  kVarNextOfs = 22,
  kVarParam1 = 23,  // $1..$4
  kVarBlock1 = 27,  // $61..$64
  kVarLastBuiltin = 30,
};
constexpr int32_t kVarLastLink = kVarOpenTemplOfs;
constexpr int32_t kVarFirstReadable = kVarRecDevOfs;
constexpr int32_t kVarFirstStored = kVarParam1;  // values held by a run from here on
constexpr int32_t kTemplateUserVariableMax = 8192 - 31;

// The number of a built-in name ("$OPENLBA", "$1"), 0 for none.
int32_t TemplateBuiltinNumber(const char* name, int length);

}  // namespace zova
