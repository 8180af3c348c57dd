#include <cstring>

#include "app/language.h"
#include "app/language_record.h"
#include "base/codepage_convert.h"
#include "base/command_ids.h"
#include "base/format_settings.h"
#include "base/mem.h"
#include "base/message_ids.h"
#include "base/parse.h"
#include "base/paths.h"
#include "base/strings.h"
#include "base/utf.h"
#include "ui/app_commands.h"

namespace zova {

bool MsgIdDisplay = false;
bool MsgIdDisplayAllowed = false;

namespace {

constexpr uint32_t kUnitFirstFlag = 1;
// Its text is never a format text, whatever "%" it holds.
constexpr uint32_t kLangNeverFormat = 3756;
constexpr char16_t kNoBreakSpace = 0x00A0;

LanguageMessageFn g_messageHook = nullptr;
const char16_t kEmptyWide[] = u"";

LanguageRecord* RecordAt(int index) {
  LanguageTable& t = Languages();
  return index >= 0 && index < t.count ? t.records[index] : nullptr;
}

// Narrow bytes of the record's code page (or UTF-8) as UTF-16; the caller
// frees the result.
char16_t* DecodeWide(const LanguageRecord& record, const char* text) {
  const int length = int(std::strlen(text));
  auto* wide = static_cast<char16_t*>(MemAlloc(size_t(length + 1) * sizeof(char16_t)));
  if (!wide) return nullptr;
  const int units = record.textCodepage >= 0 ? OemToWide(text, wide, length, record.textCodepage, length)
                                             : Utf8ToWideN(text, wide, length, length);
  wide[units] = 0;  // neither conversion ends the text when given its length
  return wide;
}

// Escapes of a display text: "~" a no-break space, "%%" a percent sign, "\n"
// CR, "\t" TAB; "\\", "\~" and "\%" lose their backslash.
void UnescapeDisplayText(char16_t* text) {
  char16_t* out = text;
  for (const char16_t* p = text; *p; ++p) {
    if (*p == u'\\' && p[1]) {
      const char16_t next = p[1];
      if (next == u'\\' || next == u'~' || next == u'%') {
        *out++ = next;
        ++p;
        continue;
      }
      if (next == u'n' || next == u't') {
        *out++ = next == u'n' ? u'\r' : u'\t';
        ++p;
        continue;
      }
      *out++ = *p;
    } else if (*p == u'~') {
      *out++ = kNoBreakSpace;
    } else if (*p == u'%' && p[1] == u'%') {
      *out++ = u'%';
      ++p;
    } else {
      *out++ = *p;
    }
  }
  *out = 0;
}

// "\t" of a format text becomes TAB; "\\" stays as the formatter's escape.
void UnescapeFormatText(char* text) {
  char* out = text;
  for (const char* p = text; *p; ++p) {
    if (*p == '\\' && p[1] == 't') {
      *out++ = '\t';
      ++p;
    } else if (*p == '\\' && p[1] == '\\') {
      *out++ = *p++;
      *out++ = *p;
    } else {
      *out++ = *p;
    }
  }
  *out = 0;
}

char* FormatTextAsUtf8(const LanguageRecord& record, char* text) {
  if (record.textCodepage < 0) return text;
  char16_t* wide = DecodeWide(record, text);
  if (!wide) return text;
  const int bytes = WideToUtf8Core(wide, nullptr, -1, 0);
  char* utf8 = static_cast<char*>(MemAlloc(size_t(bytes + 1)));
  if (utf8) WideToUtf8(wide, utf8, -1, bytes);
  MemFreeAndNil(wide);
  if (!utf8) return text;
  MemFreeAndNil(text);
  return utf8;
}

const void* TextOf(LanguageRecord* record, uint32_t id) {
  if (!record || !record->texts[MsgSlot(id)]) return nullptr;
  EnsureConverted(*record, id);
  return record->texts[MsgSlot(id)];
}

}  // namespace

LanguageTable& Languages() {
  static LanguageTable table;
  return table;
}

bool IsFormatTextId(uint32_t id) {
  return id >= kLangFormatFirst && id <= kLangIdLast && Languages().formatTexts.test(id - kLangFormatFirst);
}

void SetLanguageMessageHook(LanguageMessageFn hook) { g_messageHook = hook; }

int LanguageMessage(const char16_t* text, uint32_t buttons) {
  if (g_messageHook) return g_messageHook(text, buttons);
  return buttons == kButtonsYesNo ? kAnswerNo : kAnswerOk;
}

uint32_t FileMsgId(uint32_t id) {
  return id >= kLangIdFirst && id <= kLangFileShiftLast + kLangIdShift ? id - kLangIdShift : id;
}

bool IsFormatText(uint32_t id, const char* text) {
  if (id == kLangNeverFormat) return false;
  for (const char* p = text; *p; ++p) {
    if (*p == '\\') {
      if (!*++p) break;
      continue;
    }
    if (*p != '%') continue;
    if (p[1] == '%') {
      ++p;
      continue;
    }
    for (const char* q = p + 1; *q && *q != ' ' && *q != '\t' && *q != '\r' && *q != '\n' && *q != '%'; ++q) {
      const char c = *q;
      if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    }
  }
  return false;
}

void ReleaseLanguageTexts(LanguageRecord& record, bool freePath) {
  for (void*& text : record.texts) MemFreeAndNil(text);
  std::memset(record.dataLengths, 0, sizeof record.dataLengths);
  record.converted.reset();
  record.loaded = false;
  if (freePath) MemFreeAndNil(record.path);
}

void EnsureConverted(LanguageRecord& record, uint32_t id) {
  if (id < kLangIdFirst || id > kLangIdLast || IsDataEntry(id)) return;
  const int slot = MsgSlot(id);
  if (!record.texts[slot] || record.converted.test(size_t(slot))) return;
  char* text = static_cast<char*>(record.texts[slot]);
  if (IsFormatTextId(id)) {
    text = FormatTextAsUtf8(record, text);
    UnescapeFormatText(text);
    record.texts[slot] = text;
  } else {
    char16_t* wide = DecodeWide(record, text);
    if (!wide) return;  // stays as read; the next lookup tries again
    UnescapeDisplayText(wide);
    MemFreeAndNil(text);
    record.texts[slot] = wide;
  }
  record.converted.set(size_t(slot));
}

const void* LookupMsgText(uint32_t id, uint16_t* flags) {
  // Ids past the table are no texts of ours; a pointer never arrives here.
  if (id < kLangIdFirst || id > kLangIdLast) return nullptr;
  // Data entries are bytes, no texts; LanguageDataEntry reads them.
  if (IsDataEntry(id)) return nullptr;
  LanguageTable& t = Languages();
  const void* text = TextOf(t.current, id);
  if (!text && t.current != t.builtin) text = TextOf(t.builtin, id);
  if (flags) *flags = IsFormatTextId(id) ? uint16_t(*flags | 1) : uint16_t(*flags & ~1);
  return text;
}

const char16_t* MsgTextWide(uint32_t id) {
  const void* text = LookupMsgText(id, nullptr);
  if (!text || IsFormatTextId(id)) return kEmptyWide;
  return static_cast<const char16_t*>(text);
}

int GetMsgText(char16_t* destination, uint32_t id, int capacity) {
  return WStrLCopy(destination, MsgTextWide(id), capacity);
}

int GetMsgTextUtf8(char* destination, uint32_t id, int capacity) {
  return WideToUtf8(MsgTextWide(id), destination, -1, capacity);
}

int LanguageCount() { return Languages().count; }

uint16_t CurrentLanguageId() {
  const LanguageRecord* current = Languages().current;
  return current ? uint16_t(current->index) : 0;
}

uint8_t LanguageRecordFlag(int index) {
  const LanguageRecord* r = RecordAt(index);
  return r ? r->flags : 0;
}

bool LanguageHasText(int index, uint32_t id) {
  const LanguageRecord* r = RecordAt(index);
  return r && id >= kLangIdFirst && id <= kLangIdLast && r->texts[MsgSlot(id)] != nullptr;
}

const uint8_t* LanguageDataEntry(int index, uint32_t id, int* length) {
  const LanguageRecord* r = RecordAt(index);
  if (!r || id < kLangIdFirst || id > kLangIdLast || !IsDataEntry(id) || !r->texts[MsgSlot(id)]) return nullptr;
  *length = r->dataLengths[id - kLangDataFirst];
  return static_cast<const uint8_t*>(r->texts[MsgSlot(id)]);
}

const char16_t* LanguageText(int index, uint32_t id) {
  LanguageRecord* r = RecordAt(index);
  if (!r || id < kLangIdFirst || id > kLangIdLast || IsDataEntry(id) || IsFormatTextId(id)) return nullptr;
  return static_cast<const char16_t*>(TextOf(r, id));
}

int LanguageTextUtf8(int index, uint32_t id, char* destination, int capacity) {
  const char16_t* text = LanguageText(index, id);
  destination[0] = 0;
  return text ? WideToUtf8(text, destination, -1, capacity) : 0;
}

int32_t LanguageNumber(int index, uint32_t id) {
  for (int i : {index, 0}) {
    char text[32];
    if (!LanguageHasText(i, id) || LanguageTextUtf8(i, id, text, sizeof text - 1) == 0) continue;
    int32_t value = 0;
    if (ParseFormatted(text, "%l", &value, sizeof value, false) == 0) return value;
  }
  return 0;
}

const char16_t* LanguageDisplayName(int index) {
  const char16_t* name = LanguageText(index, kMsgLanguageName);
  if (name && name[0]) return name;
  const LanguageRecord* r = RecordAt(index);
  return r && r->path ? WPathFileName(r->path) : kEmptyWide;
}

const char16_t* LanguagePath(int index) {
  const LanguageRecord* r = RecordAt(index);
  return r ? r->path : nullptr;
}

int SelectLanguage(int index) {
  LanguageTable& t = Languages();
  LanguageRecord* r = RecordAt(index);
  if (!r || (!r->loaded && LoadLanguageIndex(index, false) < 0)) r = RecordAt(0);
  if (!r) return -1;
  t.current = r;
  SetSizeUnitFirst((r->flags & kUnitFirstFlag) != 0);
  return r->index;
}

void RequestMenuRefresh() { AppSendMessage(kCmdMenuRefresh, 0); }

void ReleaseLanguages() {
  LanguageTable& t = Languages();
  for (int i = 0; i < t.count; ++i) {
    ReleaseLanguageTexts(*t.records[i], true);
    delete t.records[i];
    t.records[i] = nullptr;
  }
  t.count = 0;
  t.current = t.builtin = nullptr;
  t.formatTexts.reset();
  MsgIdDisplayAllowed = false;
}

}  // namespace zova
