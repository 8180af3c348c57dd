#pragma once
// Test support: a headless machine from machine options (--disk, --cdrom,
// --scsi, --drive ...), with the DPMI unit started, the conventional buffers
// made, the ATA waits calibrated for speed, and the back ends' run-long
// state (DMA tables, ASPI manager) forgotten when it goes. Its clock moves
// on as it is read, so that a drive's busy time passes while it is polled.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/dpmi.h"
#include "device/aspi_backend.h"
#include "device/ata_wait.h"
#include "device/conv_buffers.h"
#include "device/dma_prd.h"
#include "host/clock.h"
#include "host/machine.h"
#include "host/machine_options.h"

namespace zova::test {

// Moves on by a fixed step each time it is read: the machine's time passes
// with the driver's polls, as real time would, and every run is the same.
class PolledClock final : public HostClock {
 public:
  uint64_t nowNs() const override { return now_ += kStepNs; }

 private:
  static constexpr uint64_t kStepNs = 10000;
  mutable uint64_t now_ = 0;
};

class HardwareMachine {
 public:
  explicit HardwareMachine(const std::vector<std::string>& options) {
    std::vector<std::string> words = {"zova", "--headless"};
    words.insert(words.end(), options.begin(), options.end());
    std::vector<const char*> argv;
    for (const std::string& w : words) argv.push_back(w.c_str());
    std::string error;
    ok_ = ParseMachineOptions(int(argv.size()), argv.data(), options_, error);
    EXPECT_TRUE(ok_) << error;
    options_.hostBlockDevices = false;
    machine_ = std::make_unique<Machine>(options_, clock_, 0);
    if (ok_) ok_ = machine_->attachDisks(error);
    EXPECT_TRUE(ok_) << error;
    DpmiUnitInit();
    ConvBuffersCreate();
    WaitCalibration& w = AtaWaitState();
    w.loopBlocksPerUnit = 1;
    w.tscUnitsPer10Ms = 0;
  }
  ~HardwareMachine() {
    DmaPrdFree();
    AspiStateReset();
    ConvBuffersFree();
    machine_.reset();
  }
  bool ok() const { return ok_; }
  Machine& machine() { return *machine_; }
  const MachineOptions& options() const { return options_; }

 private:
  MachineOptions options_;
  PolledClock clock_;
  std::unique_ptr<Machine> machine_;
  bool ok_ = false;
};

}  // namespace zova::test
