#pragma once
// What the recovery reaches above itself: the partitions list's row of a
// volume for the report, the sector-range dialog for the sector list, and
// the last-used directory of the files it saves.
namespace zova {

void InstallRecoveryAppHooks();
void RemoveRecoveryAppHooks();

}  // namespace zova
