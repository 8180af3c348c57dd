#pragma once
// The range questions of the Construct RAID dialog, from the shell's
// sector-range dialogs and the partition chooser.
namespace zova {

void InstallRaidRangeHooks();

}  // namespace zova
