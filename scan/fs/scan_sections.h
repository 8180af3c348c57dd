#pragma once
// The section headers by which the file-system scanners' logs are known.

namespace zova {

bool IsNtfsScanSection(const char* line);

}  // namespace zova
