#pragma once
// The table of single-byte code pages: up to 32 rows, each mapping bytes
// 80h-FFh to UTF-16 and optionally to ASCII and to upper case. Rows are never
// removed; the selected rows below say which code page plays which role.
#include <cstddef>
#include <cstdint>

namespace zova {

constexpr int kCodepageMaxRows = 32;
constexpr int kCodepageHighBytes = 128;    // bytes 80h-FFh
constexpr char16_t kCodepageNoChar = 0xFFFE;  // a byte with no character
constexpr int kCodepageNameMax = 32;       // name and kind of a split header
constexpr int kCodepageHeaderMax = 63;     // header line of a definition record

struct CodepageEntry {
  uint32_t number = 0;                // never 0 in a used row
  char* name = nullptr;               // UTF-8, heap
  char16_t* byteTable = nullptr;      // 128 units, or none
  uint8_t* recodeTable = nullptr;     // 256 bytes, built on demand
  uint8_t* translitTable = nullptr;   // 128 ASCII bytes, 0 = none
  uint8_t* upcaseTable = nullptr;     // 128 bytes, 0 = unchanged
};

// A unit of a byte table that stands for a character.
constexpr bool CodepageUnitIsChar(char16_t u) { return u != 0 && u != kCodepageNoChar; }

// Kind bytes of a definition record: the table that follows is 128 << kind bytes.
constexpr int kCodepageKindBytes = 0;
constexpr int kCodepageKindUnits = 1;

// Selected rows (-1 = none). All derived tables belong to CurrentCodepage.
extern int CurrentCodepage;
extern int OemCodepage;
extern int UiCodepage;
extern int ScreenCodepage;
// Characters the current code page lacks go to their ASCII transliteration.
extern bool TranslitEnable;
// Texts copied for display are transliterated to ASCII.
extern bool ViewTranslit;

// First run of decimal digits as a 32-bit number; 0 when none or too large.
uint32_t CodepageNumberFromName(const char* name);
int CodepageIndexOf(uint32_t number);
int CodepageIndexOf(const char* name);
// The row with the name's number (taking the name when it is longer), or a
// new empty row; -1 for a name without a number or a full table.
int CodepageIndexOrAdd(const char* name);

// header: "name" (a byte table) or "name -> UTF-16|Translit|Upcase".
// Returns the row, or -1 when the definition cannot be used.
int CodepageDefine(const char* header, int kind, const uint8_t* table, int size);
int CodepageDefine(uint32_t number, int kind, const uint8_t* table, int size);
// Splits "name -> kind"; both outputs hold kCodepageNameMax + 1 bytes.
bool CodepageLineSplit(const char* header, char* name, char* kind);
// One record of a definition file; *used gets the bytes it took. The row
// defined, or -1 when the record is short or unusable.
int CodepageFileRecordParse(const uint8_t* data, size_t size, size_t* used);
// The records of a definition file's contents, until one fails.
void CodepageDataLoad(const uint8_t* data, size_t size);
// Reads a definition file (at most its first 1 MiB) and loads its records.
void CodepageFileLoad(const char16_t* path);
// Loads every file (no directory, no volume label) that matches the mask.
void CodepageFilesLoad(const char16_t* mask);

void CodepageDefaultsInit();

int CodepageCount();
uint32_t CodepageNumber(int row);
int CodepageNameWide(int row, char16_t* dst, int maxlen);
// The row's entry, or null for a bad row; -1 is the current code page.
// Only the code-page layer changes an entry.
CodepageEntry* CodepageRow(int row);

}  // namespace zova
