#pragma once
// Test support for the controller and the log loader: probe scanners made
// through the makers table for every kind but RAID, each writing and reading
// back a "[probeK]" section, and the table installed while alive.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "scan/scan_track.h"
#include "scan/scan_word_list.h"
#include "scan/scan_module_makers.h"
#include "scan/scan_test_support.h"

namespace zova::test {

// A probe that reads its own section back; a "probe_fail=" line makes the
// section unreadable.
class LoggedProbe : public ProbeScanModule {
 public:
  using ProbeScanModule::ProbeScanModule;
  bool SaveSection(uint16_t handle) override {
    return ProbeScanModule::SaveSection(handle) && ScanLogWriteModuleTrack(handle, moduleTrack);
  }
  bool LoadSection(char* line, int32_t /*context*/) override {
    TextReader* reader = ownerState ? ownerState->logReader : nullptr;
    bool ok = true;
    line[0] = 0;
    while (ScanLogNextLine(reader, line)) {
      if (std::strncmp(line, "probe_found=", 12) == 0) found = std::strtoll(line + 12, nullptr, 10);
      if (std::strncmp(line, "probe_fail=", 11) == 0) ok = false;
      ScanLogReadModuleTrack(line, moduleTrack);
      line[0] = 0;
    }
    return ok;
  }
  int32_t InitResults() override {
    ++inits;
    return ScanModuleBase::InitResults();
  }
  int inits = 0;
};

template <int Kind>
ScanModuleBase* MakeLoggedProbe(DeviceScanState& state) {
  return ScanModuleInit(std::make_unique<LoggedProbe>(state, Kind));
}

template <int Kind>
bool IsProbeSection(const char* line) {
  char header[16];
  std::snprintf(header, sizeof header, "[probe%d]", Kind);
  return std::strncmp(line, header, std::strlen(header)) == 0;
}

// Probe makers for every kind but RAID while alive.
class ProbeMakers {
 public:
  ProbeMakers() : saved_(ScanModuleMakersInstalled()) {
    ScanModuleMakers m = {};
    m[0] = {MakeLoggedProbe<0>, IsProbeSection<0>};
    m[1] = {MakeLoggedProbe<1>, IsProbeSection<1>};
    m[2] = {MakeLoggedProbe<2>, IsProbeSection<2>};
    m[3] = {MakeLoggedProbe<3>, IsProbeSection<3>};
    m[4] = {MakeLoggedProbe<4>, IsProbeSection<4>};
    m[5] = {MakeLoggedProbe<5>, IsProbeSection<5>};
    m[7] = {MakeLoggedProbe<7>, IsProbeSection<7>};
    m[8] = {MakeLoggedProbe<8>, IsProbeSection<8>};
    m[9] = {MakeLoggedProbe<9>, IsProbeSection<9>};
    ScanModuleMakersInstall(m);
  }
  ~ProbeMakers() { ScanModuleMakersInstall(saved_); }
  ProbeMakers(const ProbeMakers&) = delete;
  ProbeMakers& operator=(const ProbeMakers&) = delete;

 private:
  ScanModuleMakers saved_;
};

inline LoggedProbe* ProbeOf(DeviceScanState* state, int32_t kind) {
  return static_cast<LoggedProbe*>(ScanStateFindModule(state, kind));
}

}  // namespace zova::test
