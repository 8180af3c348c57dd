#pragma once
// New files and directories made on an NTFS volume, and files deleted, at
// the level of their MFT records: a free record (or one more at the end of
// the MFT) with a fresh header, $STANDARD_INFORMATION, one POSIX $FILE_NAME
// and an empty $DATA or $INDEX_ROOT, written before its name enters the
// parent's index; a deleted file's names leave their indexes before its
// records are freed, and its clusters are given back last.
#include <cstdint>
#include <string_view>

#include "fs/ntfs/ntfs_attr_table.h"

namespace zova {

// The times of a new file; 0 takes the current time.
struct NtfsNewFileTimes {
  uint64_t creation = 0;
  uint64_t access = 0;
  uint64_t modification = 0;
};

// The clock as a FILETIME.
uint64_t NtfsCurrentFileTime();

// A new record named name in directory parent; file becomes its table.
// attributes: DOS attributes; for a directory kNtfsFileNameDirectory is
// added to its $FILE_NAME. When its name cannot enter the index the user is
// asked whether to go on without it.
FsStatus NtfsCreateFileRecord(NtfsAttrTable& parent, NtfsAttrTable& file, std::u16string_view name,
                              uint32_t attributes, const NtfsNewFileTimes& times, uint32_t securityId,
                              bool directory);
FsStatus NtfsCreateFile(NtfsAttrTable& parent, NtfsAttrTable& file, std::u16string_view name, uint32_t attributes,
                        const NtfsNewFileTimes& times, uint32_t securityId);
FsStatus NtfsCreateDirectory(NtfsAttrTable& parent, NtfsAttrTable& dir, std::u16string_view name,
                             uint32_t attributes, const NtfsNewFileTimes& times, uint32_t securityId);

// Every name out of its index, then the records freed, then the clusters.
FsStatus NtfsDeleteFile(NtfsAttrTable& file);

// The security id of a directory's $STANDARD_INFORMATION, 0 without one.
uint32_t NtfsDirSecurityId(NtfsAttrTable& dir);

}  // namespace zova
