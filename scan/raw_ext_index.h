#pragma once
// Extension texts as small entry numbers. The raw signature search registers
// the extensions of its file types; the file-system scanners store an entry
// number with each file they collect (a KeyRec's type index) and ask which
// raw type a file of a given extension or at a given position belongs to.
// The index is saved as the "extarr=" line of a scan log, and the log map
// translates the entry numbers of a loaded log.
//
// An entry's key is the first four characters of its extension, lower case,
// packed little-endian into one word; the characters after the fourth are
// its rest, kept in a string pool. Entries with one key form a chain in
// increasing entry order; a link that points backwards or to another key is
// cut by whoever meets it. Texts compare case-insensitively for ASCII
// letters only.
#include <array>
#include <cstdint>

#include "scan/scan_table.h"

namespace zova {

class DeviceScanState;
struct RawFileType;
struct TextReader;

constexpr int32_t kRawExtEntries = 1024;
constexpr int32_t kRawExtPoolBytes = 8192;
constexpr int32_t kRawExtKeyChars = 4;

struct RawExtIndex {
  int32_t poolUsed = 0;  // 0: empty; the first rest goes to offset 1
  std::array<char, kRawExtPoolBytes> pool = {};
  int32_t longestRest = 0;
  int32_t shortestExtension = 0;  // 0: none yet
  int32_t count = 0;
  std::array<uint32_t, kRawExtEntries> keys = {};
  std::array<uint16_t, kRawExtEntries> restOffsets = {};  // 0: no rest
  std::array<int32_t, kRawExtEntries> rawTypes = {};      // 0 or less: none
  std::array<int32_t, kRawExtEntries> next = {};          // 0: end of chain
  std::array<uint8_t, kRawExtEntries> values = {};
  std::array<uint8_t, kRawExtEntries> sizesKnown = {};
  std::array<uint8_t, kRawExtEntries> noLengthKnown = {};
  std::array<int32_t, kRawExtEntries> logMap = {};  // entry + 1 of log position i; 0 none
};

// The entry, or -1 for an empty text or a full index. length 0 or less: up
// to the terminator.
int32_t RawExtRegister(DeviceScanState& state, int32_t rawType, const char* text, uint8_t value, int32_t length);
int32_t RawExtRegisterKey(DeviceScanState& state, int32_t rawType, uint32_t key, uint8_t value, int32_t restLength,
                          const char* rest);
// The entry of the chain whose rest equals the given one, or -1; head: the
// first entry with the key, -1 none. rest is UTF-16 when wide.
int32_t RawExtFind(DeviceScanState& state, uint32_t key, const void* rest, int32_t& head, bool wide,
                   int32_t restLength);
int32_t RawExtLookup(DeviceScanState& state, const void* extension, int32_t length, bool wide);
// The entry of the text behind a file name's last dot, or -1.
int32_t RawExtOfName(DeviceScanState& state, const void* name, int32_t length, bool wide);
// Adds the record, fitted to its entry's raw type, to the sorted list; its
// index, or -1 when the entry has no raw type (or the list cannot grow).
int32_t RawExtFileAdd(DeviceScanState& state, KeyRec*& array, int32_t& count, KeyRec record);
// The same with the type index taken from the name (stored in the record
// even when -1).
int32_t RawExtFileAddByName(DeviceScanState& state, KeyRec*& array, int32_t& count, bool wide, int32_t nameLength,
                            const void* name, KeyRec& record);
// The raw type of the entry's chain that found a file at the position, -1.
int32_t RawFoundTypeAt(const DeviceScanState& state, int32_t entry, int64_t position);
// The extension text of a user-visible raw type that found a file at the
// position, or null.
const char* RawFoundExtAt(const DeviceScanState& state, int32_t& length, int64_t position);
const char* RawTypeExtText(const RawFileType& type, int32_t& length);
// The label of a type in type lists; a null buffer answers 1 when there is
// one.
int32_t RawTypeExtLabel(const RawFileType& type, char16_t* buffer, int32_t capacity);

// The "extarr=" line; nothing is written for an empty index.
bool ScanLogWriteExtIndex(const DeviceScanState& state, uint16_t handle);
// True once the line began with the key and a count; continuation lines
// come from the reader (none: the list ends with the line).
bool ScanLogReadExtIndex(DeviceScanState& state, const char* line, TextReader* reader);

}  // namespace zova
