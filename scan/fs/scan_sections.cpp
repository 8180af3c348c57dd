#include "scan/fs/scan_sections.h"

#include <cstring>

namespace zova {

bool IsNtfsScanSection(const char* line) {
  static const char* const kHeaders[] = {"[ntfsscan]", "[ntfsscan2]", "[ntfsscan3]", "[ntfsscan3.1]"};
  for (const char* header : kHeaders)
    if (std::strcmp(line, header) == 0) return true;
  return false;
}

bool IsFatScanSection(const char* line) { return std::strcmp(line, "[fatscan]") == 0; }

}  // namespace zova
