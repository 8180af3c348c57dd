#pragma once
// Placing a new partition into the tables: a primary or extended partition
// in the MBR, a logical disk in the EBR chain, or an entry of the GPT; the
// create command that offers free space; inserting a found volume; and the
// partition type that fits a volume's file system.
#include <cstdint>

#include "partition/model.h"

namespace zova {

// The kinds the user picks from.
enum PartPlaceKind : int32_t {
  kPlacePrimary = 0,
  kPlaceLogical = 1,
  kPlaceExtended = 2,
  kPlaceGpt = 3,
};
constexpr uint32_t KindBit(int32_t kind) { return uint32_t(1) << kind; }

struct PartPlaceRequest {
  int32_t type = 0;    // MBR type byte, or 101h (GPT only); 0 means 06h
  int64_t start = 0;   // sectors
  int64_t length = 0;  // sectors
  int32_t found = -1;  // the found record whose volume goes into the tables
  int32_t kind = -1;   // -1: the user picks one
  uint16_t tag = 0;
  int32_t* removeChoice = nullptr;  // the record the user chose to remove
};

struct PartPlaceKinds {
  uint32_t allowed = 0;
  int32_t preset = kPlacePrimary;
};

// With kinds, only works out the kinds allowed and changes nothing.
bool PartPlaceMbrPartition(PartitionList& list, const PartPlaceRequest& request, PartPlaceKinds* kinds);
bool GptPlacePartition(PartitionList& list, const PartPlaceRequest& request);
bool PartCreateCommand(PartitionList& list, int32_t record);
bool PartInsertCommand(PartitionList& list, int32_t record, bool& repeat, bool firstPass);
// The type value for a found volume; -1 when it cannot go into a table.
int32_t PartMbrTypeForFs(PartitionList& list, int32_t record);

}  // namespace zova
