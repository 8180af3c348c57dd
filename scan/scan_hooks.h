#pragma once
// What the device scan asks of the user interface, which installs an asker
// at start (scan/ui). Without one no box opens: every question ends as if
// cancelled and nothing is posted.
#include <cstdint>

namespace zova {

class Progress;
class View;

class ScanAsker {
 public:
  virtual ~ScanAsker() = default;
  // "Do you wish to start a new scan?" with the box "clear previous scan
  // results" preset from clear; true for Yes, with the box's state in clear.
  virtual bool StartNewScan(View* owner, bool& clear) = 0;
  // The calculation options: bit k of offered / checked stands for item k
  // (0 FS structures, 1 raw file signatures, 2 long calculation). True for
  // OK, with the marks in checked.
  virtual bool CalcOptions(View* owner, uint32_t offered, uint32_t& checked) = 0;
  virtual void PostCommand(uint16_t command) = 0;
  // "Completing current operation..." in the window, pumped once.
  virtual void ShowCompleting(Progress* window) = 0;

  // The scan logs' questions. A file dialog for a save (it asks before
  // overwriting) over path, of kScanPathUnits; true for OK.
  virtual bool SavePath(View* /*owner*/, char16_t* /*path*/, uint16_t /*title*/) { return false; }
  // A box with the message and the file's name.
  virtual void FileMessage(View* /*owner*/, uint16_t /*message*/, const char16_t* /*path*/) {}
  // "Continue updating the log file automatically?" with the box for
  // keeping the previous log preset from keep; true for Yes.
  virtual bool AutoSaveContinue(View* /*owner*/, bool& /*keep*/) { return false; }
  // "Do you wish to save scan log?"; without a user the question ends as
  // if cancelled, or declined when it cannot be.
  enum class SaveAnswer { kYes, kNo, kCancel };
  virtual SaveAnswer SaveLog(View* /*owner*/, bool cancelAllowed) {
    return cancelAllowed ? SaveAnswer::kCancel : SaveAnswer::kNo;
  }
  // Confirms or changes the name of the device I/O dump; true for OK.
  virtual bool IoDumpPath(View* /*owner*/, char16_t* /*path*/) { return false; }
};

// The asker stays the caller's; null removes it.
void SetScanAsker(ScanAsker* asker);
ScanAsker* ScanAskerInstalled();

// The answer word of AskStartNewScan.
constexpr uint32_t kNewScanStart = 0x01;
constexpr uint32_t kNewScanClearResults = 0x02;
constexpr uint32_t kNewScanClearPreset = 0x04;
// Null: true at once. Asks "Do you wish to start a new scan?" unless the
// word already answers it; Yes sets the start bit (and the clear bit when
// the box was checked).
bool AskStartNewScan(View* owner, uint32_t* answer);

}  // namespace zova
