// The FAT Search window's Load and Save Scan Log, and the question that
// offers to save before the found volumes could be lost.
#include "base/dos_file.h"
#include "base/dos_wide.h"
#include "base/durable_file.h"
#include "base/message_ids.h"
#include "base/text_reader.h"
#include "fs/fat/scan/fat_scan_log.h"
#include "fs/fat/scan/ui/fat_search_window.h"
#include "ui/file_dialog.h"
#include "ui/item_dialog.h"
#include "ui/message_box.h"

namespace zova {
namespace {

constexpr char kLogMask[] = "*.log";
constexpr uint32_t kReaderBytes = 512;
constexpr uint32_t kFileErrorBox = 0x20002 | kDlgArgumentWide;
constexpr uint32_t kYesNoCancel = 0xB00;

// The log last loaded or saved; empty until then.
char16_t g_logPath[kFilePathMax + 1] = {};

void Remember(const char16_t* path) {
  size_t n = 0;
  for (; path[n] && n < kFilePathMax; ++n) g_logPath[n] = path[n];
  g_logPath[n] = 0;
}

}  // namespace

bool FatSearchLoadLogDialog(View* owner, DeviceObject& device) {
  // A loaded log replaces the volumes found: they are offered for saving
  // first.
  FatSearchWindow* window = FatSearchWindowOf();
  if (window && window->state && window->state == FatScanStateOf(&device) && !FatSearchAskSaveLog(*window))
    return false;
  char16_t path[kFilePathMax + 1] = {};
  for (size_t n = 0; g_logPath[n]; ++n) path[n] = g_logPath[n];
  if (!FileDialogRun(owner, path, kLogMask, kMsgLoadScanLogTitle, 0)) return false;
  const int handle = DosOpenWide(path, 0);
  if (handle < 0) return false;
  FatScanState* state = FatScanStateOf(&device);
  if (!FatScanEnsureState(&device, nullptr, state) || !state) {
    DosCloseHandle(uint16_t(handle));
    return false;
  }
  TextReader reader{};
  char line[kReaderBytes + 1] = {};
  if (!TextReaderOpenBuf(&reader, uint16_t(handle), nullptr, kMsgLoadingLog, '[', kReaderBytes)) {
    DosCloseHandle(uint16_t(handle));
    return false;
  }
  const bool loaded = FatScanLoadLog(*state, &device, &reader, line, nullptr, nullptr);
  TextReaderClose(&reader);
  if (loaded) Remember(path);
  return loaded;
}

bool FatSearchSaveLogDialog(FatSearchWindow& window) {
  if (!window.state) return false;
  char16_t path[kFilePathMax + 1] = {};
  if (g_logPath[0]) {
    for (size_t n = 0; g_logPath[n]; ++n) path[n] = g_logPath[n];
  } else {
    for (size_t n = 0; kFatScanLogName[n]; ++n) path[n] = char16_t(kFatScanLogName[n]);
  }
  if (!FileDialogRun(&window, path, kLogMask, kMsgSaveScanLog, kFileDlgSave)) return false;
  // Written beside the path and put in its place only when whole, so a
  // failed save never leaves a half log under the chosen name.
  DurableFile file;
  if (!file.Create(path)) {
    MsgBoxIdArg(&window, kMsgCouldNotCreate, TextPtr(path), kFileErrorBox);
    return false;
  }
  const bool unsaved = window.state->Unsaved;
  if (!FatScanSaveLog(*window.state, file.Handle(), true) || !file.Commit()) {
    file.Abandon();
    window.state->Unsaved = unsaved;
    MsgBoxIdArg(&window, kMsgCouldNotWriteTo, TextPtr(path), kFileErrorBox);
    return false;
  }
  Remember(path);
  return true;
}

bool FatSearchAskSaveLog(FatSearchWindow& window) {
  if (!window.state || !window.state->Unsaved) return true;
  switch (MsgBoxId(&window, kMsgSaveScanLogQuestion, kYesNoCancel)) {
    case kCmdNo: window.state->Unsaved = false; return true;
    case kCmdYes: return FatSearchSaveLogDialog(window);
    default: return false;
  }
}

}  // namespace zova
