#pragma once
// The MFT records of an open file written back: every record that holds a
// changed or removed attribute is rebuilt from the attribute table and
// written with its update sequence; records 0 to 3 also to $MFTMirr.
#include <cstdint>
#include <span>

#include "fs/ntfs/ntfs_attr_table.h"

namespace zova {

class NtfsReader;

// The bytes record n of the file would use with its attributes as the
// table holds them now (the end marker included).
int64_t NtfsRecordUsedSize(const NtfsAttrTable& file, uint32_t record);
// The largest of these over the file's records.
int64_t NtfsFileMaxRecordSize(const NtfsAttrTable& file);

// Writes the records of the file that hold changed or removed attributes,
// then gives back the clusters its attributes let go. Nothing is written
// when a record does not hold exactly the attributes the table says, in
// one stretch behind its header (kFsNotMapped), or when the attributes no
// longer fit (kFsNotSupported).
FsStatus NtfsFileFlush(NtfsAttrTable& file);

// Record n, given with its fixups applied, written through $MFT's $DATA
// (records 0, 1 and 6 only from the reader's own images of them); it is
// usable again in memory afterwards.
FsStatus NtfsWriteMftRecord(NtfsReader& reader, int64_t n, std::span<uint8_t> image);

}  // namespace zova
