#pragma once
// The rows of the FAT directory view: a 32-byte entry decoded into the
// values its columns show (a short entry's name, size, cluster, attribute
// letters and three dates; a long-name entry's marker, sequence number,
// characters and checksum), the item tables that place them, the marks of
// values that break the FAT rules, and the stores of edited values.
#include <cstdint>

#include "editor/editor_field.h"
#include "fs/fat/fat_nav_request.h"

namespace zova {

constexpr int32_t kFatEntryBytes = 32;
constexpr int32_t kFatDirRecordBytes = 104;
constexpr uint8_t kFatAttrLongName = 0x0F;
constexpr uint8_t kFatDeleted = 0xE5;
constexpr int32_t kFatShortItems = 39;
constexpr int32_t kFatLongItems = 13;
// Fields of the attribute letters in both layouts.
constexpr int32_t kFatFirstLetterField = 4;
constexpr int32_t kFatLastLetterField = 11;

bool FatEntryIsLongName(const uint8_t* entry);
// Free, deleted short or deleted long-name entries are dimmed.
bool FatEntryDimmed(const uint8_t* entry);
bool FatEntryIsDirectory(const uint8_t* entry);
uint32_t FatEntryCluster(const uint8_t* entry);
// A live short entry of a directory or a file with data, not a label.
bool FatEntryOpenable(const uint8_t* entry);

// The entry decoded as the item offsets expect.
void FatDirDecode(const uint8_t* entry, uint8_t* record);
int32_t FatDirFieldCount(const uint8_t* entry);
bool FatDirGetField(const uint8_t* entry, int32_t field, EditorField& out);
// 8 when the item's value breaks a rule, else 0.
int32_t FatDirValueMark(const uint8_t* entry, const EditorField& field);
// Stores an edited value into the entry; false when it is refused.
bool FatDirViewSetValue(uint8_t* entry, const EditorField& field, const uint8_t* value);

// The keys of edit mode: an attribute letter toggles its bit; on field 0
// of a long-name entry the sequence byte steps through last, deleted and
// back (onDisk: the stored entry, may be null).
void FatDirToggleAttribute(uint8_t* entry, int32_t bit);
void FatDirStepSequence(uint8_t* entry, const uint8_t* onDisk);

}  // namespace zova
