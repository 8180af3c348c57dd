#pragma once
// Changing an existing table entry: type, length, boot status and, for GPT
// entries, a new unique GUID; and the GPT type GUID of a type value.
#include <cstdint>
#include <optional>

#include "partition/guid.h"
#include "partition/model.h"

namespace zova {

constexpr int32_t kTypeApfs = 0x101;  // a type only a GPT entry takes
constexpr uint8_t kMbrTypeHfs = 0xAF;
constexpr const char16_t kBasicDataName[] = u"Basic data partition";

GuidBytes PartGptTypeOf(int32_t type);

struct PartEntryChange {
  bool newGuid = false;
  std::optional<int64_t> length;  // sectors
  std::optional<uint8_t> boot;    // 80h makes it the only active entry, 0 clears it
  std::optional<int32_t> type;
};
bool PartSetEntryFields(PartitionList& list, int32_t record, uint16_t tag, const PartEntryChange& change);
bool GptSetEntryFields(PartitionList& list, int32_t record, uint16_t tag, const PartEntryChange& change);

// Name units into a GPT entry's name field (36 units, zero-filled).
void GptPutName(uint8_t* entry, const char16_t* name);

}  // namespace zova
