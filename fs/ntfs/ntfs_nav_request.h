#pragma once
// A link of the NTFS structure views: what the NTFS record navigation is to
// open from the block on show, and the binding of that command to it.
#include <cstdint>

#include "base/command_ids.h"
#include "volume/reader_command.h"

namespace zova {

struct FileRef;

enum class NtfsNavMode : int32_t {
  kEntryRecord = 1,   // the MFT record of an index entry
  kParent = 2,        // the directory a $FILE_NAME names
  kRecordFile = 3,    // the file of the record
  kAttribute = 4,     // the attribute of the record
  kUpper = 5,         // the directory above the index
  kEntry = 6,         // the file or directory of an index entry
  kListed = 7,        // the attribute an attribute-list entry names
};

struct NtfsNavRequest {
  FileRef* file = nullptr;
  int64_t* block = nullptr;  // the block on show
  int64_t devicePosition = -1;
  const uint8_t* value = nullptr;  // the $FILE_NAME value or the index entry; null none
  int32_t mftNumber = -1;
  int32_t attrId = -1;
  NtfsNavMode mode = NtfsNavMode::kAttribute;
};

template <>
struct ReaderPayload<kCmdNtfsNavigate> { using Type = const NtfsNavRequest*; };

}  // namespace zova
