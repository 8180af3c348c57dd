#pragma once
// The values the partition-table view computes (CRCs, packed CHS parts,
// sizes) and the marks of values that break the rules of an MBR, a GPT
// header or a GPT entry.
#include <cstdint>

#include "editor/editor_field.h"
#include "editor/gpt_layout.h"

namespace zova {

// What a value of a block is judged by.
struct GptBlockFacts {
  GptLayoutKind layout = GptLayoutKind::kNone;
  uint32_t entriesCrc = 0;  // of the array the loaded header describes
  uint32_t sectorSize = 0;
};

// CRC-32 of the first bytes of a header, its CRC field taken as 0; 0 when
// the block is shorter.
uint32_t GptHeaderCrc(const uint8_t* data, uint32_t length, uint32_t bytes);

// A value the view computes instead of reading (kEditorValueMax bytes,
// little-endian); false: the base reads it.
bool GptComputedValue(const GptBlockFacts& facts, const uint8_t* data, uint32_t length, int32_t row,
                      const EditorField& field, uint8_t* value);
// 0, or the colour entry that marks the value: 8 invalid, 10 dimmed.
int32_t GptValueMark(const GptBlockFacts& facts, const uint8_t* data, uint32_t length, int32_t row,
                     const EditorField& field);

// Stores an edited CHS part into the slot's packed word; false when the
// value is out of range (cylinder 1024, sector 64, head 256 or more).
// handled: false for items that are no CHS part.
bool GptChsStore(uint8_t* data, uint32_t length, const EditorField& field, uint32_t value, bool* handled);

}  // namespace zova
