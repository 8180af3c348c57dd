#pragma once
// Start of the RAID engine: hands the device layer the set check and the
// member requests of composite devices.
namespace zova {

void RaidLayerInit();

}  // namespace zova
