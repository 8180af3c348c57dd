#pragma once
// Test support for the DOS layer: a machine whose drive T: is a fresh
// temporary folder, with the DOS layer's switches at their start values and
// CP850 as the current code page. The machine's int 21h is served by a DOS
// of the test's own, so that a test can watch the calls and make DOS fail
// some of them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/codepage.h"
#include "base/codepage_tables.h"
#include "base/dos_call.h"
#include "base/dpmi.h"
#include "host/dos_services.h"
#include "host/machine.h"
#include "host/machine_environment.h"
#include "host/machine_options.h"
#include "host/test_temp_folder.h"

namespace zova {

class DosTestMachine {
 public:
  static constexpr uint8_t kDosVector = 0x21;
  static constexpr int kDriveT = 'T' - 'A';

  // A hook returns true when it answered the call itself.
  using CallHook = std::function<bool(RealModeRegs& r)>;

  // With `sealed`, C: is the temporary folder too, so that neither the
  // host's working folder nor the test program's own folder (where a user's
  // files may lie) can be reached.
  explicit DosTestMachine(bool longNames = true, const std::string& subfolder = "", bool sealed = false) {
    std::filesystem::create_directories(folder_ / subfolder);
    const std::string drive = "T=" + folder_.string(), driveC = "C=" + folder_.string();
    std::vector<const char*> args = {"zova", "--headless", "--drive", drive.c_str()};
    if (sealed) args.insert(args.end(), {"--drive", driveC.c_str()});
    if (!longNames) args.push_back("--no-lfn");
    MachineOptions options;
    std::string error;
    ok_ = ParseMachineOptions(int(args.size()), args.data(), options, error);
    EXPECT_TRUE(ok_) << error;
    const std::filesystem::path cwd = subfolder.empty() ? std::filesystem::current_path() : folder_ / subfolder;
    dos_ = std::make_unique<DosServices>(machine(options).memory(), DosConfigFor(options, cwd.string()));
    machine_->setInterruptService(kDosVector, [this](RealModeRegs& r) {
      calls_.push_back(r);
      if (hook_ && hook_(r)) return;
      dos_->int21(r);
    });
    DpmiUnitInit();
    DosLastError = 0;
    DosLfnEnabled = true;
    DosLfnFlags = kLfnFlagsDefault;
    DosHandleLimit = 0;
    DosFindTimeFormat = 1;
    CodepageDefaultsInit();
    CurrentCodepage = CodepageIndexOf(850);
    CodepageTablesRebuild();
  }

  ~DosTestMachine() {
    machine_.reset();
  }

  Machine& machine() { return *machine_; }
  const std::filesystem::path& folder() const { return folder_; }
  std::filesystem::path host(const std::string& name) const { return folder_ / name; }

  void writeHostFile(const std::string& name, const std::string& bytes) const {
    std::ofstream(host(name), std::ios::binary) << bytes;
  }
  std::string readHostFile(const std::string& name) const {
    std::ifstream in(host(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  void setHook(CallHook hook) { hook_ = std::move(hook); }
  // Every int 21h call as the program made it, oldest first.
  std::vector<RealModeRegs>& calls() { return calls_; }
  // The AX (or AH << 8) of each call, for checking which functions ran.
  std::vector<uint16_t> functions() const {
    std::vector<uint16_t> out;
    for (const RealModeRegs& r : calls_)
      out.push_back(r.ah() == 0x71 || r.ah() == 0x57 ? r.ax() : uint16_t(r.ah() << 8));
    return out;
  }

 private:
  Machine& machine(const MachineOptions& options) {
    machine_ = std::make_unique<Machine>(options);
    return *machine_;
  }

  test::TempFolder temp_{"zova-dos"};  // first in, last out
  std::filesystem::path folder_ = temp_.path();
  bool ok_ = false;
  std::unique_ptr<Machine> machine_;
  std::unique_ptr<DosServices> dos_;
  CallHook hook_;
  std::vector<RealModeRegs> calls_;
};

}  // namespace zova
