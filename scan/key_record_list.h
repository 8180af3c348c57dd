#pragma once
// Sorted key-record lists (scan_table.h's KeyRec) in scan-log key lines, on
// top of the record codec: one list in one key line, or the lists of many
// items in one grouped key line. Each record is a codec record of three
// fields: key and value zero-extended, type index sign-extended. Behind the
// key the compact form has the marker "!"; at compatibility level 1 a list
// is the codec's decimal single line, and at level 2 the older dotted form
//   key"count;5.10.2,6,7;R,8.3"
// (key, ".value" and ".type" when they change, ";R"/";U" where bit 31 of
// the value changes; bit 30 is not kept).
//
// Type indexes of a loaded log go through the log map of the raw extension
// index: the entry number + 1 that the log's extension has now, 0 none.
#include <array>
#include <cstdint>
#include <functional>

#include "base/format.h"
#include "base/text_reader.h"
#include "scan/scan_log_codec.h"
#include "scan/scan_table.h"

namespace zova {

constexpr int32_t kScanLogTypeMapEntries = 1024;
// The most records one line may offer a list (found ones too): a short line
// of repeats must not make the reader spin or take all memory.
constexpr int32_t kScanLogMaxListRecords = 1 << 24;
using ScanLogTypeMap = std::array<int32_t, kScanLogTypeMapEntries>;

// Nothing is written (true) for no records.
bool ScanLogWriteRuns(const ScanLogOut& out, const char* key, const ArgRecord* keyArgs, const KeyRec* records,
                      int32_t count);
bool ScanLogWriteRuns(uint16_t handle, const char* key, const ArgRecord* keyArgs, const KeyRec* records,
                      int32_t count);
// Adds the records of the list in text (after "key=") to the sorted list,
// which may hold records already; twins counts the added records that have
// a twin. True when the whole list was read; what was added before a fault
// stays.
bool ScanLogReadRuns(TextReader* reader, const ScanLogTypeMap& typeMap, char* line, const char* text,
                     KeyRec*& list, int32_t& count, int32_t* twins);

// Item i's records; the array stays the caller's. False: no more items.
using ScanLogItemRunsGetter = std::function<bool(int32_t item, const KeyRec** records, int32_t* count)>;
// A new list for an item, which the callee takes over (also when it answers
// false, which stops reading).
using ScanLogItemRunsDone = std::function<bool(int32_t item, KeyRec* records, int32_t count, int32_t twins)>;

// One grouped line under key; at level 2 one dotted line per item with
// records, under itemKey formatted with the item index.
bool ScanLogWriteItemRuns(const ScanLogOut& out, const char* key, const char* itemKey, int32_t itemCount,
                          const ScanLogItemRunsGetter& getter);
bool ScanLogWriteItemRuns(uint16_t handle, const char* key, const char* itemKey, int32_t itemCount,
                          const ScanLogItemRunsGetter& getter);
// Reads a grouped line; true unless its header did not match.
bool ScanLogReadField(TextReader* reader, const ScanLogTypeMap& typeMap, char* line, const char* text,
                      const ScanLogItemRunsDone& done, int32_t itemCount);

}  // namespace zova
