// zova: the disk editor and data-recovery tool.
#include <cstdio>

#include "base/selftest.h"

int main() {
  zova::BaseSelfTest();
  std::puts("ZOVA: start-up self-tests passed; the main window is not built yet.");
  return 0;
}
