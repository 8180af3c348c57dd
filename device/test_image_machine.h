#pragma once
// Test support: a fixture image decompressed into a fresh temporary folder,
// and a headless machine whose hard disks are such images (with fault maps)
// and whose drive T: is that folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "base/dpmi.h"
#include "device/conv_buffers.h"
#include "host/clock.h"
#include "host/disk_set.h"
#include "host/machine.h"
#include "host/machine_options.h"
#include "host/test_temp_folder.h"

namespace zova::test {

// The machine with the disks given as --disk option values, the DPMI unit
// started and the conventional buffers made.
class ImageMachine {
 public:
  ImageMachine(const std::vector<std::string>& disks, const std::string& driveT)
      : ImageMachine(DiskWords(disks, driveT)) {}
  // The machine of the given command-line words after "zova --headless".
  explicit ImageMachine(const std::vector<std::string>& options) {
    std::vector<std::string> words = {"zova", "--headless"};
    words.insert(words.end(), options.begin(), options.end());
    std::vector<const char*> argv;
    for (const std::string& w : words) argv.push_back(w.c_str());
    MachineOptions parsed;
    std::string error;
    ok_ = ParseMachineOptions(int(argv.size()), argv.data(), parsed, error);
    EXPECT_TRUE(ok_) << error;
    parsed.hostBlockDevices = false;
    machine_ = std::make_unique<Machine>(parsed, clock_, 0);
    if (ok_) ok_ = machine_->attachDisks(error);
    EXPECT_TRUE(ok_) << error;
    DpmiUnitInit();
    ConvBuffersCreate();
  }
  ~ImageMachine() {
    ConvBuffersFree();
    machine_.reset();
  }
  bool ok() const { return ok_; }
  Machine& machine() { return *machine_; }
  ManualClock& clock() { return clock_; }

  // Every int 13h call passes hook first; a hook that returns true answered
  // the call itself.
  template <typename Hook>
  void HookDisk(Hook hook) {
    Machine& m = *machine_;
    m.setInterruptService(0x13, [&m, hook](RealModeRegs& r) mutable {
      if (!hook(r)) BiosDiskService(m.disks(), m.memory(), r);
    });
  }

 private:
  static std::vector<std::string> DiskWords(const std::vector<std::string>& disks, const std::string& driveT) {
    std::vector<std::string> words;
    for (const std::string& d : disks) words.insert(words.end(), {"--disk", d});
    if (!driveT.empty()) words.insert(words.end(), {"--drive", "T=" + driveT});
    return words;
  }

  ManualClock clock_;
  std::unique_ptr<Machine> machine_;
  bool ok_ = false;
};

}  // namespace zova::test
