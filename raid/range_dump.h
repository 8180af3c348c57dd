#pragma once
// Range dumps: chosen byte ranges of a device (or data a caller produces)
// copied into files of a folder, with a JBOD definition of a virtual device
// of the source's size in which those ranges come from the files. The NULL
// set ("raidnull.ini") has empty gaps; the device set ("raiddev.ini") fills
// the gaps with the source's own sectors.
//
// Calling order: DumpDialog; DumpLbaRange for each range in increasing
// order, stopping at the first false; optionally DumpDeviceWhole; then
// RaidMemberListFiles in every case (it closes the data file and frees the
// sets).
//
// Sectors the source could not read are copied as the engine's filler, and
// recorded: they are listed in RangeDumpContext::failed and as ";BAD-LBA:"
// comments at the end of the definition files.
#include <cstdint>
#include <functional>
#include <vector>

#include "base/msgtext.h"
#include "device/device.h"
#include "device/raid_set.h"

namespace zova {

constexpr const char* kDumpSingleFile = "dump.bin";
constexpr const char* kDumpNullSetFile = "raidnull.ini";
constexpr const char* kDumpDeviceSetFile = "raiddev.ini";

struct DumpFailedRange {
  int64_t first = 0;  // sector of the dump (and of the source)
  int64_t count = 0;
};

struct RangeDumpContext;
// Writes the data of one range (length bytes) to the open file.
using DumpWriteCallback = std::function<bool(RangeDumpContext& context, int64_t length)>;

struct RangeDumpContext {
  char16_t folder[kDevPathUnits] = {};  // with its trailing separator
  char16_t filePath[kDevPathUnits] = {};
  DeviceObject* source = nullptr;
  uint32_t bytesPerSector = 0;
  RaidSet nullSet;
  RaidSet deviceSet;
  bool twoSets = false;
  bool singleFile = false;
  bool noDeviceData = false;
  bool rawReads = false;
  uint16_t handle = 0;
  bool fileOpen = false;
  int64_t fileOffset = 0;  // sectors written to the single file
  DumpWriteCallback write;
  std::vector<DumpFailedRange> failed;
};

struct DumpOptions {
  TextArg title = 0;                 // of the folder question
  const char16_t* folder = nullptr;  // null: the user chooses
  bool singleFile = false;
  bool noDeviceData = false;
  bool rawReads = false;
  bool twoSets = false;
  DumpWriteCallback write;
};

// The folder question of a dump; the UI installs it. Fills folder (with
// or without a trailing separator); false when cancelled.
using DumpFolderHook = bool (*)(TextArg title, char16_t* folder, int capacity);
void SetDumpFolderHook(DumpFolderHook hook);

// Prepares the context (zeroed by the caller); true when the dump may start.
bool DumpDialog(RangeDumpContext& context, DeviceObject& source, const DumpOptions& options);
// Positions and length in bytes of the source; ranges in increasing order
// without overlap.
bool DumpLbaRange(RangeDumpContext& context, int64_t readPosition, int64_t dumpPosition, int64_t length);
bool DumpLbaRangeWhole(RangeDumpContext& context, int64_t position, int64_t length);
// Extends both sets to the end of the source.
bool DumpDeviceWhole(RangeDumpContext& context);
// Writes the definition files, closes the data file and frees both sets.
// Each definition is written whole or not at all; after a failure the
// context's filePath names the one that failed.
bool RaidMemberListFiles(RangeDumpContext& context, const char* section);

}  // namespace zova
