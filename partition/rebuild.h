#pragma once
// Keeping a device's partition list in step with the device: reset, read
// the layout, check it for overlaps and gaps, and the record ends the check
// and the editor use.
#include <cstdint>

#include "partition/model.h"

namespace zova {

class PartDevice;

// The "readdump=" setting: reads of the partition code under a read guard
// are kept as change set 512 until the guard ends.
extern bool PartReadDumpSetting;

PartitionList* DevEnsurePartList(PartDevice& device);
void PartListRebuild(PartitionList& list, bool lowerMode, uint8_t& abort);
void PartListReadGuard(PartitionList& list, bool on);
void PartListReset(PartitionList& list);
void PartListReadLayout(PartitionList& list, uint8_t& abort);

int64_t PartRecordEnd(const PartitionModel& m, int32_t index);
int64_t PartTopRecordEnd(const PartitionModel& m, int32_t index);
// The overlap and gap check of the listed records; false when a gap row
// could not be inserted.
bool PartLayoutCheck(PartitionModel& m, int64_t chsEnd, int64_t lastGranuleStart);

// Editor view types that open a record.
constexpr int32_t kObjectDefault = 3;
constexpr int32_t kObjectGptHeader = 5;
constexpr int32_t kObjectPartitionTable = 7;
constexpr int32_t kObjectAppleMap = 140;

int32_t TableStyleObjectType(int32_t style);
int32_t VolumeObjectType(const PartitionList& list, const PartitionRecord& r);
int32_t PartListObjectType(const PartitionList& list);
// copyChoice 4 opens the backup copy, 0 lets the ratings choose.
int32_t PartRecordObjectAt(const PartitionList& list, bool isRoot, const PartitionRecord& r, int64_t& position,
                           int32_t copyChoice);

}  // namespace zova
