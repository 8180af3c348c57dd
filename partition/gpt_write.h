#pragma once
// Writing the GPT for edits: a header prepared from the copy the model
// trusts (or built new), the entry array read, a slot chosen, and both
// copies stored with fresh CRCs into the change overlay.
#include <cstdint>
#include <vector>

#include "partition/model.h"

namespace zova {

constexpr uint32_t kGptRevision1 = 0x00010000;
constexpr uint64_t kGptAttrLegacyBootable = 0x4;
constexpr uint32_t kGptEntryNameOffset = 56;

// The GPT record of the model (record 1 of a GPT disk), or -1.
int32_t PartGptRecord(const PartitionModel& m);
bool PartIsGptStyle(const PartitionModel& m);

// header holds one sector of the device.
bool GptPrepareHeader(PartitionList& list, std::vector<uint8_t>& header);
// The entry array the header describes, zero-filled where nothing was read;
// unless forced, read only from a GPT the model rated usable. False when a
// read failed.
bool GptReadEntries(PartitionList& list, const std::vector<uint8_t>& header, bool forced,
                    std::vector<uint8_t>& entries);
// The slot for an entry with the unique GUID (zero: any); the GUID is made
// when it is zero or taken. -1 when no entry is free.
int32_t GptFindEntrySlot(const std::vector<uint8_t>& header, const std::vector<uint8_t>& entries, uint8_t* guid);
// The usable LBAs of the GPT the disk has or would get; both 0 when none.
void GptUsableRange(PartitionList& list, int64_t& first, int64_t& last);
// Both copies; with a protective MBR first when the disk had no GPT. False
// at the first store that failed.
bool GptWriteTables(PartitionList& list, std::vector<uint8_t>& header, uint16_t tag, std::vector<uint8_t>& entries);
// Clears "EFI PART" in the headers at LBA 1 and at the last sector, keeping
// every other byte so that the GPT can be found and switched on again.
bool GptClearSignatures(PartitionList& list, uint16_t tag);

// Entry fields.
uint8_t* GptEntryAt(std::vector<uint8_t>& entries, const std::vector<uint8_t>& header, int32_t slot);
uint32_t GptHeaderEntryCount(const std::vector<uint8_t>& header);
uint32_t GptHeaderEntrySize(const std::vector<uint8_t>& header);

}  // namespace zova
