#pragma once
// A file system as the program plugs it in: its facts and the makers of its
// module, its volume class, its scanner, its settings and its parts of the
// text UI. Each file system defines its descriptors in its own folder; the
// shell lists them, one line each, and installs them once at start.
#include <cstdint>
#include <memory>
#include <span>

#include "partition/fs_facts.h"

namespace zova {

class DeviceScanState;
class FsModule;
class FsReader;
class FsVolume;
class ScanModuleBase;
class View;
struct DeviceObject;

using FsModuleMaker = std::unique_ptr<FsModule> (*)();
using VolumeMaker = std::unique_ptr<FsVolume> (*)(FsReader& reader);
// The scanner over the state, registered in its next free slot; null when
// it cannot be made.
using ScanModuleMaker = ScanModuleBase* (*)(DeviceScanState& state);
// True when a scan-log line opens the scanner's own section.
using ScanSectionTest = bool (*)(const char* line);

// What the file system's own, older search gave.
struct OldSearchPick {
  bool found = false;       // a volume was picked; its record is in the module
  bool showParams = false;  // its parameters are shown before it opens
  bool assemble = false;    // it is assembled from what the search found
};
// Runs the older search over the device's sectors first to last (-1: the
// whole device) and gives the picked volume's record to the module.
using OldSearchRunner = OldSearchPick (*)(View* owner, DeviceObject& device, int64_t first, int64_t last);

struct FsDescriptor {
  const FsFacts* facts = nullptr;
  FsModuleMaker makeModule = nullptr;
  VolumeMaker makeVolume = nullptr;       // null: never opened as a volume of its own
  ScanModuleMaker makeScanner = nullptr;  // of facts->scanKind; null: none
  ScanSectionTest isScanSection = nullptr;
  void (*registerSettings)() = nullptr;  // the keys of its settings
  void (*installUi)() = nullptr;         // its parts of the text UI
  // Its start-up checks, run once after the base units'; false ends the
  // program.
  bool (*unitInit)() = nullptr;
  uint16_t oldSearchCommand = 0;  // the debug menu's command of its older search; 0 none
  OldSearchRunner runOldSearch = nullptr;
  void (*oldSearchDone)() = nullptr;  // destroys the older search's windows
};

// Keeps the descriptors and, in their order, builds the module of each type
// that has none built yet (the modules live until the program ends) and
// registers every built one; a later call adds to what an earlier one
// installed.
void FsDescriptorsInstall(std::span<const FsDescriptor* const> descriptors);
// The descriptor installed for a type, else null.
const FsDescriptor* FsDescriptorOf(FsTypeCode type);
// The volume class of a type: the raw signatures' for kFsRaw, else the
// installed descriptor's; null when there is none.
VolumeMaker FsVolumeMakerOf(FsTypeCode type);

}  // namespace zova
