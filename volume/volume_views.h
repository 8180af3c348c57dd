#pragma once
// What the volume core asks of the user interface, which installs its answers
// at start (volume/ui): the panels and windows that show a volume, the
// application's commands and notices, questions, progress windows around
// device work, and the dialogs the volume's commands open. Without them (the
// tests, fsdump) no panel exists, questions are answered No or Cancel and
// device work runs without a window.
#include <cstdint>
#include <functional>

#include "base/command_ids.h"
#include "base/format.h"
#include "base/msgtext.h"
#include "device/change_questions.h"
#include "volume/file_panel.h"

namespace zova {

class Progress;
struct DeviceObject;
struct Menu;
struct RawFilterRecord;
struct VfsAssemblyOptions;

// The volume's notices to its panels, broadcast as kCmdVolumeNotice.
constexpr int32_t kNoticeStructure = 523;
constexpr int32_t kNoticeMarks = 524;
constexpr int32_t kNoticeBoth = 525;
constexpr int32_t kNoticeListing = 534;
constexpr int32_t kNoticeViewsClosed = 537;
constexpr int32_t kNoticeViewsReset = 538;

// Question buttons (the message boxes' flag word).
constexpr uint32_t kAskYesNo = 0x300;
constexpr uint32_t kAskOkCancel = 0xC00;

class VolumeViews {
 public:
  virtual ~VolumeViews() = default;

  // The application.
  virtual void PostCommand(uint16_t /*command*/, uintptr_t /*info*/) {}
  virtual uintptr_t SendCommand(uint16_t /*command*/, uintptr_t /*info*/) { return 0; }
  virtual void RequestMenuRefresh() {}
  // kCmdVolumeNotice with the code to every window.
  virtual void Broadcast(VolumePanel& /*volume*/, int32_t /*code*/) {}
  virtual void StatusText(TextArg /*format*/, const ArgRecord& /*args*/) {}
  // Dispatches queued messages; true when input waits.
  virtual bool DispatchMessages() { return false; }
  // The desktop allows idle work now.
  virtual bool IdleAllowed() { return true; }
  virtual bool PanelsIdle() { return true; }
  virtual void EnableCommands(Menu* /*menu*/, uint16_t /*first*/, uint16_t /*last*/, bool /*on*/) {}
  // A message box; the pressed answer (kAnswerOk ... kAnswerNo).
  virtual int32_t Ask(void* /*owner*/, TextArg /*text*/, uint32_t buttons) {
    return (buttons & kAskYesNo) ? kAnswerNo : kAnswerCancel;
  }

  // Device work: progress null runs without a window; a variable holding
  // null gets a quick window for the call; one holding a window attaches it.
  virtual int32_t RunGuarded(DeviceObject& device, const std::function<int32_t()>& work, Progress** progress);
  // An abort requested in the window (consume: asking the question first).
  virtual bool ProgressAbort(Progress* /*progress*/, bool /*consume*/) { return false; }
  virtual void ProgressAllowAbort(Progress* /*progress*/) {}
  virtual void ProgressText(Progress* /*progress*/, TextArg /*text*/, const ArgRecord* /*args*/,
                            int32_t /*percent*/) {}

  // Panels and windows.
  // A panel of the kind (0: any) near the given one or in the active window.
  virtual FilePanel* FindPanel(VolumePanel& /*volume*/, FilePanel* /*panel*/, int32_t /*kind*/,
                               bool /*preferLastSearch*/, bool /*allowTree*/) {
    return nullptr;
  }
  // The volume's tree panel, or its file-list panel; made when missing.
  virtual FilePanel* FindFilePanel(VolumePanel& /*volume*/, bool /*tree*/) { return nullptr; }
  virtual FilePanel* CreateFilePanel(VolumePanel& /*volume*/, void* /*window*/, int32_t /*kind*/) {
    return nullptr;
  }
  // A panel of the kind showing the volume anywhere on the desktop.
  virtual FilePanel* DesktopFindPanel(VolumePanel& /*volume*/, int32_t /*kind*/) { return nullptr; }
  // The panel's window is the desktop's active window.
  virtual bool InActiveWindow(const FilePanel& /*panel*/) { return false; }
  virtual bool TabBarRoom() { return false; }
  // The window's directory-tree panel when its tree is not empty.
  virtual FilePanel* WindowTreePanel(void* /*window*/) { return nullptr; }
  // The window holds a tree or file-list panel of the volume.
  virtual bool WindowShowsVolume(VolumePanel& /*volume*/, void* /*window*/) { return false; }
  // Opens the panel's current item and shows it in the tree or file list.
  virtual bool ShowIn(VolumePanel& /*volume*/, FilePanel* /*panel*/, int32_t /*kind*/) { return false; }
  // Closes the windows bound to the volume (VolumeCloseViews).
  virtual void CloseViews(VolumePanel& /*volume*/, bool /*closing*/, bool /*silent*/) {}
  virtual int32_t WindowsBoundTo(VolumePanel& /*volume*/) { return 0; }
  // A panel of the desktop shows search results of the volume.
  virtual bool SearchPanelShows(VolumePanel& /*volume*/) { return false; }

  // Dialogs.
  // The recovery and search options dialog; true when confirmed.
  virtual bool SearchOptionsDialog(FilePanel* /*panel*/, TextArg /*title*/, RecoveryOptions& /*options*/) {
    return false;
  }
  // The open-volume mode question (flags kOpenModeQuick ...); true when the
  // volume is to be assembled.
  virtual bool OpenVolumeModeDialog(void* owner, VfsAssemblyOptions& options, uint32_t flags);
  // "Filter Raw Results": true on OK with the record written back; defaults
  // are the values its "Minimum Raw results" mode takes.
  virtual bool RawFilterDialog(void* /*owner*/, RawFilterRecord& /*record*/, const RawFilterRecord& /*defaults*/) {
    return false;
  }
};

// The installed views; the neutral ones without a user interface.
VolumeViews& Views();
// Null restores the neutral ones.
void SetVolumeViews(VolumeViews* views);

}  // namespace zova
