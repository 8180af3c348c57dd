/*
 * Reads the first number of /proc/loadavg, turning a failed open, a failed parse or a negative
 * value into -1.
 */
#include "host/processor_load.h"

#include <cstdio>

namespace zova {

double HostProcessorLoad() {
  std::FILE* f = std::fopen("/proc/loadavg", "r");
  if (!f) return -1;
  double load = -1;
  if (std::fscanf(f, "%lf", &load) != 1 || load < 0) load = -1;
  std::fclose(f);
  return load;
}

}  // namespace zova
