#pragma once
// What Enter on an entry of the FAT directory view hands the FAT record
// navigation, and the binding of that command to it.
#include <cstdint>

#include "base/command_ids.h"
#include "volume/reader_command.h"

namespace zova {

struct FileRef;

struct FatDirOpenRequest {
  const FileRef* ref = nullptr;  // the view's open-file record
  uint32_t spare = 0;
  int64_t fileOffset = 0;  // of the cursor
  const uint8_t* entry = nullptr;
  int32_t row = 0;
  char16_t longName[260] = {};
  int32_t longNameLength = 0;
  uint32_t spare2 = 0;
  int32_t skippedLongEntries = 0;
};

template <>
struct ReaderPayload<kCmdOpenFatEntry> { using Type = const FatDirOpenRequest*; };

}  // namespace zova
