#pragma once
// Test support: a BIOS disk of 100 zero sectors whose bad sectors always
// fail with a CRC error, opened as a device object under the headless
// screen with an application whose idle step ends runs (or answers), and
// the device layer's user interface installed.
#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <utility>
#include <vector>

#include "device/conv_buffers.h"
#include "device/test_open_device.h"
#include "device/transfer.h"
#include "device/ui/device_ui.h"
#include "ui/dialog_test_support.h"

namespace zova::test {

constexpr uint32_t kFaultySectorSize = 512;
constexpr int64_t kFaultyBadSectors[] = {5, 7};
constexpr uint8_t kFaultyBadCrc = 0x10;

class FaultyDiskTest : public DialogRunTest {
 protected:
  FaultyDiskTest() {
    InstallDeviceUi();
    ConvBuffersCreate();
    Machine& machine = m.machine();
    machine.setInterruptService(0x13, [this, &machine](RealModeRegs& r) {
      r.setCarry(false);
      r.setAh(0);
      const uint32_t dap = LinearOf(r.ds, r.si());
      const int64_t lba = machine.memory().read32(dap + 8);
      const uint16_t count = machine.memory().read16(dap + 2);
      ++requests;
      if (count == 1 && lba == kFaultyBadSectors[0]) {
        ++triesOfBad;
        if (onTryOfBad) onTryOfBad();
      }
      for (int64_t bad : kFaultyBadSectors) {
        if (bad >= lba && bad < lba + count) {
          r.setCarry(true);
          r.setAh(kFaultyBadCrc);
        }
      }
    });
    DeviceDescriptor d;
    d.interface = DevInterface::Bios;
    d.accessMethod = DevAccessMethod::BiosExtended;
    d.backendUnit = 0x80;
    d.isPhysicalDevice = 1;
    d.geometry.bytesPerSector = kFaultySectorSize;
    d.geometry.totalSectors = 100;
    dev.reset(DevOpen(d));
  }
  ~FaultyDiskTest() override {
    dev.reset();
    ConvBuffersFree();
    RemoveDeviceUi();
  }

  // Sectors 0 to 9, through the cache-bypassing path when asked.
  DevStatus ReadTen(DevIoFlags flags = {}) {
    std::vector<uint8_t> buf(10 * kFaultySectorSize);
    return DevReadWriteSectors(*dev, buf.data(), uint32_t(buf.size()), 0, nullptr, nullptr, flags, 0);
  }
  // Reads sectors 0 to 9 with the keys waiting for the dialog.
  DevStatus ReadWithKeys(std::initializer_list<std::pair<uint16_t, uint16_t>> keys, DevIoFlags flags = {}) {
    for (const auto& [key, ch] : keys) PostKey(key, ch);
    return ReadTen(flags);
  }
  int KeysLeft() {
    int n = 0;
    for (int i = 0; i < EventQueueCount(); ++i)
      if (EventQueueSlot(i)->kind == kEventKeyDown) ++n;
    return n;
  }

  DevicePtr dev;
  int requests = 0;
  int triesOfBad = 0;  // single-sector reads of the first bad sector
  std::function<void()> onTryOfBad;
};

}  // namespace zova::test
