/*
 * Finds texts and list items and delivers them as UTF-16 or UTF-8. A TextArg is either a message
 * number, which the installed callback turns into a text, or the address of a text or list.
 * TextResolve settles that first; the copy functions then convert and, unless plain text is asked
 * for, follow ViewTranslit. Lists come in three forms: consecutive message numbers, a marked
 * pointer array, and zero-terminated strings laid end to end. Functions that return a pointer may
 * hand out the source text itself instead of a copy.
 */
#include "base/msgtext.h"

#include <cstring>

#include "base/codepage.h"
#include "base/strings.h"
#include "base/translit.h"
#include "base/utf.h"

namespace zova {
namespace {

MessageTextCallback g_resolver = nullptr;
constexpr char16_t kDefaultText[] = u"";

// Second byte of a list mark, 00 FF 00 00 or 00 FE 00 00, telling the width of the items. A
// non-empty run of strings can't be mistaken for it, as it doesn't begin with a zero byte.
constexpr uint8_t kMarkByteWide = 0xFF;
constexpr uint8_t kMarkByteUtf8 = 0xFE;

const uint8_t* BytesOf(TextArg t) { return reinterpret_cast<const uint8_t*>(t); }

// Marked lists hold the mark in the first pointer slot, then the items.
const void* const* MarkedItems(TextArg list) { return reinterpret_cast<const void* const*>(list) + 1; }

void ClearText(void* dst, bool wide) {
  if (wide) {
    static_cast<char16_t*>(dst)[0] = 0;
  } else {
    static_cast<char*>(dst)[0] = 0;
  }
}

// Copies an already resolved text into the wanted form, following ViewTranslit.
int CopyResolved(void* dst, const void* text, bool textIsWide, int maxlen, bool toWide) {
  // A missing text still leaves a terminated, empty result, so dst needs room for one unit.
  if (!text) {
    ClearText(dst, toWide);
    return 0;
  }
  if (textIsWide) return WideCopyAs(static_cast<const char16_t*>(text), -1, dst, maxlen, toWide);
  return Utf8CopyAs(static_cast<const char*>(text), dst, toWide, maxlen);
}

// The same without transliteration: UTF-16 to UTF-8 by WideToUtf8, UTF-8 as it is.
int CopyPlain(void* dst, const void* text, bool textIsWide, int maxlen, bool toWide) {
  if (maxlen < 0) maxlen = 0;
  if (textIsWide && toWide) return WStrLCopy(static_cast<char16_t*>(dst), static_cast<const char16_t*>(text), maxlen);
  if (textIsWide) return WideToUtf8(static_cast<const char16_t*>(text), static_cast<char*>(dst), -1, maxlen);
  if (toWide) return Utf8ToWide(static_cast<char16_t*>(dst), static_cast<const char*>(text), maxlen);
  return StrLCopyCount(static_cast<char*>(dst), static_cast<const char*>(text), maxlen);
}

}  // namespace

void SetMessageTextCallback(MessageTextCallback resolver) { g_resolver = resolver; }

// For an address, wide is left as the caller set it, since the pointer alone doesn't tell its
// width; callers must set it beforehand. For a message number it is always written.
const void* TextResolve(TextArg text, bool* wide) {
  if (!TextArgIsId(text)) return reinterpret_cast<const void*>(text);
  uint16_t flags = 0;
  const void* p = g_resolver ? g_resolver(uint32_t(text), &flags) : nullptr;
  if (!p) {
    *wide = true;
    // With no callback, or a number it doesn't know, the caller gets this UTF-16 text, not null.
    return kDefaultText;
  }
  *wide = !(flags & kMessageFlagUtf8);
  return p;
}

bool TextListKind(TextArg text, bool* wide) {
  // Message numbers are turned away before anything is read through them as an address.
  if (text <= kMaxMessageId) return false;
  const uint8_t* b = BytesOf(text);
  if (b[0] != 0 || (b[1] != kMarkByteWide && b[1] != kMarkByteUtf8) || b[2] != 0 || b[3] != 0) return false;
  *wide = b[1] == kMarkByteWide;
  return true;
}

int TextListCount(TextArg list) {
  bool wide;
  if (!TextListKind(list, &wide)) return 0;
  int n = 0;
  while (MarkedItems(list)[n]) ++n;
  return n;
}

const void* TextListItemAt(TextArg list, int n) {
  // The upper check walks the list to its null pointer, so a large n can't run past the end.
  if (n < 0 || n >= TextListCount(list)) return nullptr;
  return MarkedItems(list)[n];
}

const char* MultiStrItem(const char* multi, int n) {
  if (!multi || n < 0) return nullptr;
  // An empty string ends the list: in "a", "bc", "" item 1 is "bc" and item 2 gives null.
  for (; *multi; multi += std::strlen(multi) + 1)
    if (n-- == 0) return multi;
  return nullptr;
}

int MultiStrItemCount(const char* multi) {
  int n = 0;
  if (multi)
    for (; *multi; multi += std::strlen(multi) + 1) ++n;
  return n;
}

int TextItemCount(TextArg list, int given) {
  if (given != 0) return given;
  // A run of message numbers has no end mark, so its length can only come from given.
  if (list <= kMaxMessageId) return 0;
  bool wide;
  if (TextListKind(list, &wide)) return TextListCount(list);
  return MultiStrItemCount(reinterpret_cast<const char*>(list));
}

const void* TextListItem(TextArg list, int n, bool* wide) {
  if (!list || n < 0) return nullptr;
  // Items of a numbered list are consecutive messages: list 100, item 3 is message 103. A sum
  // above kMaxMessageId would be read as an address, so it gives null.
  if (TextArgIsId(list)) return list + TextArg(n) <= kMaxMessageId ? TextResolve(list + TextArg(n), wide) : nullptr;
  bool markWide;
  if (TextListKind(list, &markWide)) {
    const void* item = TextListItemAt(list, n);
    if (!item) return nullptr;
    *wide = markWide;
    // An item may itself be a message number; its own width then replaces that of the mark.
    return TextResolve(TextPtr(item), wide);
  }
  const char* item = MultiStrItem(reinterpret_cast<const char*>(list), n);
  if (item) *wide = false;
  return item;
}

int TextCopyConvert(void* dst, TextArg text, int maxlen, bool toWide, bool textIsWide) {
  bool wide = textIsWide;
  const void* p = TextResolve(text, &wide);
  return CopyResolved(dst, p, wide, maxlen, toWide);
}

int TextCopyWide(char16_t* dst, TextArg text, int maxlen) { return TextCopyConvert(dst, text, maxlen, true, false); }

const void* TextGetAs(TextArg text, void* buffer, int maxlen, bool wantWide, bool textIsWide) {
  bool wide = textIsWide;
  const void* p = TextResolve(text, &wide);
  if (!p) return nullptr;
  // The text already has the wanted form, so the caller gets the source itself and buffer stays
  // untouched. The result lives only as long as that source.
  if (wide == wantWide && !ViewTranslit) return p;
  CopyResolved(buffer, p, wide, maxlen, wantWide);
  return buffer;
}

const void* TextListItemGet(TextArg list, int n, const TextListItemRequest& request, bool* wide, int* length) {
  *length = 0;
  // Worked on as a copy, so that the caller's wide is unchanged when there is no such item.
  bool itemWide = *wide;
  const void* item = TextListItem(list, n, &itemWide);
  if (!item) {
    if (request.copy) ClearText(request.buffer, request.wantWide);
    return nullptr;
  }
  const bool convert = itemWide != request.wantWide || (!request.plain && ViewTranslit);
  // The item is returned in place and length stays 0, which here means not measured, not empty.
  if (!convert && !request.copy) {
    *wide = itemWide;
    return item;
  }
  *length = request.plain ? CopyPlain(request.buffer, item, itemWide, request.maxlen, request.wantWide)
                          : CopyResolved(request.buffer, item, itemWide, request.maxlen, request.wantWide);
  *wide = request.wantWide;
  return request.buffer;
}

int TextListItemCopyWide(TextArg list, int n, char16_t* dst, int maxlen) {
  bool wide = false;
  int length = 0;
  TextListItemGet(list, n, {dst, maxlen, true, false, true}, &wide, &length);
  return length;
}

int TextListItemCopyUtf8(TextArg list, int n, char* dst, int maxlen) {
  bool wide = false;
  int length = 0;
  TextListItemGet(list, n, {dst, maxlen, false, true, true}, &wide, &length);
  return length;
}

int TextFormatIdWide(char16_t* dst, TextArg text, const ArgRecord& args, int maxlen) {
  if (maxlen < 0) maxlen = 0;
  // Terminated first, so the early returns leave an empty text even when maxlen is 0.
  dst[0] = 0;
  if (!text) return 0;
  if (!TextArgIsId(text)) return FormatWide(dst, reinterpret_cast<const char*>(text), args, maxlen);
  // Preset to UTF-8, so a callback that leaves the flags alone is taken to return UTF-8;
  // TextResolve starts from 0 and would take the same text for UTF-16.
  uint16_t flags = kMessageFlagUtf8;
  const void* p = g_resolver ? g_resolver(uint32_t(text), &flags) : nullptr;
  if (!p) return 0;
  // Only UTF-8 texts go through FormatWide; a UTF-16 message is copied as it stands, without args.
  if (!(flags & kMessageFlagUtf8)) return WStrLCopy(dst, static_cast<const char16_t*>(p), maxlen);
  return FormatWide(dst, static_cast<const char*>(p), args, maxlen);
}

}  // namespace zova
