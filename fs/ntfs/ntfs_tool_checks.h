#pragma once
// What the NTFS write tools check before they write, each refusal shown to
// the user: that the volume is one they can change exactly (its MFT read
// from the volume, its system files at hand, a known layout of its records,
// not marked dirty, its log file clean so that no driver replays an old log
// over the change), that a target is not a system file or a file of
// $Extend, and that a directory's index is one they can update.
#include <cstdint>

#include "base/message_ids.h"
#include "fs/ntfs/ntfs_mft_write.h"
#include "fs/ntfs/ntfs_reader.h"

namespace zova {

constexpr uint32_t kNtfsRootRecord = 5;
constexpr uint32_t kNtfsExtendRecord = 11;

// Messages.

// Whether the volume's $Volume marks it dirty; false when that cannot be
// read.
bool NtfsVolumeDirty(NtfsReader& reader, bool& dirty);
// Whether $LogFile holds no log to replay: empty (all 0xFF, as the Linux
// drivers leave it) or its newest restart area saying the volume is clean
// or no client in use; false when that cannot be read.
bool NtfsLogFileClean(NtfsReader& reader, bool& clean);

// The checks on the volume before a tool runs; false after showing why.
bool NtfsToolVolumeCheck(NtfsReader& reader);

// Whether record n lies under $Extend (one of its names' parent chains
// reaches record 11).
bool NtfsRecordInExtend(NtfsReader& reader, uint32_t n);
// A file or directory a tool changes (deletes, overwrites, rebuilds): no
// system record, nothing of $Extend. A directory a tool creates in: the
// root directory too. False after showing why.
bool NtfsToolTargetAllowed(NtfsReader& reader, uint32_t n);
bool NtfsToolParentAllowed(NtfsReader& reader, uint32_t n);

// A directory whose $I30 index the tools can update (file names collated,
// the volume's block size); false after showing why.
bool NtfsToolCheckDirectory(NtfsAttrTable& dir);

}  // namespace zova
