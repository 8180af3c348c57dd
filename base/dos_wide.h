#pragma once
// The DOS file API for UTF-16 paths: each entry converts its paths to the
// current code page and calls the byte-string operation. The long-name
// choice is DosLfnEnabled with kLfnUseLong.
#include <cstdint>

#include "base/dos_call.h"
#include "base/dos_find.h"

namespace zova {

// A converted path holds less than this many bytes; a longer one fails.
constexpr int kDosWidePathBytes = int(kDosPathSlot);
constexpr int kCurrentDirWideUnits = 258;

// The current directory of the current drive; out holds
// kCurrentDirWideUnits + 1 units. False when it fails or is empty.
bool GetCurrentDirWide(char16_t* out);
bool DeleteFileWide(const char16_t* path);
bool MakeDirWide(const char16_t* path);
bool RenameFileWide(const char16_t* oldPath, const char16_t* newPath);

// The handle, or kDosNoHandle.
int DosOpenExWide(const char16_t* path, uint16_t mode, uint16_t action, uint16_t attributes);
// Read/write; an existing file is truncated.
int DosCreateWide(const char16_t* path, uint16_t attributes);
// Read/write; fails when the file exists.
int DosCreateNewWide(const char16_t* path, uint16_t attributes);
int DosOpenWide(const char16_t* path, uint16_t mode);

bool IsFileWide(const char16_t* path, uint32_t* attributes);
bool GetAttributesWide(const char16_t* path, uint16_t* attributes);
bool IsDirectoryWide(const char16_t* path);

// With a name buffer (maximum units and the NUL), the entry's name in UTF-16.
bool FindFirstWide(FindData* find, const char16_t* mask, uint16_t attributes, char16_t* name, int maximum);
bool FindNextWide(FindData* find, char16_t* name, int maximum);
void FindCloseWide(FindData* find);

}  // namespace zova
