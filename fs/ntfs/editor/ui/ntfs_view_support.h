#pragma once
// What the NTFS structure views share: the length of a multi-sector
// record at a block of the whole device, the update sequence applied to a
// loaded block, the colour of rows outside what the file system uses, and
// the links they hand to the record navigation.
#include <cstdint>

#include "base/command_ids.h"
#include "editor/ui/editor_view.h"
#include "fs/ntfs/ntfs_nav_request.h"
#include "volume/editor_link.h"

namespace zova {

// The size the update sequence of the record at block covers (read from
// the loaded block or the object), else the sector size, at least minimum.
int32_t NtfsRecordBlockLength(EditorView* view, ReadOptions flags, int64_t block, uint32_t signature,
                              int32_t minimum);
// Stepping over whole records on the whole device: the block after the
// record at block (the next sector where none starts), and the start of
// the record the sector before block belongs to (else that sector).
int64_t NtfsNextRecordBlock(EditorView* view, int64_t block, uint32_t signature);
int64_t NtfsPreviousRecordBlock(EditorView* view, int64_t block, uint32_t signature);
// Applies the update sequence to both copies of a block; a block that read
// without error and is in use but fails it is marked damaged. True when the
// working copy's sequence applied.
bool NtfsBlockFixups(EditorBlock& block, uint32_t signature);
// Selection, then dimmed when the block read well but lies outside what
// the file system uses.
uint8_t NtfsRowAttr(EditorView* view, const EditorBlock& block, int32_t row, uint8_t attr);
// A request for the block on show, filled by the caller's fields.
NtfsNavRequest NtfsRequestForBlock(EditorView* view, NtfsNavMode mode);
bool NtfsViewFollow(EditorView* view, View* window, NtfsNavRequest& request);

}  // namespace zova
