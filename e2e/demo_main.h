#pragma once
// The main of a demo program for the end-to-end tests: the machine from the
// command line, the real-mode layer, then the demo; a line after it ends so
// the test sees the terminal given back.
#include <cstdio>
#include <string>

#include "base/dpmi.h"
#include "host/machine.h"
#include "host/machine_options.h"

namespace zova::e2e {

template <class Demo>
int RunDemoMain(int argc, char** argv, const char* program, const char* title, Demo run) {
  MachineOptions options;
  std::string error;
  if (!ParseMachineOptions(argc, argv, options, error)) {
    std::fprintf(stderr, "%s: %s\n", program, error.c_str());
    return 2;
  }
  int result = 0;
  {
    Machine machine(std::move(options));
    DpmiUnitInit();
    result = run();
  }
  std::printf("%s ended\n", title);
  return result;
}

}  // namespace zova::e2e
