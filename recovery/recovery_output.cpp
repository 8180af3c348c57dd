/*
 * Creates, finishes and discards the output files of a recovery and settles what happens when a
 * create or write fails. RecoverOutputStep drives it: it calls RecoverCreateOutput until a file is
 * open or an answer ends the attempt, and each answer changes the name, the destination or the
 * part number before the next try. RecoveryRun holds the current names, the part number and
 * whether the file lies in the bad folder; RecoveryOutputFile holds the handle, the finished parts
 * and the count of questions. Paths are built from the run's current names, so a file must be
 * finished or discarded before those change.
 */
#include "recovery/recovery_output.h"

#include "base/dos_call.h"
#include "base/dos_file.h"
#include "base/dos_file_time.h"
#include "base/message_ids.h"
#include "base/msgtext.h"
#include "recovery/lrename_bat.h"
#include "recovery/recovery_destination.h"
#include "recovery/recovery_dos.h"
#include "recovery/recovery_event_policy.h"
#include "recovery/recovery_log.h"
#include "recovery/recovery_messages.h"
#include "recovery/recovery_names.h"
#include "recovery/recovery_paths.h"
#include "recovery/recovery_run.h"
#include "recovery/recovery_volume.h"

namespace zova {
namespace {

constexpr uint16_t kKeptAttributes = 0x27;  // read-only, hidden, system, archive
constexpr uint16_t kArchive = 0x20;
constexpr uint16_t kHiddenSystem = 0x06;
constexpr uint32_t kStatusExists = kDosErrFileExists;
// Short names skipped past a run taken by an earlier recovery.
constexpr int32_t kShortNameFileSkip = 201;

// Without a destination no file is written, but the functions below still report an open output
// with the handle kNoRecoveryFile, so the copy goes on as usual.
bool HasDestination(const RecoveryRun& run) { return !run.listMode && !run.narrow.root.empty(); }

// Where the open output file lies.
std::string OutputPath(RecoveryRun& run) {
  std::string path = run.narrow.Full();
  if (run.inBad) RecoverBadOutputPath(run, false, path, nullptr);
  return path;
}

// Files from a volume without DOS attributes get the archive bit. With substituted names hidden
// and system are dropped, so 0x27 becomes 0x21.
uint16_t FileAttributes(const RecoveryRun& run, uint32_t attributes) {
  uint16_t a = uint16_t(attributes & kKeptAttributes);
  if (run.volume && !run.volume->HasDosAttributes()) a |= kArchive;
  if (run.substituteNames) a &= uint16_t(~kHiddenSystem);
  return a;
}

struct Prompt {
  PromptKind kind;
  uint16_t message;
  bool allowThreshold = false;
};

// The order of the tests decides: a write error comes before a full disk or part, and a taken name
// before any other create error.
Prompt ChoosePrompt(const RecoveryRun& run, bool open, bool writeError, bool partFull, uint32_t status,
                    int32_t renames, bool newPart) {
  if (writeError) return {PromptKind::kWriteFailed, kMsgCouldNotWrite};
  if (open || partFull) return {PromptKind::kDiskFull, kMsgCannotWriteMore};
  if (status == kStatusExists) {
    const bool first = run.partNumber == 0 && !newPart;
    // With a limit of 2, renames 0 and 1 still give kFileExists and the third collision gives
    // kFileExistsLimit. Later parts of a split output get the limit kind at once.
    const bool renamesLeft = (*run.eventPolicy)[kPolicyFileRenameLimit] > renames;
    return {first && renamesLeft ? PromptKind::kFileExists : PromptKind::kFileExistsLimit, kMsgFileExists, first};
  }
  return {renames > 0 ? PromptKind::kFileCannotCreateAgain : PromptKind::kFileCannotCreate, kMsgCouldNotCreateFile};
}

// Why a write failed: the DOS error, or a disk that took nothing more.
std::u16string WriteCause(uint32_t error) {
  char16_t text[kRecoveryPathUnits + 1] = {};
  ArgRecord args;
  args.u16(uint16_t(error));
  TextFormatIdWide(text, error ? kMsgWriteError : kMsgCannotWriteMore, args, kRecoveryPathUnits);
  return text;
}

OutputQuestion QuestionOf(const RecoveryRun& run, const Prompt& prompt, const RecoveryOutputFile& file,
                          bool writeError, bool generated) {
  OutputQuestion q;
  q.message = prompt.message;
  q.kind = prompt.kind;
  // The file is named also while it is open: a write to it failed.
  q.place = run.wide.Directory() + (run.outputName.empty() ? std::u16string(u"?") : run.outputName);
  if (writeError) q.cause = WriteCause(file.writeError);
  q.allowThreshold = prompt.allowThreshold;
  q.generatedName = generated;
  // The caller counts the question after this call, so the first one is not marked as repeated.
  q.again = file.questions > 0;
  return q;
}

void LogEvent(RecoveryRun& run, PromptKind kind, RecoveryAnswer answer, const char16_t* name, int64_t count,
              int64_t position) {
  RecoveryLogWriteAction(run, true, EventKind(int32_t(kind)), name, count, count, position, int32_t(answer));
}

}  // namespace

bool RecoverCreateOutput(RecoveryRun& run, const std::u16string& name, uint32_t& status, RecoveryOutputFile& file) {
  status = kCreateOk;
  if (!HasDestination(run)) {
    file.open = true;
    file.handle = kNoRecoveryFile;
    return true;
  }
  RecoverAppendName(run, name.c_str(), false);
  if (!run.pathValid) {
    status = kCreatePathTooLong;
    return false;
  }
  std::string path = run.narrow.Full();
  if (run.inBad && !RecoverBadOutputPath(run, true, path, nullptr)) {
    // A failure that left no DOS error is reported as a path that is too long.
    status = DosLastError ? DosLastError : kCreatePathTooLong;
    // The pending batch entry belongs to a file that was not created, so it must not reach the
    // batch file.
    run.lrename.pending.clear();
    return false;
  }
  const int handle = RecoverDosCreateNew(run, path);
  if (handle < 0) {
    status = DosLastError;
    run.lrename.pending.clear();
    return false;
  }
  file.open = true;
  file.handle = uint16_t(handle);
  // The batch entry is written only once the file exists. If that fails the file is removed again,
  // since its long name could not be given back. Streams write no entry.
  if (!run.isStream && !RecoverLrenameFlush(run)) {
    RecoverDiscardOutput(run, file);
    status = kCreateBatchFailed;
    return false;
  }
  return true;
}

// May be called repeatedly: the handle is reset, so a second call closes nothing.
void RecoverCloseOutput(RecoveryOutputFile& file) {
  if (file.open && file.handle != kNoRecoveryFile) DosCloseHandle(file.handle);
  file.open = false;
  file.handle = kNoRecoveryFile;
}

void RecoverDiscardOutput(RecoveryRun& run, RecoveryOutputFile& file) {
  if (!file.open) return;
  if (HasDestination(run) && file.handle != kNoRecoveryFile) {
    // Cut to length 0 first, so that a failing delete leaves only an empty file. The handle is
    // closed before the delete.
    DosSeekHandle(file.handle, 0, kDosSeekStart);
    DosSetEndOfFile(file.handle);
    RecoverCloseOutput(file);
    RecoverDosDelete(run, OutputPath(run));
  }
  RecoverCloseOutput(file);
}

void RecoverDiscardParts(RecoveryRun& run, RecoveryOutputFile& file) {
  for (const std::string& part : file.parts) {
    RecoverDosDelete(run, part);
    // The report named the part when it was finished: it says it is gone.
    const std::u16string name = RecoverWrittenName(part.substr(part.find_last_of('\\') + 1));
    LogEvent(run, PromptKind::kDiskFull, RecoveryAnswer::kSkip, name.c_str(), 0, 0);
  }
  file.parts.clear();
}

// The order matters: the times need the open handle, the move needs the file closed, and the
// attributes and the recorded part path come last because OutputPath follows inBad, which the move
// sets. If the move fails, inBad stays false and the file is completed where it is. The log entry
// is written without a destination too.
void RecoverFinishOutput(RecoveryRun& run, RecoveryOutputFile& file, bool isPart, int64_t position) {
  if (file.open && HasDestination(run) && file.handle != kNoRecoveryFile) {
    const bool move = run.moveToBad && !run.inBad;
    const uint32_t creation = FileTimeToDosDateTime(uint64_t(run.entry.created));
    const uint32_t access = FileTimeToDosDateTime(uint64_t(run.entry.accessed));
    const uint32_t write = FileTimeToDosDateTime(uint64_t(run.entry.modified));
    DosSetFileTimes(file.handle, &creation, &access, &write);
    RecoverCloseOutput(file);
    if (move) RecoverMoveToBad(run);
    RecoverSetFileAttributes(run);
    if (isPart) file.parts.push_back(OutputPath(run));
  }
  RecoverCloseOutput(file);
  RecoveryLogWriteAction(run, true, isPart ? LogKind::kPartFinished : LogKind::kFileFinished, nullptr, 0, 0, position,
                         0);
}

void RecoverSetFileAttributes(RecoveryRun& run) {
  // DOS gives a newly written file the archive bit itself, so exactly that attribute needs no
  // call.
  if (run.entry.attributes == kArchive) return;
  RecoverDosSetAttributes(run, OutputPath(run), FileAttributes(run, run.entry.attributes));
}

void RecoverSetDirAttributes(RecoveryRun& run, uint32_t attributes) {
  // Unlike files, directories from a volume without DOS attributes are left as they are.
  if (!HasDestination(run) || (run.volume && !run.volume->HasDosAttributes())) return;
  std::string path = run.narrow.Directory();
  if (!path.empty() && path.back() == '\\') path.pop_back();
  uint16_t a = uint16_t(attributes & kKeptAttributes);
  if (run.substituteNames) a &= uint16_t(~kHiddenSystem);
  RecoverDosSetAttributes(run, path, a);
}

bool RecoverMoveToBad(RecoveryRun& run) {
  std::string bad;
  if (!RecoverBadOutputPath(run, true, bad, nullptr)) return false;
  if (!RecoverDosRename(run, run.narrow.Full(), bad)) return false;
  // Set only after the rename succeeded, because OutputPath looks in the bad folder from then on.
  run.inBad = true;
  return true;
}

// Each pass either tries to create the file, when create is set and none is open, or chooses a
// prompt and acts on its answer. The loop is left by a successful create; skip, an abort and
// continued writing return directly.
OutputStep RecoverOutputStep(RecoveryRun& run, RecoveryOutputFile& file, int64_t count, bool partFull,
                             bool writeError, int64_t position) {
  OutputStep step;
  int32_t renames = 0;
  uint32_t status = kCreateOk;
  RecoveryAnswer answer = RecoveryAnswer::kNone;
  PromptKind answered = PromptKind::kFileCannotCreate;
  bool generated = false;  // the last automatic rename generated a name
  bool create = !file.open;
  for (;;) {
    if (create && !file.open) {
      create = false;
      const bool named = run.partNumber == 0 || RecoverPartName(run, run.outputName, run.partNumber, run.partNamed);
      // Preset for a part number that cannot be written in three characters: no create is tried
      // and the prompt treats the name as taken.
      status = kStatusExists;
      if (named) {
        if (run.changeDestRequested) {
          bool changed = false;
          if (RecoverChangeDestination(run, changed, &file) && changed)
            LogEvent(run, PromptKind::kFileCannotCreate, RecoveryAnswer::kChangeDestination, nullptr, count, position);
        }
        if (RecoverCreateOutput(run, run.outputName, status, file)) break;
        if (run.aborted) return step;
        // Takes the failed name out of both paths before the question is asked.
        run.wide.name.clear();
        run.narrow.name.clear();
      }
    }
    // An answer that leaves this false, such as a cancelled dialog, leads to the question again
    // and not to another create.
    create = false;
    const Prompt prompt = ChoosePrompt(run, file.open, writeError, partFull, status, renames, step.newPart);
    answered = prompt.kind;
    // A full part needs no question; it is always split.
    if (partFull) {
      answer = RecoveryAnswer::kSplit;
    } else {
      answer = RecoverAskOutput(run, QuestionOf(run, prompt, file, writeError, generated));
      ++file.questions;
    }
    // Has to follow the question, which reads the write error and the name. The damaged file goes
    // whatever the answer, so a retry starts a new file.
    if (writeError) {
      RecoverDiscardOutput(run, file);
      writeError = false;
    }
    switch (answer) {
      case RecoveryAnswer::kRetry:
        // The file is still open only after a short write, and the rest of the chunk then goes
        // into it.
        if (file.open) {
          step.open = step.continueWriting = true;
          return step;
        }
        create = true;
        continue;
      case RecoveryAnswer::kSkip:
        if (!run.aborted && run.dirAbortLevel == 0)
          LogEvent(run, prompt.kind, RecoveryAnswer::kSkip, run.outputName.c_str(), count, position);
        RecoverDiscardOutput(run, file);
        return step;
      case RecoveryAnswer::kChangeDestination: {
        bool changed = false;
        if (!RecoverChangeDestination(run, changed, &file)) continue;
        RecoverCloseOutput(file);
        if (run.aborted) return step;
        if (changed) LogEvent(run, prompt.kind, answer, nullptr, count, position);
        // Collisions are counted afresh in the new destination.
        renames = 0;
        create = true;
        continue;
      }
      case RecoveryAnswer::kSplit:
        // One call starts at most one new part; a second split answer only brings the question
        // back.
        if (step.newPart) continue;
        partFull = false;
        // The full part is finished under its own name before the number moves on. With partFull
        // cleared, a failing create of the next part is asked about and not split again.
        RecoverFinishOutput(run, file, true, position);
        ++run.partNumber;
        step.newPart = true;
        create = true;
        continue;
      case RecoveryAnswer::kAutoRename:
        create = true;
        if (file.open) continue;
        if (run.substituteNames && status != kCreatePathTooLong) {
          // Leaps over a block of short names, for example from 12 to 213; outputName itself
          // stays.
          if (status == kStatusExists) ShortNameCounter() += kShortNameFileSkip;
        } else if (!generated && status == kStatusExists) {
          RecoverNumberName(run.outputName, nullptr, renames > 0);
        } else {
          generated = SubstituteInvalidNameChars(run.outputName, nullptr, false, false, renames > 0).generated;
        }
        ++renames;
        continue;
      case RecoveryAnswer::kRename: {
        // A copy is edited, so cancelling leaves outputName unchanged.
        std::u16string proposed = run.outputName;
        if (status == kStatusExists) RecoverNumberName(proposed, nullptr, renames > 0);
        if (!RecoverRenameDialog(kMsgRenameFile, run.entry.name, proposed, size_t(RecoverMaxNameLength()))) continue;
        if (status == kStatusExists) ++renames;
        run.outputName = proposed;
        create = true;
        continue;
      }
      default:
        create = true;
        continue;
    }
  }
  // Logs the answer that led to the open file. A first try that succeeds leaves kNone and logs
  // nothing; a changed destination and a finished part were logged in the loop.
  if (answer == RecoveryAnswer::kRename || answer == RecoveryAnswer::kAutoRename || answer == RecoveryAnswer::kRetry) {
    // Named as written; substituted names are the batch file's to give back.
    const std::u16string written = run.substituteNames ? run.outputName : RecoverWrittenName(run.narrow.name);
    LogEvent(run, answered, answer, written.c_str(), count, position);
  }
  // The first file opened names the host, and later parts do not replace it.
  if (file.open && !run.isStream && run.hostName.empty()) run.hostName = run.outputName;
  step.open = file.open;
  return step;
}

}  // namespace zova
