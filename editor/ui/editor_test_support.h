#pragma once
// Test support for the editor's views and windows: a patterned image (or
// an unpacked fixture) as BIOS disk 80h of a headless machine, the device
// opened on it, and the whole device as an open object.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "device/device.h"
#include "device/device_layer_test_support.h"
#include "device/test_open_device.h"
#include "device/transfer.h"
#include "editor/file_ref_editor.h"
#include "host/test_temp_folder.h"
#include "ui/canvas.h"
#include "ui/dialog_test_support.h"
#include "ui/screen_view.h"
#include "volume/test_device.h"

namespace zova::test {

// An owner view over the screen holding the view (one column and row less),
// focused; the owner, which destroys the view with it.
inline View* PutViewOnScreen(View* view) {
  View* owner = new View(MakeRect(0, 0, 80, 25));
  GroupAdd(ScreenRoot(), owner);
  view->SetBounds(MakeRect(0, 0, 79, 24));
  GroupAdd(owner, view);
  ViewFocusFront(view);
  return owner;
}

class PatternImage {
 public:
  explicit PatternImage(int64_t bytes) : path_((folder_.path() / "disk.img").string()) {
    folder_.WriteBytes("disk.img", PatternBytes(0, bytes));
  }
  std::vector<std::string> MachineOptions() const {
    return {"--disk", path_ + ",rw", "--drive", "T=" + folder_.path().string()};
  }
  const TempFolder& folder() const { return folder_; }
  std::vector<uint8_t> OnDisk() const { return ReadBytes(path_); }

 private:
  TempFolder folder_{"zova-editor"};
  std::string path_;
};

// The machine with an image as BIOS disk 80h and the device opened on it.
class EditorDeviceTest : public DialogRunTest {
 protected:
  explicit EditorDeviceTest(const std::vector<std::string>& machineOptions) : DialogRunTest(machineOptions) {
    device_ = OpenBiosDisk(0x80, kWriteAllowed);
    EXPECT_NE(device_, nullptr);
  }
  ~EditorDeviceTest() override {
    Drain();
    device_.reset();
  }

  DeviceObject& device() { return *device_; }
  FileRef WholeDevice(int32_t viewMode = 3) {
    FileRef ref;
    FileRefClearInitDevice(ref, device());
    ref.viewMode = viewMode;
    return ref;
  }
  // The rows the editor's views draw on (24 of 79 cells), empty cells as
  // blanks.
  std::vector<std::string> Rows() {
    Pump();
    CanvasFlushAll();
    std::vector<std::string> rows;
    for (int y = 0; y < 24; ++y) {
      std::string row = Row(y, 0, 79);
      std::replace(row.begin(), row.end(), char(kEmptyCellChar), ' ');
      rows.push_back(row);
    }
    return rows;
  }
  // The device's bytes with the pending changes.
  std::vector<uint8_t> Shown(int64_t at, uint32_t n) {
    std::vector<uint8_t> out(n);
    EXPECT_EQ(DevReadWrite(device(), out.data(), n, at, nullptr, kIoNone, 0), kDevOk);
    return out;
  }

 private:
  DeviceLayerUp layer_{m.machine()};
  DevicePtr device_;
};

class EditorDiskTest : public PatternImage, public EditorDeviceTest {
 protected:
  static constexpr int64_t kImageBytes = 1 << 20;

  EditorDiskTest() : PatternImage(kImageBytes), EditorDeviceTest(MachineOptions()) {}
};

// A fixture image unpacked into a folder of its own.
class FixtureImage {
 public:
  explicit FixtureImage(const std::string& fixture) : path_((folder_.path() / "disk.img").string()) {
    folder_.Unpack(fixture, "disk.img");
  }
  std::vector<std::string> MachineOptions() const { return {"--disk", path_ + ",rw"}; }

 private:
  TempFolder folder_{"zova-editor"};
  std::string path_;
};

}  // namespace zova::test
