#pragma once
// How the scan engine makes the scanner of a kind without knowing the file
// systems: the shell installs one maker per kind at start (its table is in
// app/file_systems.cpp), each scanner's library provides its own.
#include <array>
#include <cstdint>

#include "scan/scan_state.h"
#include "volume/fs_descriptor.h"

namespace zova {

struct ScanModuleMakerEntry {
  ScanModuleMaker make = nullptr;
  ScanSectionTest isSection = nullptr;
};
using ScanModuleMakers = std::array<ScanModuleMakerEntry, kScanKindCount>;

// Replaces the table; kinds without a maker are refused by ScanModuleCreate.
void ScanModuleMakersInstall(const ScanModuleMakers& makers);
const ScanModuleMakers& ScanModuleMakersInstalled();

// The scanner of the kind in the state's next slot; null when the kind has no
// maker, already has a module, or no slot is free.
ScanModuleBase* ScanModuleCreate(DeviceScanState& state, int32_t kind);
// The kind whose section the line opens; -1 when none.
int32_t ScanModuleKindForSection(const char* line);

}  // namespace zova
