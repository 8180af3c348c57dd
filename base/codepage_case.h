#pragma once
// Upper case and case-insensitive comparison through the tables of the
// current code page. A length of -1 means "up to the NUL".
#include <cstdint>

namespace zova {

void WideUpcaseCopy(const char16_t* src, char16_t* dst, int count);
void WideUpcaseInPlace(char16_t* text, int count);
void BytesUpcase(char* bytes, int n);

// -1, 0 or 1; a text given with a count ends there, one given with -1 at its NUL.
int WideCompareCollate(const char16_t* a, const char16_t* b, int lenA, int lenB);
// As WideCompareCollate, mapping the units below limit (all units when limit
// is above FFFFh) through the caller's table; no table is WideCompareCollate.
int WideCompareTable(const char16_t* a, const char16_t* b, int lenA, uint32_t limit, const char16_t* table,
                     int lenB);

}  // namespace zova
