#pragma once
// Test support for the shell's device dialogs: fixture images unpacked into
// a folder, attached as BIOS disks 80h, 81h, … and reachable as drive T:,
// with the device layer started on a headless console.
#include <initializer_list>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "app/select_disk.h"
#include "device/device_layer_test_support.h"
#include "device/image_list.h"
#include "host/test_temp_folder.h"
#include "ui/dialog_test_support.h"

namespace zova {

// The main window ends each run once the queued input is used up, so a
// dialog waiting for more keys shows up as cut short instead of hanging.
class QuitWhenIdleMain : public MainWindow {
 public:
  QuitWhenIdleMain() : MainWindow(0) {}
  void IdleWork(bool full, View* target, bool* done) override {
    MainWindow::IdleWork(full, target, done);
    if (!EventPending() && !UiQuitPending()) UiPostQuit(0);
  }
};

struct FixtureImages {
  // Fixture and file name pairs.
  explicit FixtureImages(std::initializer_list<std::pair<const char*, const char*>> images) {
    for (const auto& [fixture, name] : images) paths.push_back(folder.Unpack(fixture, name).string());
  }
  std::vector<std::string> MachineOptions() const {
    std::vector<std::string> options;
    for (const std::string& p : paths) options.insert(options.end(), {"--disk", p});
    options.insert(options.end(), {"--drive", "T=" + folder.path().string()});
    return options;
  }
  int64_t SectorsOf(size_t image) const { return int64_t(test::ReadBytes(paths[image]).size() / 512); }

  test::TempFolder folder{"zova-shell"};
  std::vector<std::string> paths;
};

class DeviceDialogTest : public FixtureImages, public DialogRunTest {
 protected:
  explicit DeviceDialogTest(std::initializer_list<std::pair<const char*, const char*>> images)
      : FixtureImages(images), DialogRunTest(MachineOptions()) {}
  ~DeviceDialogTest() override {
    SelectDiskDialogFree();
    SelectDiskFileDialogHook = SelectDiskFileDialogRun;
    SelectDiskValues() = {};
    ImageListFree();
  }

 private:
  test::DeviceLayerUp layer{m.machine()};
};

}  // namespace zova
