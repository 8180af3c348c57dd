/*
 * Makes the directories of the run's relative path on the destination, one component after
 * another, and settles with the user what to do when one cannot be made. A pass of
 * MakeDirComponents stops at the first component that fails; RecoverMakeDirectories asks about it,
 * applies the answer to the run (its paths, created marks or destination) and starts the next
 * pass. The narrow path goes to DOS, the wide one is shown to the user, and their components must
 * keep matching by index. The created marks carry the progress from pass to pass.
 */
#include <algorithm>
#include <vector>

#include "base/dos_call.h"
#include "base/dos_find.h"
#include "base/message_ids.h"
#include "base/msgtext.h"
#include "recovery/recovery_destination.h"
#include "recovery/recovery_dos.h"
#include "recovery/recovery_event_policy.h"
#include "recovery/recovery_log.h"
#include "recovery/recovery_messages.h"
#include "recovery/recovery_names.h"
#include "recovery/recovery_output.h"
#include "recovery/recovery_paths.h"
#include "recovery/recovery_run.h"

namespace zova {
namespace {

// Short names skipped past a run of directories taken by an earlier
// recovery.
constexpr int32_t kShortNameDirSkip = 200;

// Where each component of a relative path ends (before its backslash).
template <class Str>
std::vector<size_t> ComponentEnds(const Str& rel) {
  std::vector<size_t> ends;
  for (size_t i = 0; i < rel.size(); ++i)
    if (rel[i] == '\\') ends.push_back(i);
  if (!rel.empty() && rel.back() != '\\') ends.push_back(rel.size());
  return ends;
}

template <class Str>
Str ComponentAt(const Str& rel, const std::vector<size_t>& ends, size_t k) {
  const size_t start = k == 0 ? 0 : ends[k - 1] + 1;
  return rel.substr(start, ends[k] - start);
}

// Outcome of one pass. Unless ok is set, component is the index of the one that failed; error has
// a meaning only when neither exists flag is set, as no create was tried otherwise.
struct Made {
  bool ok = false;
  bool existsAsFile = false;
  bool existsAsDirectory = false;
  size_t component = 0;
  uint32_t error = 0;  // the DOS error of a failed create
};

// Creates the components beyond the created mark (from the root with
// retry); the created marks advance over every component that exists.
Made MakeDirComponents(RecoveryRun& run, bool retry) {
  const std::vector<size_t> narrowEnds = ComponentEnds(run.narrow.rel);
  const std::vector<size_t> wideEnds = ComponentEnds(run.wide.rel);
  const size_t count = std::min(narrowEnds.size(), wideEnds.size());
  for (size_t k = 0; k < count; ++k) {
    const std::string path = run.narrow.root + run.narrow.rel.substr(0, narrowEnds[k]);
    const bool known = narrowEnds[k] <= run.narrow.created;
    if (known && !retry) continue;
    const bool directory = DosIsDirectory(path.c_str());
    // On a retry a known directory that is still there passes, and one that has vanished is made
    // again. An unknown one that exists is reported, so that nothing is merged into it unasked.
    if (!(known && directory)) {
      uint32_t attributes = 0;
      if (directory) return Made{false, false, true, k};
      if (DosIsFile(path.c_str(), &attributes)) return Made{false, true, false, k};
      if (!RecoverDosMakeDir(run, path)) return Made{false, false, false, k, DosLastError};
    }
    // The larger value is kept, because a retry starts at the root and would otherwise pull the
    // marks back.
    run.narrow.created = std::max(run.narrow.created, narrowEnds[k] + 1);
    run.wide.created = std::max(run.wide.created, wideEnds[k] + 1);
  }
  return Made{true};
}

void LogDirectory(RecoveryRun& run, PromptKind kind, RecoveryAnswer answer) {
  RecoveryLogWriteAction(run, false, EventKind(int32_t(kind)), nullptr, 0, 0, 0, int32_t(answer));
}

// A renamed directory is named in the report as it was made.
void LogRenamed(RecoveryRun& run, PromptKind kind, RecoveryAnswer answer) {
  const std::u16string made = run.substituteNames ? run.wide.rel : RecoverWrittenName(run.narrow.rel);
  RecoveryLogWriteAction(run, false, EventKind(int32_t(kind)), made.c_str(), 0, 0, 0, int32_t(answer));
}

// Why a directory could not be made; nothing when it exists.
std::u16string MakeDirCause(const Made& m) {
  if (m.existsAsFile || m.existsAsDirectory) return {};
  char16_t text[kRecoveryPathUnits + 1] = {};
  ArgRecord args;
  args.u16(uint16_t(m.error));
  TextFormatIdWide(text, kMsgMkdirError, args, kRecoveryPathUnits);
  return text;
}

// After a rename, a name taken by a file still gets the first kind of question, while a failed
// create gets the "again" kind. Once the limit is reached, both get "again".
PromptKind DirectoryPromptKind(const Made& m, bool limitReached, int32_t renames) {
  if (m.existsAsDirectory) return limitReached ? PromptKind::kDirExistsLimit : PromptKind::kDirExists;
  if (limitReached) return PromptKind::kDirCannotCreateAgain;
  return renames == 0 || m.existsAsFile ? PromptKind::kDirCannotCreate : PromptKind::kDirCannotCreateAgain;
}

}  // namespace

bool RecoverMakeDirectories(RecoveryRun& run, bool& created) {
  created = false;
  int32_t renames = 0;
  bool retry = false;
  bool generated = false;
  RecoveryAnswer last = RecoveryAnswer::kNone;
  PromptKind lastKind = PromptKind::kDirCannotCreate;
  size_t contextLogged = SIZE_MAX;
  int32_t questions = 0;  // about the failing component
  for (;;) {
    const Made m = MakeDirComponents(run, retry);
    retry = false;
    if (m.ok) {
      created = true;
      if (last != RecoveryAnswer::kNone) LogRenamed(run, lastKind, last);
      return true;
    }
    const std::vector<size_t> wideEnds = ComponentEnds(run.wide.rel);
    const std::u16string component = ComponentAt(run.wide.rel, wideEnds, m.component);
    const bool exists = m.existsAsDirectory || m.existsAsFile;
    // With a limit of 2, the kinds for a reached limit are used once two renames were made in this
    // call; moving on to another component does not reset the count.
    const PromptKind kind = DirectoryPromptKind(m, (*run.eventPolicy)[kPolicyDirRenameLimit] <= renames, renames);
    OutputQuestion question;
    question.message = m.existsAsDirectory ? kMsgDirectoryExists : kMsgCouldNotCreateDirectory;
    question.kind = kind;
    // The path up to the failing component: the directory itself.
    question.place = run.wide.root + run.wide.rel.substr(0, wideEnds[m.component]);
    question.cause = MakeDirCause(m);
    question.allowThreshold = exists;
    question.generatedName = generated;
    question.again = questions++ > 0;
    const RecoveryAnswer answer = RecoverAskOutput(run, question);
    switch (answer) {
      case RecoveryAnswer::kRetry:
        LogDirectory(run, kind, answer);
        retry = true;
        continue;
      case RecoveryAnswer::kChangeDestination: {
        bool changed = false;
        if (!RecoverChangeDestination(run, changed, nullptr) || run.aborted) return false;
        if (changed) LogDirectory(run, kind, answer);
        continue;
      }
      case RecoveryAnswer::kMerge: {
        LogDirectory(run, kind, answer);
        const std::vector<size_t> narrowEnds = ComponentEnds(run.narrow.rel);
        run.narrow.created = std::max(run.narrow.created, narrowEnds[m.component] + 1);
        run.wide.created = std::max(run.wide.created, wideEnds[m.component] + 1);
        questions = 0;
        if (m.component + 1 < wideEnds.size()) continue;
        created = true;
        return true;
      }
      case RecoveryAnswer::kAutoRename:
      case RecoveryAnswer::kRename: {
        std::u16string newWide = component;
        std::string newNarrow;
        if (answer == RecoveryAnswer::kAutoRename && run.substituteNames) {
          // Numbers are handed out in sequence, so an earlier run leaves a whole block of taken
          // names: from counter 13 the next try uses 213, since 13 is probably taken as well.
          if (exists) ShortNameCounter() += kShortNameDirSkip;
        } else {
          if (!generated && exists) {
            RecoverNumberName(newWide, nullptr, renames > 0);
          } else {
            generated = SubstituteInvalidNameChars(newWide, nullptr, false, true, renames > 0).generated;
          }
          // The inner minimum keeps the unsigned subtraction from wrapping: when the other
          // components alone fill the path, room is 0.
          const size_t room = kRelativePathMax - std::min(kRelativePathMax, run.wide.rel.size() - component.size());
          if (answer == RecoveryAnswer::kRename &&
              !RecoverRenameDialog(kMsgRenameDirectory, component, newWide,
                                   std::min(room, size_t(RecoverMaxNameLength()))))
            return false;
        }
        if (run.substituteNames) newNarrow = ShortNameNext(newWide.c_str(), true);
        // Written before the component is replaced, and not repeated while the same component is
        // renamed again.
        if (contextLogged != m.component) {
          RecoveryLogWriteAction(run, false, LogKind::kDirectoryContext, nullptr, 0, 0, 0, 0);
          contextLogged = m.component;
        }
        ++renames;
        if (!RecoverPathReplaceComponent(run, m.component, newWide, newNarrow)) return false;
        // An automatic rename is logged as a rename too, and only after the directories exist,
        // when the final name is known.
        last = RecoveryAnswer::kRename;
        lastKind = kind;
        continue;
      }
      case RecoveryAnswer::kSkip:
        run.dirAbortLevel = int32_t(wideEnds[m.component] + 1);
        LogDirectory(run, kind, answer);
        return false;
      default:
        return false;
    }
  }
}

}  // namespace zova
