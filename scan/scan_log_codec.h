#pragma once
// The record-list codec of the scan logs: a list of records of up to 17
// signed 64-bit fields written into one key line and read back.
//
// Compact form (the default): key, marker, '"' count ';', the records, '"'.
// The first record is plain ("800:100:1"); each later one is written against
// the record before: per field a delta or absolute token, runs of a constant
// delta left out, multiples of 512 and 4096 in those units, and repeated
// stretches of record text replaced by back references ("*N", "@@D", "@D?L",
// "?L"). A line that reaches 80 characters ends with a backslash and the list
// goes on in the next line. Grouped lists ('"' ';' records ';' total '"')
// carry the group index as field 0.
// The compatibility forms ("devscan_logcompat=" not 0): all records plain in
// one line, separated by ","; or one line per record under an item key.
#include <cstdint>
#include <functional>

#include "base/format.h"
#include "base/text_reader.h"

namespace zova {

constexpr int kScanLogMaxFields = 17;
// The most records a grouped list yields when read (a plain list yields at
// most its count), whatever its repeat counts say: a grouped line has no
// count ahead of its records, and a few characters must not make the reader
// run for ever.
constexpr int32_t kScanLogMaxRecords = 1 << 24;

// 0 compact; 1 the compatibility forms; 2 also the oldest key-record lists.
// From the settings unless a save overrides it (ScanLogCompatOverride).
int ScanLogCompatLevel();
// While alive, the level is the given one (a save in a compatible mode).
class ScanLogCompatOverride {
 public:
  explicit ScanLogCompatOverride(int level);
  ~ScanLogCompatOverride();
  ScanLogCompatOverride(const ScanLogCompatOverride&) = delete;
  ScanLogCompatOverride& operator=(const ScanLogCompatOverride&) = delete;

 private:
  int previous_;
};

// Where written bytes go; false when they could not all be written.
using ScanLogOut = std::function<bool(const char* bytes, uint32_t length)>;
// Writes to an open DOS file.
ScanLogOut ScanLogOutToHandle(uint16_t handle);

// Fills one record. Plain lists: index = record number, sub = 0, values[0..n-1].
// Grouped lists: sub = -1 asks for the item count of group index (into
// values[0]); sub = j asks for item j's fields at values[1..k]. False ends
// the list there.
using ScanLogRecordSource = std::function<bool(int64_t* values, int32_t index, int32_t sub)>;
// Receives one record. Plain: values[0..n-1] and the record number. Grouped:
// values[1..k] and the group index; at the end of the list once more with
// null and -1. False stops the parse.
using ScanLogRecordSink = std::function<bool(const int64_t* values, int32_t index)>;

// k fields per record (per item, grouped: the record gets the group index
// in front). itemKey: with "%" and 2+ characters, the key of the
// line-per-record form (used when key is null or the level is not 0);
// otherwise a marker written after the key in the compact form. False when
// k + grouped > 17, for a grouped list in the line-per-record form, or when
// a write failed (what was written stays).
bool ScanLogWriteRecords(const ScanLogOut& out, const char* key, const char* itemKey,
                         const ScanLogRecordSource& source, int32_t k, bool grouped, int32_t count,
                         const ArgRecord* keyArgs);
bool ScanLogWriteRecords(uint16_t handle, const char* key, const char* itemKey, const ScanLogRecordSource& source,
                         int32_t k, bool grouped, int32_t count, const ArgRecord* keyArgs);

// Parses the list in text (the value after "key=", inside line, the
// reader's line buffer; continuation lines are read into line; reader may be
// null when the list has none). groupCount 0: a plain list. delimiter: when
// text starts with its first character, that is skipped and numbers are
// hexadecimal; when it is missing, the list is the compatibility form and
// numbers are decimal. The records handed to the sink, or -1 when the header
// does not match or n exceeds 17.
int32_t ScanLogParseRecords(TextReader* reader, char* line, const char* text, const ScanLogRecordSink& sink,
                            int32_t k, int32_t groupCount, const char* delimiter);

// A number in decimal (with an optional "-") or with a "0x" prefix in
// hexadecimal, of at most 64 bits, at p; p moves behind it. False (p
// unchanged) when there is none or it does not fit.
bool ScanLogScanNumber(const char*& p, int64_t* out);

// The count of a plain list's header, or -1.
int32_t ScanLogReadNumber(const char* text, const char* delimiter);

}  // namespace zova
