#pragma once
// Scan logs: the "[devscan]" section with the keys of a DeviceScanState,
// followed by one section per scan module. Written by a manual save, by the
// automatic save while a scan runs ("scanauto.log"), and read back by the
// log loader, key by key.
//
// A save never harms the last good log: the new log is written to NAME.tmp
// beside it, synced, checked, and only then takes the old one's place in one
// rename (the old one moves to NAME.~ first when the previous log is to be
// kept). The automatic save of a running scan makes its text on the scan's
// thread and leaves the disk work to a writer beside the scan; the next step
// hears how it went, and the end of the scan, a manual save, a load and the
// state's end wait for it.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/text_reader.h"
#include "scan/scan_state.h"

namespace zova {

class View;

constexpr char kDevScanHeader[] = "[devscan]";

// The program-wide names of the last full-scan and RAID-calculation logs.
struct ScanLogName {
  char16_t path[kScanPathUnits] = {};
  bool set = false;
};
ScanLogName& LastFullScanLog();
ScanLogName& LastRaidScanLog();

// The read-back check of an autosaved log; installed by whoever can load
// logs. Without one a save with verification fails.
using AutoSaveVerifyHook = std::function<bool(View* owner, DeviceScanState& state, const char16_t* fileName)>;
void SetAutoSaveVerifyHook(AutoSaveVerifyHook hook);

// The device lines, the keys of the state and every module's section, into
// the open file. False at the first line that could not be written.
bool WriteDevScanSection(DeviceScanState& state, const char16_t* fileName, uint16_t handle, bool compatible);

// The automatic save (progress is the operation value shown while saving).
// True when saved or when nothing changed since the last save.
bool ScanAutoSave(View* owner, DeviceScanState& state, int64_t progress);
// The automatic save of the full-scan step. When it fails, asks once for
// another path (a cancel switches automatic saving off) and moves the next
// save point on either way, so that a log on read-only media does not stop
// every step. False when the scan should stop.
bool ScanAutoSaveOrAsk(View* owner, DeviceScanState& state, int64_t progress);
bool ScanAutoSaveVerify(View* owner, DeviceScanState& state, const char16_t* fileName);
// The step's look at a save written beside the scan (with wait: after it
// ended). A failed one shows the message a failed save shows and is handled
// as ScanAutoSaveOrAsk handles one; false when the scan should stop.
bool ScanAutoSaveSettle(View* owner, DeviceScanState& state, bool wait);
// Waits for a save written beside the scan; false, after its message, when
// it failed (the state then has changes to save).
bool ScanLogWriteWait(View* owner, DeviceScanState& state);

// The name with its extension replaced by ext (appended when it has none);
// false when it does not fit.
bool ScanLogSiblingName(const char16_t* path, const char16_t* ext, char16_t* out);

bool SaveScanLogDialog(View* owner, DeviceScanState& state, bool compatible, bool autosaveOffer);
void AskAutoSaveContinue(View* owner, DeviceScanState& state, const char16_t* fileName);
// Saves over the range: 10,000, 1,000, 100 or 20.
int32_t AutoSaveCount(int64_t rangeBytes);
// False only when the user cancelled.
bool ScanLogSaveIfChanged(View* owner, DeviceScanState& state, bool cancelAllowed, bool* asked, bool unsavedToo);
bool AskSaveScanLog(View* owner, DeviceScanState& state, bool cancelAllowed, bool unsavedToo);
// The device I/O dump after a successful automatic save; false stops the scan.
bool ScanStateDumpIo(DeviceScanState& state);

// What the "[devscan]" keys gave beyond the state's own fields; the loader
// applies these after the module sections.
struct DevScanKeysRead {
  bool device = false;
  std::string deviceText;  // "scan_dev=", quotes removed
  bool range = false;
  bool grid = false;
  uint32_t logSectorBytes = 0;  // "scan_lbps="; 0 absent
  bool moduleStatesRead = false;
  std::array<uint32_t, kScanKindCount> moduleStates = {};
  bool openPagesRead = false;
  std::array<uint32_t, kScanKindCount> openPages = {};
  bool selectedKindRead = false;
  int32_t selectedKind = -1;
  bool focusItemRead = false;
  // Lines refused or clamped, as "line N: what".
  std::vector<std::string> problems;
};

// Applies one line of the section; false when it is none of its keys.
bool ReadDevScanKey(DeviceScanState& state, TextReader* reader, char* line, DevScanKeysRead& keys);
// Reads the lines after the header up to the next section header, which is
// left in line (empty at the end of the file). An old search log stops once
// its device, range and grid keys are read.
void ReadDevScanSection(DeviceScanState& state, TextReader* reader, char* line, DevScanKeysRead& keys,
                        bool oldSearchLog);

}  // namespace zova
