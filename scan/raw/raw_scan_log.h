#pragma once
// The "[rawscan]" section of a scan log: the module track, the raw type
// list in the lines of a signature file, and one found-list line per type.
#include <cstdint>
#include <string>
#include <vector>

#include "scan/raw_file_type.h"

namespace zova {

class RawScanModule;

constexpr char kRawScanHeader[] = "[rawscan]";

bool RawScanSaveSection(RawScanModule& module, uint16_t handle);
// True when the section was found and read (line: the reader's buffer).
bool RawScanLoadSection(RawScanModule& module, char* line);

// The found-list line in the section's own text form, without CR LF; one
// string per line of the log (every line but the last ends with a
// backslash).
std::vector<std::string> RawFoundListText(const std::string& name, const std::vector<RawFoundFile>& records);

}  // namespace zova
