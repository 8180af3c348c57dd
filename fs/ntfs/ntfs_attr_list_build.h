#pragma once
// Create Attribute List: the $ATTRIBUTE_LIST value that a file spread over
// several MFT records would need, built from those records and saved to a
// file for the user to place with the disk editor. Nothing is written to
// the volume.
//
// Entries (the NTFS attribute-list entry): type (4), entry length (2), name
// length (1), name offset 26 (1), lowest VCN (8), the holding record's
// reference (number in 4 bytes, 0 in 2, its sequence in 2), attribute id
// (2), then the name; each entry padded to a multiple of 8 bytes. Sorted by
// type, name and lowest VCN; the file holds them back to back.
#include <cstdint>
#include <span>
#include <vector>

#include "fs/ntfs/ntfs_reader.h"

namespace zova {

constexpr int32_t kNtfsAttrListMaxEntries = 1024;

struct NtfsAttrListEntry {
  uint32_t type = 0;
  std::u16string name;
  int64_t lowestVcn = 0;
  uint32_t record = 0;
  uint16_t sequence = 0;
  uint16_t attrId = 0;
};

// The attributes of one MFT record (buffer, its fixups applied) join the
// list in order; $ATTRIBUTE_LIST itself is left out. False when the list
// would pass kNtfsAttrListMaxEntries (nothing of this record is added).
bool NtfsAttrListAddRecord(std::vector<NtfsAttrListEntry>& list, std::span<uint8_t> record, uint32_t number);
// Sorted insertion: before the entries that compare equal.
void NtfsAttrListInsert(std::vector<NtfsAttrListEntry>& list, const NtfsAttrListEntry& entry);
std::vector<uint8_t> NtfsAttrListBytes(const std::vector<NtfsAttrListEntry>& list);

// The command's work on the records the volume found for one file:
// unreadable and free records are left out; the user names the file.
void NtfsCreateAttrList(NtfsReader& reader, std::span<const uint32_t> records);

}  // namespace zova
