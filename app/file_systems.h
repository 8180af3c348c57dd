#pragma once
// The file systems the program knows, one descriptor each, and what the
// shell makes of them at start: their modules, settings, parts of the text
// UI and scanners.
#include <span>

#include "scan/scan_module_makers.h"
#include "volume/fs_descriptor.h"

namespace zova {

std::span<const FsDescriptor* const> FileSystems();

// Builds and registers every file system's module and installs its parts
// of the text UI.
void InstallFileSystems();
// Registers the keys of every file system's settings.
void RegisterFileSystemSettings();
// Runs every file system's start-up checks; false at the first that fails
// (the program ends).
bool InitFileSystemUnits();
// The scanner of each scan kind: the raw search's, the RAID calculation's
// and each file system's.
const ScanModuleMakers& ScanModuleMakerTable();
// True when the line opens the section of a scanner whose file system's
// older search wrote logs of its own.
bool OpensOwnSearchLog(const char* line);

}  // namespace zova
