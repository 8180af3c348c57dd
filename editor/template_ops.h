#pragma once
// The operators of the template language and their arithmetic. Values are
// 64-bit and wrap around; a division or remainder by 0 gives 0.
#include <cstdint>

namespace zova {

enum TemplateOperator : int32_t {
  kOpMul = 1,
  kOpDiv = 2,
  kOpMod = 3,
  kOpAdd = 4,
  kOpSub = 5,
  kOpShl = 6,
  kOpShr = 7,
  kOpLt = 8,
  kOpLe = 9,
  kOpGt = 10,
  kOpGe = 11,
  kOpEq = 12,
  kOpNe = 13,
  kOpAnd = 14,
  kOpXor = 15,
  kOpOr = 16,
  kOpLogicalAnd = 17,
  kOpLogicalOr = 18,
  kOpPlus = 19,
  kOpNegate = 20,
  kOpComplement = 21,
  kOpNot = 22,
  kOpCopy = 23,  // the statement-level field copy; no node carries this code
};

// A binary operator 1..16 (AND and OR are decided by the run, which skips
// the right side).
int64_t TemplateBinary(int32_t code, int64_t left, int64_t right);
// A unary operator 19..22.
int64_t TemplateUnary(int32_t code, int64_t value);

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" after optional blanks into the
// binary GUID layout; false when it does not match.
bool TemplateParseGuid(const char* text, uint8_t* guid);

}  // namespace zova
