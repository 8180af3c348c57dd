#pragma once
// What the program finds in DOS memory at start: its PSP, its environment
// block (COMSPEC naming the host shell, PATH) and the DOS paths of host files.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/dos_services.h"
#include "host/low_memory.h"
#include "host/machine_options.h"

namespace zova {

using DriveFolders = std::array<std::optional<std::string>, 26>;

// "L:\dir\file" for an absolute host path, through the drive whose folder
// holds it most closely; empty when no drive holds it.
std::string DosPathOf(const DriveFolders& drives, std::string_view hostPath);

// Drives, long names and the current folder for DOS. The current drive is the
// one that holds hostCwd (as a folder on it); when none does, C: at its root.
// The default C: may change only at or below hostCwd.
DosConfig DosConfigFor(const MachineOptions& options, std::string_view hostCwd);

struct DosEnvironment {
  std::vector<std::string> entries;  // "NAME=value"
  std::string programPath;           // after the entries, as DOS 3 and later keep it
};

// COMSPEC and PATH as DOS paths. Host PATH folders that no drive holds are
// left out, and so are the last ones when the block would pass `capacity`.
DosEnvironment MakeDosEnvironment(const DriveFolders& drives, std::string_view hostShell,
                                  std::string_view hostPathList, std::string_view hostProgram, size_t capacity);

// The environment block's bytes: the entries, an empty one, the count 1 and
// the program path.
std::vector<uint8_t> EnvironmentBlock(const DosEnvironment& env);

// A PSP at pspSegment pointing at the environment, with the arguments
// (argv[1] on) as its command tail, cut at 126 characters.
void WritePsp(LowMemory& mem, uint16_t pspSegment, uint16_t environmentSegment, const std::vector<std::string>& args);

}  // namespace zova
