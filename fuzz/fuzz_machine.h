#pragma once
// A headless machine whose drive T: is a fresh temporary folder, for targets
// that feed their input to the program as a file.
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "base/dpmi.h"
#include "host/clock.h"
#include "host/machine.h"
#include "host/machine_options.h"

namespace zova::fuzz {

struct DriveMachine {
  explicit DriveMachine(const std::string& prefix)
      : folder(std::filesystem::temp_directory_path() / (prefix + "-" + std::to_string(std::random_device{}()))) {
    std::filesystem::create_directories(folder);
    const std::string drive = "T=" + folder.string();
    const char* args[] = {"zova", "--headless", "--drive", drive.c_str()};
    std::string error;
    if (!ParseMachineOptions(4, args, options, error)) std::abort();
    machine = std::make_unique<Machine>(options, clock, 0);
    DpmiUnitInit();
  }
  ~DriveMachine() {
    machine.reset();
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  }
  std::filesystem::path folder;
  MachineOptions options;
  ManualClock clock;
  std::unique_ptr<Machine> machine;
};

}  // namespace zova::fuzz
