#pragma once
// The run-mapping record every reader embeds, and the two read routines on
// top of it: ExtentReadRun moves one contiguous stretch of the volume's
// region, ExtentRead a byte range of a file, run by run, zero-filling holes.
#include <cstdint>
#include <functional>

#include "volume/extent_list.h"
#include "volume/fs_status.h"
#include "volume/transfer.h"

namespace zova {

struct DeviceObject;

// What a reader's run callbacks know a file by (an ExtentList, an
// attribute's run table ...); only the reader's own callbacks read it.
using RunMapHandle = void*;

// The callbacks a reader starts with: a one-unit file that is one hole.
int64_t RunMapDefaultSize(RunMapHandle handle);
int32_t RunMapDefaultLookup(RunMapHandle handle, int64_t unit, ExtentRun& run);
bool RunMapDefaultRun(RunMapHandle handle, int32_t index, ExtentRun& run);

struct RunSource {
  DeviceObject* device = nullptr;
  int64_t regionStart = 0;  // byte position of the volume on the device, added to every run
  int64_t regionSize = 0;   // bytes of the volume; 0 unlimited
  uint32_t unitSize = 0;    // bytes per unit (the reader's block size)
  bool writeAllowed = false;  // direct writes may go through this source
  bool lenient = false;       // holes, gaps, unallocated runs and reads past the end give zeros, no error
  // Device unit to byte position relative to the region; empty: unit × unitSize.
  std::function<int64_t(int64_t unit)> unitToPosition;
  // The file's size in units.
  std::function<int64_t(RunMapHandle)> size = RunMapDefaultSize;
  // The run at a file unit, as ExtentListFind answers.
  std::function<int32_t(RunMapHandle, int64_t unit, ExtentRun& run)> lookup = RunMapDefaultLookup;
  // A run by index, as ExtentListGetRun answers.
  std::function<bool(RunMapHandle, int32_t index, ExtentRun& run)> run = RunMapDefaultRun;
};

// Back to the three default callbacks.
void RunSourceSetDefaults(RunSource& source);
// Callbacks that read the handle as an ExtentList* in the source's units,
// the file ending where the list ends.
void RunSourceUseExtentLists(RunSource& source);

// The byte position of a device unit relative to the region.
int64_t RunSourceUnitPosition(const RunSource& source, int64_t unit);

// Transfers cursor.count bytes at byte pos of the source's region.
FsStatus ExtentReadRun(const RunSource& source, TransferCursor& cursor, int64_t pos);
// The file's size in bytes (saturated).
int64_t ExtentSourceByteSize(const RunSource& source, RunMapHandle handle);
// Transfers cursor.count bytes of the file from file byte pos; count says on
// return how many were served, zero-filled ones included.
FsStatus ExtentRead(const RunSource& source, RunMapHandle handle, TransferCursor& cursor, int64_t pos);

}  // namespace zova
