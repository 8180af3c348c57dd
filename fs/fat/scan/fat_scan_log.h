#pragma once
// The whole FatScanState of a device as a "[fatscan]" section of a text
// log, written by the FAT Search (its own file) and by the full scan's FAT
// module (a section of the scan log), and read back by both.
#include <cstdint>

#include "base/text_reader.h"
#include "fs/fat/scan/fat_scan_state.h"

namespace zova {

class DeviceScanState;
struct ScanModuleTrack;

constexpr char kFatScanHeader[] = "[fatscan]";
constexpr char kFatScanLogName[] = "fatscan.log";

// standalone: the log is a file of its own, so a composite device's
// definition goes before the section.
bool FatScanSaveLog(FatScanState& state, uint16_t handle, bool standalone = false);
// Reads a "[fatscan]" section into state, which keeps its identity (a scan
// that works on it sees the loaded contents). line: the line last read,
// the section's header when the caller stands at it; otherwise the log is
// searched from its start. False when the log has no such section: the
// state is left as it was. scan and track are the full scan's; without a
// scan the device check of the log is made (OtherDevice).
bool FatScanLoadLog(FatScanState& state, DeviceObject* device, TextReader* reader, char* line,
                    const DeviceScanState* scan, ScanModuleTrack* track);
// True when the line is the section's header.
bool IsFatScanSection(const char* line);

}  // namespace zova
