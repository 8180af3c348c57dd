#pragma once
// Names added to, removed from and updated in a directory's $I30 index: a
// B-tree of $FILE_NAME keys in the volume's collation, whose blocks split
// when full and are given back when empty. Blocks are written at once; the
// root (resident) is written with the directory's record, which these
// operations write themselves before they give blocks back, so that no
// written node names a block that is free.
#include <cstdint>
#include <span>
#include <string_view>

#include "fs/ntfs/ntfs_attr_table.h"
#include "fs/ntfs/ntfs_dir_index.h"
#include "fs/ntfs/ntfs_names.h"
#include "fs/ntfs/ntfs_index_nodes.h"

namespace zova {

// The record number of the entry named name, or -1 (status 0 when there is
// none). A name of no or of 256 and more characters is kFsNotMapped.
int64_t NtfsIndexLookup(NtfsAttrTable& dir, std::u16string_view name, FsStatus& status);

// An entry for file (its base record and sequence) with this $FILE_NAME
// value; with info its times, sizes and flags. kFsExists when a name that
// collates equal is there already.
FsStatus NtfsIndexAddName(NtfsAttrTable& dir, const NtfsAttrTable& file, std::span<const uint8_t> fileName,
                          const NtfsFileNameInfo* info);
// The entry of exactly this name that names this file; kFsNameMissing when
// there is none.
FsStatus NtfsIndexRemoveName(NtfsAttrTable& dir, const NtfsAttrTable& file, std::span<const uint8_t> fileName);
// The key of the entry of the same name and file replaced by entry's (of
// the same length).
FsStatus NtfsIndexUpdateName(NtfsAttrTable& dir, std::span<const uint8_t> entry);

// What the directory entries of a file say of it, from its
// $STANDARD_INFORMATION and unnamed $DATA.
NtfsFileNameInfo NtfsFileInfo(NtfsAttrTable& file);
// Every name's entry in its parent updated with NtfsFileInfo.
FsStatus NtfsUpdateDirEntries(NtfsAttrTable& file);
// The entry of one $FILE_NAME (an entry index of the file's table) taken out
// of its parent's index.
FsStatus NtfsRemoveName(NtfsAttrTable& file, int32_t fileName);
// The same for every name of the file; every name is tried.
FsStatus NtfsRemoveAllNames(NtfsAttrTable& file);

// The $FILE_NAME values of a file: its unnamed $FILE_NAME attributes, by
// entry index.
std::vector<int32_t> NtfsFileNames(const NtfsAttrTable& file);
std::vector<uint8_t> NtfsFileNameValue(NtfsAttrTable& file, int32_t index);
// The parent reference of a $FILE_NAME value (48-bit record, sequence).
uint64_t NtfsFileNameParent(std::span<const uint8_t> value);

}  // namespace zova
