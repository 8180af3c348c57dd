#pragma once
// The language records and the table that holds them, shared by the lookup
// and the loader.
#include <bitset>
#include <cstdint>

#include "app/language.h"

namespace zova {

constexpr int kLangIdCount = int(kLangIdLast - kLangIdFirst + 1);
constexpr uint32_t kLangDataFirst = 852;
constexpr uint32_t kLangDataLast = 963;
constexpr int kDataLengthCount = int(kLangDataLast - kLangDataFirst + 1);
constexpr uint32_t kLangFormatFirst = 997;
constexpr uint32_t kLangIdShift = 740;
constexpr uint32_t kLangFileShiftFirst = 98;
constexpr uint32_t kLangFileShiftLast = 256;
// Header fields only the loader tests.
constexpr uint32_t kLangIdOption = 838;  // not 0: the message-id option
constexpr uint32_t kLangVersionMin = 839;
constexpr uint32_t kLangVersion = 840;
constexpr uint32_t kLangFlags = 850;
constexpr uint32_t kLangSignature = 943;
constexpr uint32_t kLangAboutCheckA = 945;  // check values of the About text
constexpr uint32_t kLangAboutCheckB = 946;

struct LanguageRecord {
  char16_t* path = nullptr;
  bool loaded = false;
  int32_t index = 0;
  uint8_t flags = 0;
  int32_t textCodepage = -1;  // a code-page row, -1 for UTF-8
  int32_t dataLengths[kDataLengthCount] = {};
  std::bitset<kLangIdCount> converted;
  // As read until converted: UTF-8 or code-page bytes; then UTF-16, or UTF-8
  // for format texts.
  void* texts[kLangIdCount] = {};
};

struct LanguageTable {
  LanguageRecord* records[kMaxLanguages] = {};
  int count = 0;
  LanguageRecord* current = nullptr;
  LanguageRecord* builtin = nullptr;
  std::bitset<kLangIdLast - kLangFormatFirst + 1> formatTexts;
};

LanguageTable& Languages();

constexpr bool IsDataEntry(uint32_t id) {
  return (id >= 852 && id <= 858) || (id >= 940 && id <= kLangDataLast);
}
constexpr int MsgSlot(uint32_t id) { return int(id - kLangIdFirst); }
bool IsFormatTextId(uint32_t id);

void ReleaseLanguageTexts(LanguageRecord& record, bool freePath);
void EnsureConverted(LanguageRecord& record, uint32_t id);
// A text with a conversion: a "%" followed by a letter or digit before the
// next blank, TAB, line break, "%" or the end; a backslash skips a character.
bool IsFormatText(uint32_t id, const char* text);

// The built-in English entries, "id=text" lines in ascending order.
extern const char kBuiltinLanguageText[];

// Loader messages go through the hook; see SetLanguageMessageHook.
int LanguageMessage(const char16_t* text, uint32_t buttons);

// The signature check of a record loaded completely, with the key in force.
bool LanguageSignatureValid(const LanguageRecord& record);
const LanguagePublicKey& LanguageKeyInForce();

}  // namespace zova
