#pragma once
// What the recovery reaches above itself: the partitions list's row of a
// volume for the report, and the sector-range dialog for the sector list.
namespace zova {

void InstallRecoveryAppHooks();
void RemoveRecoveryAppHooks();

}  // namespace zova
