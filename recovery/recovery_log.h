#pragma once
// The recovery report's lines: one row per item (times, size, glyphs,
// path), what happened to it, its final status with the byte count and the
// digests, and the ranges that could not be read; plain text in aligned
// columns or a tab-separated CSV file with a header. Every text that comes
// from a disk (paths and names) is written with its control characters
// replaced, so that no name can end a row or forge one.
#include <cstdint>
#include <string>

#include "base/format.h"
#include "base/msgtext.h"
#include "recovery/recovery_run.h"

namespace zova {

// The engine's log action kinds.
enum class LogKind : int32_t {
  kNone = 0,
  kEventFirst = 1,  // 1..10: the events of the output prompts
  kEventLast = 10,
  kDeviceError = 12,
  kOpenError = 13,
  kPathTooLong = 14,
  kRunAborted = 15,
  kFileStart = 16,
  kDirectoryStart = 17,
  kFileFinished = 18,
  kPartFinished = 19,
  kMenuSkip = 20,
  kDirectoryAborted = 21,
  kRunCompleted = 22,
  kCleanChunk = 23,
  kOtherError = 24,
  kDirectoryContext = 25,
};
constexpr LogKind EventKind(int32_t event) { return LogKind(event); }

// The statuses of the event kinds (the answers of the prompts).
constexpr int32_t kLogStatusSplit = 1;
constexpr int32_t kLogStatusDestination = 2;
constexpr int32_t kLogStatusRename = 3;
constexpr int32_t kLogStatusAutoRename = 4;
constexpr int32_t kLogStatusMerge = 5;
constexpr int32_t kLogStatusSkip = 6;
// The statuses of read errors (the RecoveryAction codes).
constexpr int32_t kLogStatusReadSkip = 1;
constexpr int32_t kLogStatusIgnore = 2;

// A cell's own text: 0 none, a message id, a UTF-8 text, or the current
// relative path.
constexpr TextArg kLogTextRelPath = ~TextArg(0);

struct LogCell {
  int32_t column = 0;
  TextArg text = 0;
  const char* format = nullptr;
  const ArgRecord* args = nullptr;
  const char16_t* name = nullptr;
  int32_t nameLimit = 0;  // 0: up to the line's limit
};

void RecoveryLogWriteLine(RecoveryRun& run, bool newLine, bool endLine, const LogCell* cells, int32_t count);
bool RecoveryLogTimesAndSize(RecoveryRun& run, bool withName);
// fileEvent: an event of a file or stream, else of a directory.
void RecoveryLogWriteAction(RecoveryRun& run, bool fileEvent, LogKind kind, const char16_t* name, int64_t clean,
                            int64_t got, int64_t position, int32_t status);
void RecoveryLogFlushErrorPositions(RecoveryRun& run);
void RecoveryCsvWriteHeader(RecoveryRun& run);
void RecoveryLogTextLine(RecoveryRun& run, TextArg text, const char16_t* name);
// A row of its own for records of the volume that could not be read, with
// the reason, whatever the log's choices.
void RecoveryLogUnreadItem(RecoveryRun& run, const UnreadItem& item);
// Whether something the run was to recover could not be listed, opened or
// read: its end row then says the run was incomplete.
bool RecoveryRunLostItems(const RecoveryRun& run);
// The action menu with nothing but the defaults; whether the run is aborted.
bool RecoveryLogWriteFailed(RecoveryRun& run);

// One line as it stands, in the log's encoding; false when the file did
// not take it whole (nothing is asked).
bool RecoveryLogWriteText(const RecoveryLogState& log, const std::u16string& line);

// The control characters of a disk's text replaced by "_" (in CSV mode
// also TAB, CR and '"'), so that it stays within its cell.
void RecoveryLogEscape(char16_t* text, int32_t length, bool csv);

}  // namespace zova
