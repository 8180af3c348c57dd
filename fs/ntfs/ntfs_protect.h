#pragma once
// The update sequence as the write tools apply it before a multi-sector
// record ("FILE" or "INDX") goes to the disk. The record is given fixed
// (as read, with its fixups applied) and its whole size.
#include <cstdint>
#include <span>

namespace zova {

// The number after n in an update sequence or a record's sequence: NTFS
// never uses 0 and 0xFFFF, so after 0xFFFE (and for those) comes 1.
uint16_t NtfsNextSequence(uint16_t n);

// Raises the update sequence number and puts it at the end of every
// 512-byte stride, saving what stood there into the array. False, with
// nothing changed, when the record is not a FILE or INDX record of a whole
// number of strides, its array count is not strides + 1, or the array does
// not lie inside the header (before the first attribute or entry).
bool NtfsProtectRecord(std::span<uint8_t> record);

}  // namespace zova
