#pragma once
// What the RAID engine asks of the user interface, installed at start.
namespace zova {

void InstallRaidUi();

}  // namespace zova
