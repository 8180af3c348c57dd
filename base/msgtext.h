#pragma once
// Texts by message id. A text argument is 0 (no text), a message id
// (1-FFFFh) or a pointer to a NUL-terminated text whose form (UTF-8 or
// UTF-16) the caller tells alongside. One installed resolver turns ids into
// texts; this layer turns any text argument into the form a caller wants.
#include <cstdint>

#include "base/format.h"

namespace zova {

using TextArg = uintptr_t;
constexpr TextArg kMaxMessageId = 0xFFFF;
constexpr bool TextArgIsId(TextArg t) { return t != 0 && t <= kMaxMessageId; }
inline TextArg TextPtr(const void* p) { return reinterpret_cast<TextArg>(p); }

// Bit 0 of the flags word: set on return when the text is UTF-8.
constexpr uint16_t kMessageFlagUtf8 = 1;
// id, flags in/out -> the text, or null when the id has none.
using MessageTextCallback = const void* (*)(uint32_t id, uint16_t* flags);

void SetMessageTextCallback(MessageTextCallback resolver);
// Null and pointers come back unchanged and leave *wide alone; an id gives
// its text (or the empty default text) and sets *wide by its form.
const void* TextResolve(TextArg text, bool* wide);

// Text lists, the item lists of controls: a message id m (item k is id
// m + k), a marked list (32-bit mark, pointers, null), or a multi-string
// (UTF-8 items each ending in NUL, then an empty item).
constexpr uint32_t kTextListMarkWide = 0xFF00;
constexpr uint32_t kTextListMarkUtf8 = 0xFE00;

bool TextListKind(TextArg text, bool* wide);
int TextListCount(TextArg list);
const void* TextListItemAt(TextArg list, int n);
const char* MultiStrItem(const char* multi, int n);
int MultiStrItemCount(const char* multi);
// The given count when not 0; 0 for an id list; else the list's own count.
int TextItemCount(TextArg list, int given);
const void* TextListItem(TextArg list, int n, bool* wide);

// Copies a text argument as UTF-16 (toWide) or UTF-8/display bytes,
// NUL-terminated, transliterated while ViewTranslit is on; returns its length.
int TextCopyConvert(void* dst, TextArg text, int maxlen, bool toWide, bool textIsWide);
// A pointer argument is UTF-8.
int TextCopyWide(char16_t* dst, TextArg text, int maxlen);
// The text in the wanted form: itself when it has it and ViewTranslit is
// off, else a converted copy in buffer; null for a missing text.
const void* TextGetAs(TextArg text, void* buffer, int maxlen, bool wantWide, bool textIsWide);

struct TextListItemRequest {
  void* buffer;
  int maxlen;
  bool wantWide;
  bool plain;  // UTF-16 to UTF-8 by WideToUtf8, UTF-8 as it is, never transliterated
  bool copy;   // always into the buffer
};
// Item n in the wanted form: its own text (*length 0) when no conversion or
// copy is needed, else the buffer with *length. *wide in: the form of a
// pointer item; out: the form of the result.
const void* TextListItemGet(TextArg list, int n, const TextListItemRequest& request, bool* wide, int* length);
int TextListItemCopyWide(TextArg list, int n, char16_t* dst, int maxlen);
int TextListItemCopyUtf8(TextArg list, int n, char* dst, int maxlen);

// A message text formatted with the record; a UTF-16 message text is copied
// as it is; a pointer is a UTF-8 format text.
int TextFormatIdWide(char16_t* dst, TextArg text, const ArgRecord& args, int maxlen);

// The character part of a key event.
struct KeyChar {
  uint16_t keyWord;
  bool wide;    // ch is a UTF-16 unit, else one byte of the current code page
  uint16_t ch;
};
bool KeyEventIsText(const KeyChar& key, bool allowEnter);
bool KeyEventCharIs(const KeyChar& key, char16_t ch);

// Natural order of names: numbers inside them compare by value.
int WideCompareNatural(const char16_t* a, int lenA, const char16_t* b, int lenB);

}  // namespace zova
