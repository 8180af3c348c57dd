#pragma once
// Loading and saving RAID definitions for the user: the "[RAID]" section of
// a definition file, an ini file or a log, with the file dialogs and the
// messages of failures.
#include <cstdint>

#include "device/descriptor.h"
#include "device/raid_set.h"

namespace zova {

class View;

// Reads the section from an open file; the reader stops at the next
// section, whose name sets the set's loader flags. The handle is closed
// when asked.
bool LoadRaidFromLog(View* owner, const char16_t* path, uint16_t handle, const char* section, bool closeAfter,
                     bool writable, RaidSet& set);
bool LoadRaidFromFile(View* owner, const char16_t* path, const char* section, bool writable, RaidSet& set);
// The file dialog, then LoadRaidFromFile of its "[RAID]" section.
bool LoadRaidDefinition(View* owner, bool writable, RaidSet& set);
// The save dialog and the file; the path is remembered for the run.
bool SaveRaidDefinition(View* owner, RaidSet& set);

}  // namespace zova
