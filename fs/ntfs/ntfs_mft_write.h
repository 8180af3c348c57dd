#pragma once
// MFT records as the write tools take and give them: the $MFT bitmap (bit n
// marks record n used), free records found or the MFT grown by one, fresh
// FILE headers, and records freed with their sequence number advanced.
#include <cstdint>
#include <span>

#include "fs/ntfs/ntfs_reader.h"

namespace zova {

// Records below this are never handed out: the system files' and those
// kept for them.
constexpr int64_t kNtfsFirstFreeRecord = 24;
// Records 0-15 are the system files' and theirs: never freed here.
constexpr uint32_t kNtfsFirstUserRecord = 16;

// $MFT's unnamed $DATA when the tools can work with it: loaded,
// non-resident, one segment from VCN 0, its data inside its allocation.
NtfsAttrEntry* NtfsMftDataUsable(NtfsReader& reader);

// A fresh FILE header in image (zeroed first): record n with this sequence
// number, not in use, no attributes; its update sequence at 42 when record
// 0 has it there, else at 48 with the record number.
void NtfsInitFileRecord(NtfsReader& reader, std::span<uint8_t> image, int64_t n, uint16_t sequence);

// The first record from kNtfsFirstFreeRecord on that the $MFT bitmap shows
// free; kFsNoFreeSpace when none.
FsStatus NtfsFindFreeMftRecord(NtfsReader& reader, int64_t& record);
// One record more at the end of the MFT (its allocation grown first when
// full), written with a fresh header into buffer; record is its number.
FsStatus NtfsExtendMft(NtfsReader& reader, std::span<uint8_t> buffer, int64_t& record);
FsStatus NtfsMftBitmapSetBit(NtfsReader& reader, int64_t record, bool set);
// Record n no longer in use (its sequence number advanced), then its bit
// cleared; its attributes stay as they were.
FsStatus NtfsFreeMftRecord(NtfsReader& reader, int64_t record);
// Every record of the file, from the last of its list to the first.
FsStatus NtfsFileFreeRecords(NtfsAttrTable& file);

}  // namespace zova
