// The disk editor's structure views over arbitrary sector bytes: every item
// of the boot-sector, MBR, GPT header and entry, FAT directory and FAT
// table layouts is read, judged and stored back, the way the views draw and
// edit a block they were given.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "base/endian.h"
#include "editor/boot_fields.h"
#include "editor/gpt_layout.h"
#include "editor/gpt_values.h"
#include "fs/fat/editor/fat_dir_entry.h"
#include "fs/fat/editor/fat_table.h"

namespace {

using namespace zova;

// Four passes ask the layout functions for their rows and fields, then read and judge each value.
// The boot pass takes the block as const and runs first, so it sees the input unchanged; the GPT
// pass may then store into that block. The two FAT passes write as well, so each gets a fresh
// copy, cut to this many bytes.
constexpr size_t kViewBytes = 4096;

void GptLayouts(std::vector<uint8_t>& block) {
  const uint32_t length = uint32_t(block.size());
  for (GptLayoutKind kind : {GptLayoutKind::kHeader, GptLayoutKind::kEntries, GptLayoutKind::kMbrWide,
                             GptLayoutKind::kMbrNarrow}) {
    // The facts are taken anew for each kind, so they follow what an earlier kind stored in the
    // first four bytes. A block shorter than four bytes gives 0.
    const GptBlockFacts facts{kind, length >= 4 ? LoadLe32(block.data()) : 0, 512};
    const int32_t rows = GptRowCount(kind, length);
    for (int32_t r = 0; r < rows; ++r) {
      const int32_t fields = GptFieldCount(kind, r, block.data(), length);
      for (int32_t f = 0; f < fields; ++f) {
        EditorField field;
        if (!GptViewGetField(kind, r, f, field)) continue;
        uint8_t value[kEditorValueMax] = {};
        // A computed value comes first; the block's own bytes are read only where there is none.
        if (!GptComputedValue(facts, block.data(), length, r, field, value))
          EditorFieldReadValue(block.data(), int32_t(length), field, value);
        GptValueMark(facts, block.data(), length, r, field);
        bool handled = false;
        GptChsStore(block.data(), length, field, LoadLe16(value), &handled);
      }
    }
  }
}

void BootLayouts(const std::vector<uint8_t>& block) {
  for (int32_t mode = kBootModeFat; mode <= kBootModeNtfsCopy; ++mode)
    for (int32_t r = 0; r < BootRowCount(mode); ++r)
      for (int32_t f = 0; f < BootFieldCount(mode, r); ++f) {
        EditorField field;
        if (!BootSectorViewGetField(mode, r, f, field)) continue;
        uint8_t value[kEditorValueMax] = {};
        // A field that cannot be read from a block of this length is not judged.
        if (EditorFieldReadValue(block.data(), int32_t(block.size()), field, value))
          BootValueValid(mode, r, f, LoadLe64(value), 512);
      }
  // The furthest byte read here is 0x43, which the size check covers.
  if (block.size() >= 0x48) BootRecordBytes(LoadLe32(block.data() + 0x40), LoadLe16(block.data() + 0x0B), block[0x0D]);
}

void FatDirectory(std::vector<uint8_t>& block) {
  for (size_t at = 0; at + kFatEntryBytes <= block.size(); at += kFatEntryBytes) {
    uint8_t* entry = block.data() + at;
    uint8_t record[kFatDirRecordBytes];
    // Decoded once, before any edit, so the values set below are the entry's first ones even after
    // earlier fields have changed it. The field count, by contrast, is asked again from the edited
    // entry on each turn.
    FatDirDecode(entry, record);
    FatEntryOpenable(entry);
    for (int32_t f = 0; f < FatDirFieldCount(entry); ++f) {
      EditorField field;
      if (!FatDirGetField(entry, f, field)) continue;
      FatDirValueMark(entry, field);
      uint8_t value[kEditorValueMax] = {};
      // A field without a size leaves the value all zero.
      if (field.size > 0) std::memcpy(value, record + field.offset, size_t(field.size));
      FatDirViewSetValue(entry, field, value);
    }
    FatDirStepSequence(entry, nullptr);
  }
}

void FatTables(std::vector<uint8_t>& block) {
  const int64_t length = int64_t(block.size());
  // The same bytes stand in for blocks 0, 1 and 2 of a table, because 12-bit entries can cross
  // block ends. In 4096-byte blocks entry 2730 starts at byte 4095 and ends in block 1; the
  // alignment repeats after three blocks, at byte 12288.
  for (FatWidth w : {FatWidth::k12, FatWidth::k16, FatWidth::k32})
    for (int64_t b = 0; b < 3; ++b) {
      const int64_t n = FatEntriesInBlock(w, length, b);
      for (int64_t i = 0; i < n; ++i) {
        uint32_t v = 0;
        if (!FatEntryRead(w, block.data(), length, i, b, length, v)) continue;
        // i counts within the block; adding the block's first entry gives the number in the whole
        // table.
        FatValueMark(w, v, FatFirstEntryOfBlock(w, b, length) + i, false);
        FatEntryWrite(w, block.data(), length, i, b, length, v);
      }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0x10000) return 0;
  std::vector<uint8_t> block(data, data + size);
  BootLayouts(block);
  GptLayouts(block);
  // The directory and FAT views read every entry of their block alike: a
  // cluster's worth of entries holds every path, the rest only repeats them.
  const size_t viewBytes = std::min(size, kViewBytes);
  std::vector<uint8_t> directory(data, data + viewBytes);
  FatDirectory(directory);
  std::vector<uint8_t> table(data, data + viewBytes);
  FatTables(table);
  return 0;
}
