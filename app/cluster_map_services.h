#pragma once
// The cluster map's user interface with what it needs from above the volume
// layer: the Sector Ranges dialog, the last-used folder and the range dump
// of the RAID layer.
namespace zova {

void StartClusterMapServices();
void StopClusterMapServices();

}  // namespace zova
