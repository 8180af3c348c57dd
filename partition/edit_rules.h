#pragma once
// The rules every partition edit shares: which edit applies to a record,
// where a record ends, whether a new range runs into a record, the lookups
// by position, and applying the edits to the disk.
#include <cstdint>

#include "base/command_ids.h"
#include "partition/model.h"

namespace zova {

// Edit actions; the partitions dialog's command is 1073 + action.
enum PartAction : int32_t {
  kActionNone = 0,
  kActionInsert = 1,
  kActionRemove = 2,
  kActionCreate = 3,
  kActionRestoreBoot = 4,
  kActionBootSignature = 6,
  kActionBootable = 7,
  kActionGptOff = 8,
  kActionGptOn = 9,
  kActionBootCode = 10,
};

// With an asked action: that action when it applies, else 0; with 0 the
// recommended action.
int32_t PartEditAction(PartitionList& list, int32_t record, int32_t asked);
// 8 (GPT on) or 9 (GPT off) by sector 0's protective entry, 0 without one.
int32_t PartGptState(PartitionList& list);

// Listed in a table and read as valid.
bool PartIsValidEntry(const PartitionRecord& r);
bool PartIsFoundVolume(const PartitionRecord& r);
// The record's end in bytes as edits see it: an extended container ends
// after its own table and the first sectors of its entries, a volume where
// its boot record says when that is usable, anything else at its entry's end.
int64_t PartRecordEnd(const PartitionList& list, int32_t record);
// position in sectors; touch tells that it lies only in the slack between
// a volume's end and its entry's end.
bool PartRangeHitsRecord(const PartitionList& list, int32_t record, int64_t position, bool& touch);

struct PartOverlapAsk {
  bool report = false;           // show the conflict
  int32_t* removeChoice = nullptr;  // with report: offer "&Remove", which stores the record
  bool allowGptTouch = false;
  bool allowMbrTouch = false;
};
// start and length in sectors; true on a conflict.
bool PartRangeOverlaps(const PartitionList& list, int32_t record, const PartOverlapAsk& ask, bool& touch,
                       int64_t length, int64_t start);
// Over all records: the first conflict, -1 when none.
int32_t PartRangeOverlapsAny(const PartitionList& list, const PartOverlapAsk& ask, int64_t length, int64_t start);

int32_t PartFindVolumeRecord(const PartitionList& list, int64_t start);
int32_t PartRecordAtPosition(const PartitionList& list, bool includeTables, int64_t position);

// The record's row text for messages (511 units at most).
void PartRecordRowText(const PartitionList& list, int32_t record, char16_t* out, int maxUnits);

// Asks about the model's warnings, checks that the device may be written
// and writes the partitioning changes after the user confirmed; true when
// they were written.
bool PartApplyChanges(PartitionList& list, bool otherChanges);
bool PartHasPartitioningChanges(PartDevice& device);

}  // namespace zova
