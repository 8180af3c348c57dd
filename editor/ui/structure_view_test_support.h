#pragma once
// Test support for the structure views over a fixture image: the image as
// the machine's disk, the whole device as an open object of a view mode,
// the view on screen and its rows as text.
#include <algorithm>
#include <deque>
#include <string>
#include <vector>

#include "device/sector_open_request.h"
#include "editor/ui/boot_sector_view.h"
#include "editor/ui/editor_view_test_support.h"
#include "ui/events.h"

namespace zova::test {

// Stands in for the application while it lives and keeps the requests the
// views send it, copied when the command is one of the watched.
class SentRequests : public IdleQuitApp {
 public:
  explicit SentRequests(Application* restore) : restore_(restore) {}
  ~SentRequests() override { AppSetObject(restore_); }
  void HandleEvent(UiEvent& e) override {
    if (e.kind == kEventCommand && e.code() == kCmdOpenSectors) {
      commands.push_back(e.code());
      sectors = *EventPayload<kCmdOpenSectors>(e);
      UiEventClear(e, this);
      return;
    }
    if (e.kind == kEventCommand && e.code() == kCmdOpenVolumeAtBoot) {
      commands.push_back(e.code());
      UiEventClear(e, this);
      return;
    }
    IdleQuitApp::HandleEvent(e);
  }
  intptr_t HandleAppCommand(uint16_t command, uintptr_t info) override {
    if (command != kCmdOpenSectorsRequest) return IdleQuitApp::HandleAppCommand(command, info);
    commands.push_back(command);
    sectors = *PayloadOf<kCmdOpenSectorsRequest>(info);
    return 1;
  }
  std::vector<uint16_t> commands;
  SectorOpenRequest sectors;

 private:
  Application* restore_;
};

class StructureViewTest : public FixtureImage, public EditorDeviceTest {
 protected:
  explicit StructureViewTest(const std::string& fixture)
      : FixtureImage(fixture), EditorDeviceTest(MachineOptions()) {}
  ~StructureViewTest() override {
    screen.Close();
    for (FileRef& r : refs_) FileRefClose(r);
  }

  // The whole device in a mode, the cursor in block (sector) n.
  EditorView* ShowDevice(int32_t viewMode, int64_t block) {
    FileRef& ref = refs_.emplace_back(WholeDevice(viewMode));
    return screen.Show(ref, block);
  }
  // The device's sectors [first, first + count) as the object.
  EditorView* ShowRange(int32_t viewMode, int64_t first, int64_t count, int64_t block) {
    FileRef& ref = refs_.emplace_back();
    FileRefInitSectorRange(ref, device(), first, count);
    ref.viewMode = viewMode;
    return screen.Show(ref, block);
  }
  // The row holding text, -1 none.
  static int Find(const std::vector<std::string>& rows, const std::string& text) {
    for (size_t i = 0; i < rows.size(); ++i)
      if (rows[i].find(text) != std::string::npos) return int(i);
    return -1;
  }

  EditorViewOnScreen screen;

 private:
  std::deque<FileRef> refs_;  // the views point at them
};

}  // namespace zova::test
