#pragma once
// The "[exfatscan]" section of a scan log: the exFAT scanner's candidates,
// its directory units and their references (ExfatScanModule's SaveSection
// and LoadSection).
#include <cstdint>

namespace zova {

constexpr char kExfatScanHeader[] = "[exfatscan]";
// More directory units than a log may make the reader hold.
constexpr int32_t kExfatScanMaxUnits = 1 << 22;

}  // namespace zova
