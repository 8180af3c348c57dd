#pragma once
// The raw export of an EFS-encrypted file: one byte stream that holds the
// file's $EFS stream and the stored (still encrypted) clusters of its $DATA
// streams in the backup layout that EFS restores from, so that the file can
// be decrypted on a machine that holds the key. Little-endian, UTF-16
// texts:
//   head part: a 66-byte header, then the $EFS data;
//   per stream: a header naming ":name:$DATA" (the unnamed one first, empty,
//   when the first exported stream is named), then the clusters up to the
//   allocated size in blocks of 64 KiB, each after a 512-byte block header.
#include <cstdint>

#include "fs/ntfs/ntfs_reader.h"

namespace zova {

constexpr uint32_t kNtfsEfsHeadBytes = 66;
constexpr uint32_t kNtfsEfsBlockBytes = 65536;
constexpr uint32_t kNtfsEfsBlockHeaderBytes = 512;

// Bytes of the header of a stream whose name has nameUnits units.
constexpr int64_t NtfsEfsStreamHeaderBytes(int64_t nameUnits) { return 30 + 2 * (nameUnits + 6); }
// Bytes a stream whose clusters hold this many bytes takes in the export
// after its header.
int64_t NtfsEfsStreamDataBytes(int64_t allocatedSize);

// Puts the handle in export mode with the $EFS stream efs (an index of the
// handle's table): the selected $DATA stream and, with allStreams, every
// further $DATA stream of the table (those that do not load are left out).
// False when the export would hold no stream data or efs is unusable.
bool NtfsEfsExportSetup(NtfsFileHandle& handle, int32_t efs, bool allStreams, ReadOptions flags);

// count bytes of the export from offset; reads stop at the export's end, at
// a short transfer, or at an error when flags carry kTransferStopAtError.
FsRead NtfsEfsExportRead(NtfsReader& reader, NtfsFileHandle& handle, int32_t count, uint8_t* buffer, ReadOptions flags,
                         int32_t setId, int64_t offset);

}  // namespace zova
