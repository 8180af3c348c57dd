#pragma once
// Scan-log loading: a "[devscan]" log (or the log of a file system's own,
// older search) becomes the device's working scan state again, with its
// range, grid, scanned amount, scanners and their findings, results order
// and focus.
//
// The state section is read into a new state and every number of it is
// checked against the device and the grid rules before it is used: a log
// whose state section cannot be used leaves the current scan as it was.
// Once it can, the old scan is released and the load succeeds whatever the
// scanners' sections hold: a section that cannot be read leaves its scanner
// out, and sections beyond the scanners' slots are not read.
#include <cstdint>
#include <string>
#include <vector>

#include "base/text_reader.h"
#include "scan/scan_state.h"

namespace zova {

class View;

// What a load tells the user; the user interface installs it. Without one
// nothing is shown and no file is chosen.
class ScanLogLoadUi {
 public:
  virtual ~ScanLogLoadUi() = default;
  // One box of the messages in order (separated by an empty line).
  virtual void Warnings(View* /*owner*/, const std::vector<uint16_t>& /*messages*/) {}
  virtual void SectorSizeDiffers(View* /*owner*/, uint32_t /*logSectorBytes*/) {}
  // message with the file's name, and why when known.
  virtual void Failed(View* /*owner*/, uint16_t /*message*/, const char16_t* /*fileName*/, const std::string& /*why*/) {}
  // The "Load Scan Log" file dialog over path (kScanPathUnits); true on OK.
  virtual bool ChooseLog(View* /*owner*/, char16_t* /*path*/) { return false; }
};
void SetScanLogLoadUi(ScanLogLoadUi* ui);
ScanLogLoadUi& ScanLogLoadUiInstalled();

// The load context handed to the scanners' sections and track checks.
constexpr uint32_t kLoadOlderVersion = 0x01;
constexpr uint32_t kLoadNewerVersion = 0x02;

// The loader. The reader stands on its first line (line holds it). On
// success the new state is the device's (device null or probe: out's, the
// caller's to free) and true; on failure nothing changed, out is null and
// why says what was wrong. A window that is bound is given the new state. probe:
// the read-back check of an autosave, quiet and without calculations.
bool DevScanLoadLog(View* owner, bool probe, DeviceObject* device, DeviceScanState*& out, char* line,
                    TextReader* reader, const char16_t* fileName, View* window, std::string* why = nullptr);
// The section dispatch after the state section; true when a section was
// loaded. A section that cannot be read leaves no scanner; a second
// section of a kind is passed over.
bool ScanLogLoadModules(DeviceScanState& state, char* line, uint32_t& context);

// Opens and loads the file with messages and remembers its name.
bool ScanLogLoadFile(View* owner, DeviceObject& device, View* window, const char16_t* fileName);
// The shell's "Load Scan Log" dialog: the chosen name in path.
bool DevScanLoadLogDialog(View* owner, char16_t* path);
// The dialog of the Full Scan window and the Scan Parameters: choose and
// load.
bool FullScanLoadLogDialog(View* owner, DeviceObject& device, View* window);
// Reads an autosaved log back into a placeholder of the state's geometry;
// true when it loads and its found counts agree.
bool ScanLogProbe(View* owner, DeviceScanState& state, const char16_t* fileName);

}  // namespace zova
