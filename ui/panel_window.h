#pragma once
// Panel windows: the windows that live in the slots of a multi-panel window
// (their host). A panel has a caption and a mark in its top edge, two scroll
// bars, and the operations through which the host, the desktop and the shell
// ask it about focus, closing, menus, hints and idle work. A view panel adds
// one content view (a list, an editor, an embedded dialog) that fills it.
#include <cstdint>

#include "base/command_ids.h"
#include "ui/window.h"

namespace zova {

struct DeviceObject;
class MultiPanelWindow;
class ScrollBar;
class Dialog;

// An object a panel owns and destroys with itself.
class PanelOwnedObject {
 public:
  virtual ~PanelOwnedObject() = default;
  virtual bool Query();
  uint32_t value = 0;
};

// Panel kinds (the window kind): the command that shows the panel.
constexpr uint32_t kPanelKindTree = kCmdDirectoryTree;
constexpr uint32_t kPanelKindFiles = kCmdFilePanel;
constexpr uint32_t kPanelKindEditor = kCmdEditor;
constexpr uint32_t kPanelKindPartitions = kCmdPartitions;
constexpr uint32_t kPanelKindFullScan = kCmdFullScanDevice;
constexpr uint32_t kPanelKindRaidCalculation = kCmdRaidCalculation;
constexpr uint32_t kPanelKindSearch = kCmdSearchInFolders;

constexpr int kPanelCaptionMax = 3;
constexpr int32_t kPanelMinWidth = 10;
constexpr int32_t kPanelMinHeight = 5;

// CloseContent codes.
constexpr int32_t kContentClosed = 1;
constexpr int32_t kContentWasCurrent = 2;

class PanelWindow : public Window {
 public:
  // A null host gets a new multi-panel window for the device.
  PanelWindow(MultiPanelWindow* host, uint32_t kind, DeviceObject* device, PanelOwnedObject* ownedObject);
  ~PanelWindow() override;

  void Draw(Canvas& canvas) override;
  void SetBounds(const Rect& bounds) override;
  void OnFocusChange(bool gained) override;
  void BeforeClose() override;
  void GetTitle(char16_t* buffer, int maxChars) override;

  virtual bool CloseContent(int32_t& code);
  virtual void ReopenContent(int32_t code);
  virtual void IndicatorChanged(bool on);
  virtual bool GoBack();
  virtual bool FocusStep(bool entering, bool forward, bool wrap);
  virtual void SelectPanel();
  virtual void GetMinSize(bool withPreferred, int32_t& width, int32_t& height, int32_t& preferredWidth);
  virtual Menu* GetMenu();
  virtual void PanelMenuState(Menu* menu, bool flag);
  virtual bool CanFocus();
  virtual bool Activate();
  virtual bool IsContentPanel();
  virtual bool PanelIdle();
  virtual uint32_t GetHintMask();

  MultiPanelWindow* host;
  PanelOwnedObject* ownedObject;
  bool prefersFirstSlot = false;
  bool fixedTitle = false;
  View* attachedView = nullptr;
  ScrollBar* hBar = nullptr;
  ScrollBar* vBar = nullptr;
  int32_t mark = -1;
  char caption[kPanelCaptionMax + 1] = {};  // empty: none
  bool isButtonBar = false;
  bool noFocus = false;

 private:
  struct HostTag {};
  PanelWindow(HostTag, MultiPanelWindow* host, uint32_t kind, PanelOwnedObject* ownedObject);
};

class ViewPanelWindow : public PanelWindow {
 public:
  using PanelWindow::PanelWindow;
  ~ViewPanelWindow() override;

  void Setup() override;
  void BeforeClose() override;
  void AfterClose() override;
  intptr_t HandleCommand(uint16_t command, uintptr_t info) override;
  void GetTitle(char16_t* buffer, int maxChars) override;

  bool CloseContent(int32_t& code) override;
  void ReopenContent(int32_t code) override;
  bool FocusStep(bool entering, bool forward, bool wrap) override;
  void GetMinSize(bool withPreferred, int32_t& width, int32_t& height, int32_t& preferredWidth) override;
  bool CanFocus() override;
  bool PanelIdle() override;
  virtual void ContentShown();

  bool contentShown = false;
  View* content = nullptr;  // owned
  bool contentIsDialog = false;
  bool firstActivation = false;
  bool rebuildPending = false;
};

// A dialog shown in a panel learns its panel; the shell moves a panel to a
// new tab (or keeps the tab) on its request.
template <>
struct CommandPayload<kCmdEmbeddedIn> { using Type = ViewPanelWindow; };
template <>
struct CommandPayload<kCmdMovePanelNew> { using Type = PanelWindow; };
template <>
struct CommandPayload<kCmdMovePanelStay> { using Type = PanelWindow; };
// The shell closes a panel on its request.
template <>
struct CommandPayload<kCmdClosePanel> { using Type = PanelWindow; };

void ViewPanelSetContent(ViewPanelWindow* panel, View* view, bool isDialog);
void ViewPanelClearContent(ViewPanelWindow* panel);
void ViewPanelSetContentEx(ViewPanelWindow* panel, View* view);
void ViewPanelSetDialog(ViewPanelWindow* panel, Dialog* dialog);
void ViewPanelShowContent(ViewPanelWindow* panel);
void ViewPanelRebuildContent(ViewPanelWindow* panel);

void PanelWindowShow(PanelWindow* panel);
void PanelWindowActivate(PanelWindow* panel);
void PanelWindowSetMark(PanelWindow* panel, int32_t mark, bool redraw);
void PanelWindowSetCaption(PanelWindow* panel, const char* caption);
void PanelWindowMinSize(PanelWindow* panel, bool withPreferred, int32_t& width, int32_t& height,
                        int32_t& preferredWidth);
bool PanelWindowHostActive(const PanelWindow* panel);
View* PanelWindowDialogOwner(PanelWindow* panel);
// True when the panel did not handle the command.
bool PanelSendCommand(PanelWindow* panel, uint16_t command, uintptr_t info);
DeviceObject* PanelWindowHostSource(const PanelWindow* panel);
bool PanelWindowIsContent(const PanelWindow* panel);
void ViewClearOptions(View* view);

}  // namespace zova
