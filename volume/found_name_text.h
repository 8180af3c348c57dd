#pragma once
// The name column of an item that came from a found structure: the name,
// shortened to the column, with " ^[n]^" after it (n the found block or
// fragment it came from).
#include <cstdint>

#include "base/format.h"
#include "volume/vfs_entry_record.h"

namespace zova {

// The text's length, or -1 when the column is too narrow for the marker
// (the plain name is shown then). As every column text, out holds
// capacity units and the end.
int32_t FoundNameText(const VfsEntryRecord& record, int32_t found, char16_t* out, int32_t capacity);
// The same with a marker of the caller's (a format of the format language).
int32_t MarkedNameText(const VfsEntryRecord& record, const char* marker, const ArgRecord& args, char16_t* out,
                       int32_t capacity);

}  // namespace zova
