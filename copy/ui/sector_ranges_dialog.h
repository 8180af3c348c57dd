#pragma once
// The "Sector Ranges" dialog that edits the list of byte ranges other
// commands keep to, and the size entry with a unit (ChooseSizeUnit).
#include <cstdint>

#include "base/command_ids.h"
#include "base/msgtext.h"
#include "copy/sector_ranges.h"

namespace zova {

class View;

// Edits a copy of the set; on OK the set's entries become the copy's (its
// unit stays). True on OK.
bool EditSectorRangesDialog(View* owner, SectorRangeSet& set);

// Appends the ranges of a range file in the set's unit (the file's
// "logsec=" lines change it for the lines after them). False when the file
// does not open; the set is then unchanged.
bool SectorRangesLoadFile(const char16_t* path, SectorRangeSet& set);

// One size with its unit, in bytes. mode 1 prefers device blocks, -1 binary
// or decimal multiples; a block size of 0 means 512. extraValue: a check box
// with extraText, or null. True on OK with value (and the box) written.
bool ChooseSizeUnit(View* owner, TextArg title, TextArg prompt, int32_t* extraValue, int64_t& value, int32_t mode,
                    uint32_t blockSize, TextArg extraText);

}  // namespace zova
