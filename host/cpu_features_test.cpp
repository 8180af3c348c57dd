/*
 * Checks the CPUID answers against the flags the Linux kernel lists, and skips where it lists
 * none.
 */
#include "host/cpu_features.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace zova {
namespace {

// The kernel's own reading of CPUID, as the "flags" line of /proc/cpuinfo.
std::set<std::string> KernelCpuFlags() {
  std::ifstream in("/proc/cpuinfo");
  std::string line;
  while (std::getline(in, line)) {
    // rfind from position 0 matches only at the start, so a line such as "vmx flags" is passed
    // over.
    if (line.rfind("flags", 0) != 0) continue;
    std::istringstream words(line.substr(line.find(':') + 1));
    std::set<std::string> flags;
    for (std::string w; words >> w;) flags.insert(w);
    // The first flags line, that of the first processor listed, answers for all.
    return flags;
  }
  return {};
}

TEST(CpuFeatures, AgreeWithTheKernel) {
  const std::set<std::string> flags = KernelCpuFlags();
  if (flags.empty()) GTEST_SKIP() << "no /proc/cpuinfo flags line";
  auto has = [&](const char* f) { return flags.count(f) != 0; };
  EXPECT_EQ(CpuHasShaExtensions(), has("sha_ni") && has("ssse3") && has("sse4_1"));
  EXPECT_EQ(CpuHasPclmul(), has("pclmulqdq"));
  EXPECT_EQ(CpuHasAvx2(), has("avx2"));
}

}  // namespace
}  // namespace zova
