#pragma once
// The cluster map's user interface with what it needs from above the volume
// layer: the Sector Ranges dialog, the last-used folder and the range dump
// of the RAID layer; the map window's glyphs from the shell's settings.
namespace zova {

void StartClusterMapServices();
void StopClusterMapServices();

}  // namespace zova
