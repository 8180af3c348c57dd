#pragma once
// The seven columns of a partitions-list line (name, kind, file system,
// size, indicator marks, first and last sector) as UTF-16 text, a whole row
// in the fixed layout, and the queries the partitions window asks.
#include <cstdint>

#include "partition/model.h"

namespace zova {

class PartDevice;

constexpr int kRowColumns = 7;
constexpr int kRowColumnWidths[kRowColumns] = {32, 14, 14, 8, 9, 15, 15};
constexpr int kIndicatorMarks = 5;

// Indicator states.
constexpr uint8_t kIndicatorPlain = 0;
constexpr uint8_t kIndicatorError = 1;
constexpr uint8_t kIndicatorGood = 2;
constexpr uint8_t kIndicatorFaded = 3;      // not part of the current partitioning
constexpr uint8_t kIndicatorCorrected = 4;  // valid after correction, not current

// Problems of records outside the current partitioning are shown as errors
// too ("Highlight in red irrelevant/past errors"); off at start.
extern bool HighlightPastErrors;

// out holds maxUnits + 1 units; with a display row the record is the row's
// record in the working copy.
int PartRowCellText(const PartitionModel& m, const PartitionDisplayRow* row, int32_t index, bool narrow, int maxUnits,
                    char16_t* out, int column);
// Five marks and a NUL.
int PartIndicatorMarks(const PartitionModel& m, const PartitionDisplayRow* row, const PartitionRecord& r,
                       char16_t* out);
// Six states; the first five belong to the marks.
void PartIndicatorStates(const PartitionModel& m, const PartitionDisplayRow* row, int32_t index,
                         const PartitionRecord& r, uint8_t* out);
int PartFormatRow(const PartitionModel& m, const PartitionDisplayRow* row, int32_t index, bool fixedLayout,
                  int maxUnits, char16_t* out);

int32_t PartRecordAt(const PartDevice& device, int64_t start, int64_t size);
void PartComputeUsedEnd(PartitionList& list);
int64_t PartRecordUsedEnd(const PartitionModel& m, const PartitionRecord& r);

}  // namespace zova
