#pragma once
// Bounded copies, scans and duplicates of NUL-terminated byte and UTF-16
// strings. Every writer takes the most units it may write, without the NUL,
// and always terminates.
#include <cstdint>

#include "base/mem.h"

namespace zova {

int StrLCopyCount(char* dst, const char* src, int maxlen);
int WStrLenMax(const char16_t* s, int max);
const char16_t* WStrScanN(const char16_t* s, char16_t unit, int n);
const char16_t* WStrRScanN(const char16_t* s, char16_t unit, int n);
int WStrLCopy(char16_t* dst, const char16_t* src, int maxlen);

// Copies one token: quoted (a doubled quote stands for one) or, without a
// leading quote, the whole rest. *used gets the source bytes the token took,
// quotes and the closing delimiter included. Result: bytes copied.
int QuotedTokenCopy(char* dst, const char* src, char quote, char delimiter, int maxlen, int* used);
int QuotedStringCopy(char* dst, const char* src, int maxlen);

constexpr int kWStrDupMaxUnits = 32767;
char16_t* WStrDup(const char16_t* s);
char* StrDup(const char* s);
void* StrDupKind(const void* s, bool wide);
template <class T>
void StrFreeAndNil(T*& s) {
  MemFreeAndNil(s);
}

}  // namespace zova
