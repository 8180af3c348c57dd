#pragma once
// The language table: the built-in English texts and the languages loaded
// from language files (lines "id=text", checked for their version, their
// RSA signature and the argument signatures of their format texts), and the
// lookup behind every message id.
#include <cstdint>

#include "base/answers.h"
#include "base/message_ids.h"

namespace zova {

constexpr uint32_t kLangIdFirst = 838;
constexpr uint32_t kLangIdLast = 3838;
constexpr int kMaxLanguages = 96;
constexpr char16_t kBuiltinLanguagePath[] = u"\\en";

// Fields of a language file's header that the program reads as code pages,
// data or file names rather than shows.
constexpr uint32_t kLangTextCodepage = 842;  // none: the texts are UTF-8
constexpr uint32_t kLangCodepage = 847;
constexpr uint32_t kLangDosCodepage = 848;
constexpr uint32_t kLangScreenCodepage = 849;
constexpr uint32_t kLangCodepageFirst = 852;  // code-page definitions
constexpr uint32_t kLangCodepageReplacing = 855;
constexpr uint32_t kLangCodepageLast = 858;
constexpr uint32_t kLangScreenFont = 868;
constexpr uint32_t kLangAgreementFile = 870;
constexpr uint32_t kLangHelpFolder = 871;

// The loader's messages are answered with the answers of base/answers.h.
constexpr uint32_t kButtonsOk = 0x400;
constexpr uint32_t kButtonsYesNo = 0x300;

// Shows one of the loader's messages with the standard English buttons and
// returns the answer. Without a hook messages are answered OK and questions No.
using LanguageMessageFn = int (*)(const char16_t* text, uint32_t buttons);
void SetLanguageMessageHook(LanguageMessageFn hook);
// The hook the user interface installs: a message box with English captions.
int LanguageMessageBox(const char16_t* text, uint32_t buttons);

// The RSA public key that verifies language files: a big-endian modulus of
// at most 256 bytes and its exponent.
struct LanguagePublicKey {
  const uint8_t* modulus;
  int modulusLength;
  const uint8_t* exponent;
  int exponentLength;
};
// The program's own key; tests hand in one of their own.
const LanguagePublicKey& BuiltinLanguageKey();
void SetLanguagePublicKey(const LanguagePublicKey& key);

// Loads the built-in table as index 0 and makes it current; -1 on failure.
int LoadBuiltinLanguage();
// Registers a file by its header; the index, or -1.
int LoadLanguageFile(const char16_t* path, bool confirmUnverified);
// Loads a registered record completely (0: the built-in table); -1 when it
// did not load.
int LoadLanguageIndex(int index, bool confirmUnverified);
void ScanLanguageFiles(const char16_t* pattern);
// Makes the record current, loading it first; falls back to index 0.
int SelectLanguage(int index);
// Frees every record; the table is empty afterwards.
void ReleaseLanguages();

// The message-text callback: the text of the id, converted on first use;
// flags bit 0 set when it is a UTF-8 format text.
const void* LookupMsgText(uint32_t id, uint16_t* flags);
// Empty for a missing text or a format text.
const char16_t* MsgTextWide(uint32_t id);
int GetMsgText(char16_t* destination, uint32_t id, int capacity);
int GetMsgTextUtf8(char* destination, uint32_t id, int capacity);

int LanguageCount();
uint16_t CurrentLanguageId();
uint8_t LanguageRecordFlag(int index);
bool LanguageHasText(int index, uint32_t id);
const uint8_t* LanguageDataEntry(int index, uint32_t id, int* length);
const char16_t* LanguageText(int index, uint32_t id);
int LanguageTextUtf8(int index, uint32_t id, char* destination, int capacity);
int32_t LanguageNumber(int index, uint32_t id);
const char16_t* LanguageDisplayName(int index);
// The record's file path; null for an index outside the table.
const char16_t* LanguagePath(int index);
// The id as language files write it (838-996 stand 740 lower).
uint32_t FileMsgId(uint32_t id);

// Asks the application object to rebuild the main menu later.
void RequestMenuRefresh();

// Every text from 997 on shown with its id in front.
extern bool MsgIdDisplay;
// A loaded language enabled that option.
extern bool MsgIdDisplayAllowed;

}  // namespace zova
