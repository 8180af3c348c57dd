#pragma once
// Test support: a fixture image as the machine's first BIOS disk, opened in
// the shell as a device, and its FAT volume opened as the partitions
// dialog opens it.
#include <string>
#include <vector>

#include "app/device_release.h"
#include "app/editor_commands.h"
#include "app/main_window.h"
#include "app/shell_test_support.h"
#include "app/volume_open.h"
#include "device/device.h"
#include "device/device_layer_test_support.h"
#include "device/test_open_device.h"
#include "fs/fat/fat_facts.h"
#include "host/test_temp_folder.h"
#include "ui/dialog_test_support.h"
#include "ui/multi_panel.h"
#include "volume/fs_descriptor.h"

namespace zova::test {

// The image is unpacked before the machine that holds it as its disk.
class UnpackedImage {
 protected:
  explicit UnpackedImage(const char* fixture) : path_(folder_.Unpack(fixture, "disk.img").string()) {}
  TempFolder folder_;
  std::string path_;
};

// A fixture image as the machine's first BIOS disk, the shell started over
// it and the disk open; a volume the test opened closes with the shell.
class ShellImageTest : public UnpackedImage, public DialogRunTest {
 protected:
  explicit ShellImageTest(const char* fixture) : UnpackedImage(fixture), DialogRunTest({"--disk", path_}) {
    main = StartTestShell<MainWindow>(TextArg(0));
    device = OpenBiosDisk(0x80);
  }
  ~ShellImageTest() override {
    Drain();
    CloseVolume(main, false, false, true);
    device.reset();
    StopTestShell(main);
  }

  DeviceLayerUp layer{m.machine()};
  DevicePtr device;
  MainWindow* main = nullptr;
};

// BIOS disk 80h opened as the shell opens a disk the user chose.
inline DeviceObject* OpenShellBiosDisk() {
  DeviceDescriptor d;
  if (DevicePtr probe = OpenBiosDisk(0x80)) {
    d.geometry = probe->geometry;
    d.identification = probe->descriptor.identification;
  }
  d.interface = DevInterface::Bios;
  d.accessMethod = DevAccessMethod::BiosExtended;
  d.backendUnit = 0x80;
  d.isPhysicalDevice = 1;
  return ShellDeviceOpen(d);
}

// The FAT volume at the device's start, opened as the partitions dialog
// opens it; false when its boot sector does not probe.
inline bool OpenFatVolumeAtStart(MainWindow* main, DeviceObject& device) {
  FsModule* module = FsModuleOf(kFsFat);
  std::vector<uint8_t> boot(512);
  VolumeProbe probe;
  if (!module || DevReadWrite(device, boot.data(), 512, 0, nullptr, kIoNone, 0) != kDevOk ||
      !module->ProbeBootRecord(boot.data(), 512, module->params, probe, kProbeSlotPrimary, 512, 0, kDevOk))
    return false;
  OpenVolumeFromModule(main, main, device, kFsFat, kVolumeOpenOrdinary, -1, false, false, false, false);
  return true;
}

// A shell device still open is released; an editor's records hold the
// device's reader, so they go first.
inline void ReleaseShellDevice(MainWindow* main, DeviceObject* device) {
  if (!ShellDeviceFind(device)) return;
  for (int32_t i = 0; i < main->windowCount; ++i)
    if (main->windows[i]->device == device) CloseEditorPanels(main->windows[i]);
  DevReleaseAll(device);
}

}  // namespace zova::test
