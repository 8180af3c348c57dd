#pragma once
// The RAID Calculation dialog: the parameters of a calculation (the disks of
// the RAID sought, its levels and rotations, the stripe and delay ranges,
// the offset search, the fixed disk order, the NTFS-MFT algorithm and the
// sample size). After OK every value is checked; the first that fails is
// corrected and the dialog shows again until all pass or the user cancels.
#include <cstdint>
#include <memory>

#include "device/raid_calc_params.h"
#include "device/raid_set.h"
#include "scan/raid_scan_module.h"

namespace zova {

class DeviceScanState;
class View;

// What the order text gave.
enum class RaidCalcOrderText {
  Ok,
  Defaulted,  // empty: the members in turn, -1 where none is
  TooMany,    // more than 32 entries
  Invalid,    // a count other than the disks, an index twice or out of range
};
// Pieces split at CR, LF, ",", blanks and tabs; a piece that is no number
// ends the list.
RaidCalcOrderText RaidCalcParseOrderText(const char* text, RaidCalcParams& p, const RaidSet& set);
// The order as "%l" entries separated by ","; empty when every byte is 0.
void RaidCalcOrderToText(const RaidCalcParams& p, char* text, int32_t capacity);

// The disks the set offers: for a first calculation (disks 0) its members
// that are not NULL members, else all of them.
int32_t RaidCalcAvailableDisks(const RaidSet& set, const RaidCalcParams& p);

// True when accepted (the record updated); false on Cancel or when fewer
// than 2 or more than 32 disks are available. A first calculation drops the
// set's NULL members on acceptance and gives it the calculation's stripe.
bool RaidCalcDialog(View* owner, RaidSet& set, RaidCalcParams& params);
// The dialog on a work copy of the device's record, for the Scan Parameters
// dialog: a new copy, or the one the reference holds (restored on Cancel).
bool RaidCalcEditWorkCopy(View* owner, DeviceScanState& state, std::unique_ptr<ScanParamBlock>& copy,
                          uint32_t* newScanAnswer);

}  // namespace zova
