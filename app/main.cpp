// zova: the disk editor and data-recovery tool.
#include <cstdio>
#include <string>

#include "app/file_systems.h"
#include "app/startup.h"
#include "base/digest.h"
#include "base/dpmi.h"
#include "base/selftest.h"
#include "host/machine.h"
#include "host/machine_options.h"

namespace {

constexpr int kBadCommandLine = 2;

int Fail(const std::string& message) {
  std::fprintf(stderr, "zova: %s\n", message.c_str());
  return kBadCommandLine;
}

}  // namespace

int main(int argc, char** argv) {
  zova::MachineOptions options;
  std::string error;
  if (!zova::ParseMachineOptions(argc, argv, options, error)) return Fail(error);
  zova::Machine machine(std::move(options));
  if (!machine.attachDisks(error)) return Fail(error);

  zova::DpmiUnitInit();
  if (!zova::BaseSelfTest() || !zova::DigestUnitInit() || !zova::InitFileSystemUnits()) return zova::kSelfTestExitCode;
  return zova::MainProgram();
}
