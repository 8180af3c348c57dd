#pragma once
// The lookup tables derived from the selected code pages. They are built once
// per change of code page so that conversions never search: each one is a
// single lookup. A table that could not be allocated is null, and the
// conversions then take their table-less paths.
#include <cstdint>

namespace zova {

constexpr int kUnitCount = 0x10000;

// Rebuilds every derived table for CurrentCodepage and sets NbspByte.
void CodepageTablesRebuild();

// UTF-16 unit -> byte of the current code page (0 = none); 64K or null.
const uint8_t* CodepageWideToByteTable();
// UTF-16 unit -> ASCII transliteration (0 = none); 64K or null.
const uint8_t* CodepageTranslitTable();
// UTF-16 unit -> its upper case; 64K or null.
const char16_t* CodepageWideUpcaseTable();
// Byte of the current code page -> UTF-16 (DC00h + byte where it has no
// character); null until built for the row that is current now.
const char16_t* CodepageByteToWideTable();
// Byte of the current code page -> its upper case; always 256 bytes.
const uint8_t* CodepageByteUpcaseTable();
// Bytes of the row -> bytes of the current code page (entries 0-7Fh for bytes
// 80h-FFh of the row) and back (entries 80h-FFh, by the current byte); built
// when first asked for; null when there is nothing to map or no memory.
const uint8_t* CodepageRecodeTable(int row);

}  // namespace zova
