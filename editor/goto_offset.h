#pragma once
// The arithmetic of "Goto object offset": one place of the object in three
// linked forms (record and offset, sector and offset, byte offset), counted
// from the start (negative: from the end) or from the cursor.
#include <cstdint>

namespace zova {

struct GotoParams {
  int64_t record = 0;
  int64_t recordOffset = 0;
  int64_t sector = 0;
  int64_t sectorOffset = 0;
  int64_t offset = 0;
  int32_t fromCurrent = 0;
  int32_t hex = 0;
  // Not shown.
  int64_t target = 0;
  int32_t sectorSize = 0;
  int64_t objectSize = 0;
  int64_t current = 0;
  int32_t recordSize = 0;  // 0 outside record mode
};

// Numbers are shown in decimal while set; "Hex" clears it for the next time too.
bool& GotoDecimal();

// Record mode: the object's blocks are records of their own size.
bool GotoRecordMode(int32_t recordSize, int32_t sectorSize);
// The fields for a cursor at byte p of the object.
GotoParams GotoParamsAt(int64_t p, int32_t sectorSize, int64_t objectSize, int32_t recordSize);

// Quotient rounded towards minus infinity and a remainder that is never negative.
struct GotoSplit {
  int64_t quotient = 0;
  int64_t remainder = 0;
};
GotoSplit GotoSplitBy(int64_t value, int64_t unit);

// The range a label shows for a unit (1 for bytes).
struct GotoRange {
  int64_t first = 0;
  int64_t last = 0;
};
GotoRange GotoUnitRange(const GotoParams& params, int64_t unit);

// The offset field's value as a place of the object.
int64_t GotoTargetOf(const GotoParams& params, int64_t value);
// What the offset field shows for the target in the present counting.
int64_t GotoOffsetFieldOf(const GotoParams& params);
// Whether OK may take the offset field's value.
bool GotoOffsetAcceptable(const GotoParams& params, int64_t value);
// value := unitValue x unit + within; false when that leaves 64 bits.
bool GotoCombine(int64_t unitValue, int64_t unit, int64_t within, int64_t& value);
// The record and sector fields follow the offset field's value.
void GotoFollowOffset(GotoParams& params, int64_t value);

}  // namespace zova
