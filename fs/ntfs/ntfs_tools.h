#pragma once
// The NTFS write tools as commands on a reader: Copy file into a directory,
// Create directory, Repair directory and Delete, each talking to the user
// through the tools' questions (ntfs_tool_hooks.h). The volume that offers
// them resolves the panel's directory and items to records and refreshes
// its view afterwards; everything before and between is here.
//
// A tool runs inside NtfsToolRun: the device must have no pending changes
// and allow writing (the device layer's own questions and messages) and the
// volume must pass the tools' checks. Everything the command writes goes
// into one held change set of the device: nothing reaches the disk until
// the user applies the device's changes (which tests and verifies them),
// and the run can be undone or discarded as a whole.
#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "fs/ntfs/ntfs_reader.h"

namespace zova {

// What a command did: whether it changed the volume (the view is refreshed
// then, also after a later failure), and the record it created (-1 none).
struct NtfsToolResult {
  bool ran = false;
  bool changed = false;
  int64_t newRecord = -1;
};

using NtfsToolCommand = std::function<NtfsToolResult(NtfsReader&)>;

// Runs one command after the checks; a refused run is not ran.
NtfsToolResult NtfsToolRun(NtfsReader& reader, const NtfsToolCommand& command);

// Copy file (4801) into directory parent; targetPath is the directory's
// path as shown.
NtfsToolResult NtfsCopyFileInCommand(NtfsReader& reader, uint32_t parent, const std::u16string& targetPath);
// Create directory (4802) in parent.
NtfsToolResult NtfsCreateDirectoryCommand(NtfsReader& reader, uint32_t parent, const std::u16string& targetPath);
// Repair directory (4803) dir, shown by its path.
NtfsToolResult NtfsRepairDirectoryCommand(NtfsReader& reader, uint32_t dir, const std::u16string& path);

// One item to delete as the volume resolved it: its record and sequence
// number, the directory it was listed in (-1: unknown) and the name it was
// listed under.
struct NtfsDeleteItem {
  uint32_t record = 0;
  uint16_t sequence = 0;
  int64_t parent = -1;
  std::u16string name;
};
// Delete (4805): every item is checked first; one refused item deletes
// none. A file with other names keeps them: only the name listed goes.
NtfsToolResult NtfsDeleteCommand(NtfsReader& reader, std::span<const NtfsDeleteItem> items);

}  // namespace zova
