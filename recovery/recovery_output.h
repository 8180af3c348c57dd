#pragma once
// The output files of the copy loop and their questions: a file is created
// only when its name is free; a file or directory that exists, cannot be
// created or cannot be written is asked about (or answered by a
// remembered choice) and renamed, skipped, split or written elsewhere;
// finished files get their DOS times and attributes and go under $Bad when
// the user chose so.
#include <cstdint>
#include <string>

#include "recovery/recovery_output_file.h"

namespace zova {

struct RecoveryRun;

// The situations of the prompts; kind k's remembered answer is policy
// word k + 3.
enum class PromptKind : int32_t {
  kDirCannotCreate = 1,
  kDirCannotCreateAgain = 2,
  kDirExists = 3,
  kDirExistsLimit = 4,
  kFileCannotCreate = 5,
  kFileCannotCreateAgain = 6,
  kFileExists = 7,
  kFileExistsLimit = 8,
  kWriteFailed = 9,
  kDiskFull = 10,
};

enum class RecoveryAnswer : int32_t {
  kNone = 0,
  kSplit = 1,
  kChangeDestination = 2,
  kRename = 3,
  kAutoRename = 4,
  kMerge = 5,
  kSkip = 6,
  kRetry = 7,
};

// Statuses of a create besides the DOS errors.
constexpr uint32_t kCreateOk = 0;
constexpr uint32_t kCreatePathTooLong = 0x8000;
constexpr uint32_t kCreateBatchFailed = 5;

// One question about an output file or a destination directory.
struct OutputQuestion {
  uint16_t message = 0;
  PromptKind kind = PromptKind::kFileCannotCreate;
  std::u16string place;  // the file or directory, as the destination names it
  std::u16string cause;  // shown below the choices; empty for none
  bool allowThreshold = false;
  bool generatedName = false;
  // Asked before about this output: what failed then is not proposed.
  bool again = false;
};
RecoveryAnswer RecoverAskOutput(RecoveryRun& run, const OutputQuestion& question);

struct OutputStep {
  bool open = false;             // the output file is open
  bool continueWriting = false;  // write the rest of the chunk into the same file
  bool newPart = false;          // a new part was started
};
// Creates the output (file closed), or handles a failed, short or part-full
// write of count bytes at position (file open).
OutputStep RecoverOutputStep(RecoveryRun& run, RecoveryOutputFile& file, int64_t count, bool partFull,
                             bool writeError, int64_t position);

bool RecoverCreateOutput(RecoveryRun& run, const std::u16string& name, uint32_t& status, RecoveryOutputFile& file);
void RecoverCloseOutput(RecoveryOutputFile& file);
// Truncated, closed and deleted.
void RecoverDiscardOutput(RecoveryRun& run, RecoveryOutputFile& file);
// The finished parts of an output that cannot be completed are deleted.
void RecoverDiscardParts(RecoveryRun& run, RecoveryOutputFile& file);
void RecoverFinishOutput(RecoveryRun& run, RecoveryOutputFile& file, bool isPart, int64_t position);
void RecoverSetFileAttributes(RecoveryRun& run);
// Only for directories this run created.
void RecoverSetDirAttributes(RecoveryRun& run, uint32_t attributes);
bool RecoverMoveToBad(RecoveryRun& run);
// OK copies the new name (at most capacity units) into name.
bool RecoverRenameDialog(uint16_t prompt, const std::u16string& oldName, std::u16string& name, size_t capacity);

// Makes the relative destination path exist; false when the item (or its
// directory) is to be skipped.
bool RecoverMakeDirectories(RecoveryRun& run, bool& created);

}  // namespace zova
