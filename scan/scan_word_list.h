#pragma once
// Shared pieces of the scan-log sections: the two line readers every section
// reader walks the log with, the word-list line
//   key"count;v0,v1,...,"
// that carries arrays of 32-bit words, and the "blkv[r]=" lines that carry
// the volume-start alternatives of a scan table's groups:
//   blkv[first record]="count;0xSTART:cluster:reference:checks:total:primary:referenced,...,"
// A line that reaches 80 characters ends with a backslash and the list goes
// on in the next one.
#include <cstdint>
#include <string>

#include "base/format.h"
#include "base/text_reader.h"
#include "scan/scan_log_codec.h"
#include "scan/scan_table.h"

namespace zova {

// True when the current line begins with text, or when reading the log
// again from its start finds such a line (then in line).
bool ScanLogReadValue(TextReader* reader, const char* text, char* line);
// The next line of the current section; false at its end.
bool ScanLogNextLine(TextReader* reader, char* line);

// Values as "0x%X," (hex) or "%u,". False at the first line not written.
bool ScanLogWriteWordList(const ScanLogOut& out, const char* key, int32_t count, const uint32_t* values, bool hex);
bool ScanLogWriteWordList(uint16_t handle, const char* key, int32_t count, const uint32_t* values, bool hex);
// False when line does not start with key. Otherwise true: up to n words
// are read (continuation lines through reader), words the list does not
// have become 0; malformed content leaves the rest as it is.
bool ScanLogReadWordList(TextReader* reader, const char* key, char* line, int32_t n, uint32_t* words);

// One "blkv[r]=" line per group that has alternatives, in group order.
bool ScanLogWriteBlocks(const ScanLogOut& out, const ScanTable& table);
bool ScanLogWriteBlocks(uint16_t handle, const ScanTable& table);
// Nothing (true) for an empty list.
bool ScanLogWriteAlternatives(const ScanLogOut& out, const char* keyFormat, const ArgRecord& keyArgs,
                              const ScanAlternativeList& list);

// False when line is no "blkv[r]=" line with a count. Otherwise true; the
// group of record r gets the alternatives of the line (earlier ones are
// dropped). r must lie below itemLimit (the records the section holds); the
// table's items grow to r + 1 when they are fewer. A line that is refused,
// or a growth that failed, is told in problem ("line N: ...") and changes
// nothing; a malformed entry ends the list with what was read.
bool ScanLogReadBlocks(TextReader* reader, char* line, ScanTable& table, int32_t& itemCount, int32_t itemLimit,
                       std::string* problem);
// Reads up to count entries from text on; true when all were read.
bool ScanLogReadAlternatives(TextReader* reader, int32_t count, ScanAlternativeList& list, const char* text,
                             char* line, int32_t* largestPrimary, int32_t* largestTotal);

}  // namespace zova
