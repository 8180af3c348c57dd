#pragma once
// Files compressed by the file system (decmpfs): the "com.apple.decmpfs"
// attribute from the attributes B-tree, and the data it or the resource fork
// holds, expanded into the handle. zlib (types 3 and 4) is read; other
// kinds are reported as not supported.
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "fs/common/decmpfs.h"
#include "fs/hfs/hfs_reader.h"

namespace zova {

// The inline value of attribute `name` of a CNID; false when absent.
bool HfsFindAttribute(HfsReader& reader, uint32_t cnid, std::u16string_view name, std::vector<uint8_t>& value,
                      FsStatus& status);

// What the decmpfs attribute of a file says.
HfsCompression HfsCompressionOf(HfsReader& reader, uint32_t cnid, std::vector<uint8_t>* attribute = nullptr);

// Expands a compressed file's data into the handle (expanded set); false
// when the file carries no decmpfs header. A kind that cannot be read or
// damaged data leaves the handle with status 0x8003 or 0x8005.
bool HfsExpandCompressed(HfsReader& reader, HfsFileHandle& handle);

}  // namespace zova
