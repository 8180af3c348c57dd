#pragma once
// Directory search: the long-name search (714Eh/714Fh/71A1h) while long
// names are enabled, else the classic one through a disk transfer area
// (1Ah, 4Eh/4Fh). The caller owns the record between first, next and close.
#include <cstdint>

namespace zova {

// The classic search's disk transfer area.
constexpr int kDtaBytes = 43;
constexpr int kDtaAttribute = 21;
constexpr int kDtaTime = 22;
constexpr int kDtaDate = 24;
constexpr int kDtaSize = 26;
constexpr int kDtaName = 30;
constexpr int kDtaNameBytes = 13;

// The long-name search record as DOS fills it.
constexpr int kLongFindBytes = 318;
constexpr int kLongFindAttributes = 0;
constexpr int kLongFindCreation = 4;
constexpr int kLongFindAccess = 12;
constexpr int kLongFindWrite = 20;
constexpr int kLongFindSizeHigh = 28;
constexpr int kLongFindSizeLow = 32;
constexpr int kLongFindName = 44;
constexpr int kLongFindNameBytes = 260;
constexpr int kLongFindShortName = 304;
constexpr int kLongFindShortNameBytes = 14;

struct FindData {
  uint32_t attributes = 0;  // of the entry found
  uint32_t userWord = 0;    // left alone by the search
  uint64_t size = 0;        // a classic search fills the low 32 bits
  uint16_t longHandle = 0;
  uint8_t longSearch = 0;           // 1 while the search runs on the long-name calls
  uint8_t dta[kDtaBytes + 1] = {};  // and a terminator
  uint8_t longRecord[kLongFindBytes] = {};
};

// attributes: allowed in the low byte, required in the high byte (the
// classic search takes the word as its attribute mask).
bool DosFindFirst(const char* mask, uint16_t attributes, FindData* find);
bool DosFindNext(FindData* find);
void DosFindClose(FindData* find);

// The current entry's name: the long name of a long-name search, else the
// 8.3 name.
const char* FindDataName(const FindData* find);
// A copy of it, at most maximum bytes, terminated.
int FindDataShortName(const FindData* find, char* buffer, int maximum);

// A file (neither directory nor volume label) that exists; *attributes
// (when given) gets its attributes.
bool DosIsFile(const char* path, uint32_t* attributes);
bool DosIsDirectory(const char* path);

}  // namespace zova
