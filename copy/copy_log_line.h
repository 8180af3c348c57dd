#pragma once
// The lines of a copy log: a unit line ("logsec=512"), start and stop lines
// with the DOS clock, and range lines "C 1 > >          2048 :        40960"
// (status letter, pass, run and range direction marks, start and length in
// units). The reader also takes "... 2048 -40960", whose second number is
// the exclusive end, and anything after the last number.
#include <cstdint>
#include <string_view>

#include "base/datetime.h"

namespace zova {

// The status letters as the log holds them.
enum class CopyLogStatus : char {
  kCopied = 'C',
  kReadError = 'E',
  kSkipped = 'S',
  kReached = 'L',  // the range a run reached (sorted exports)
};

constexpr char kMarkForward = '>';
constexpr char kMarkReverse = '<';

// A range line holds at most 127 characters and its CR LF.
constexpr int kCopyLogLineBytes = 130;
// The longest line the reader looks at; the rest of a longer one is dropped.
constexpr uint32_t kCopyLogReadLineBytes = 4095;
// The units a "logsec=" line may give: one byte up to the largest sector.
constexpr uint32_t kCopyLogMaxUnit = 65536;

struct CopyLogRangeLine {
  char status = 0;
  int32_t pass = 0;
  bool runReverse = false;
  bool reverse = false;
  int64_t start = 0;  // bytes
  int64_t end = 0;    // bytes, exclusive; may lie at or below start
};

// The range line with its CR LF; the length. start and end are in units.
int CopyLogWriteRange(char* buffer, CopyLogStatus status, int32_t pass, int64_t start, int64_t end, bool runReverse,
                      bool reverse);
// "WORD yyyy-mm-dd hh:mm:ss.hh" and CR LF; the length.
int CopyLogWriteMark(char* buffer, const char* word, const DateTimeRec& time);
// "logsec=N" and CR LF; the length.
int CopyLogWriteUnit(char* buffer, uint32_t unit);

// Either form; both numbers are multiplied by a unit above 1. False for any
// other line and for numbers that do not fit 64 bits after the multiplying.
bool CopyLogParseRange(uint32_t unit, std::string_view line, CopyLogRangeLine& out);
// A "logsec=" line with a unit of 1 to 65536.
bool CopyLogParseUnit(std::string_view line, uint32_t& unit);
bool CopyLogIsStartLine(std::string_view line);

}  // namespace zova
