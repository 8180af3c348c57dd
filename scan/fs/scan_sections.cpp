#include "scan/fs/scan_sections.h"

#include <cstring>

namespace zova {

bool IsNtfsScanSection(const char* line) {
  // A header may go on after its bracket; the case must match.
  static const char* const kHeaders[] = {"[ntfsscan3.1]", "[ntfsscan]", "[ntfsscan2]", "[ntfsscan3]"};
  for (const char* header : kHeaders)
    if (line && std::strncmp(line, header, std::strlen(header)) == 0) return true;
  return false;
}

}  // namespace zova
