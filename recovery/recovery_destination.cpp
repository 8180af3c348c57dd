/*
 * Chooses, checks and puts into force the folder that recovery writes to. RecoverSetDestination is
 * the centre: it checks the path against the source, switches the narrow and wide roots together,
 * has PrepareRoot settle the name style and make the directories, and puts the old roots back if
 * that fails. RecoverChangeDestination repeats its dialog until a path is accepted or the user
 * cancels. The narrow root serves the DOS calls and the wide one the dialogs, so both must name
 * the same folder.
 */
#include "recovery/recovery_destination.h"

#include "base/codepage_convert.h"
#include "base/dos_call.h"
#include "base/dos_find.h"
#include "base/dos_path.h"
#include "base/dos_system.h"
#include "base/paths.h"
#include "base/strings.h"
#include "recovery/lrename_bat.h"
#include "recovery/recovery_asker.h"
#include "recovery/recovery_dos.h"
#include "recovery/recovery_event_policy.h"
#include "recovery/recovery_messages.h"
#include "recovery/recovery_output.h"
#include "recovery/recovery_paths.h"
#include "recovery/recovery_run.h"
#include "recovery/recovery_same_disk.h"
#include "recovery/recovery_volume.h"

namespace zova {
namespace {

constexpr uint8_t kLongNameCallBits = kLfnUseLong | kLfnRetryClassic;
// Equal to RecoveryAction::kMoveToBad, the code a remembered read-error policy holds.
constexpr int32_t kReadErrorMoveToBad = 4;
// The index of the substitution line in PrepareRoot's choices; the two must stay in step.
constexpr int32_t kChoiceSubstitute = 0;

std::u16string Wide(const std::string& oem) {
  std::u16string out(oem.size() + 1, u'\0');
  out.resize(size_t(OemToWideStr(oem.c_str(), out.data(), int(out.size()) - 1)));
  return out;
}

std::string Narrow(const std::u16string& wide) {
  // Room for two bytes per unit, for double-byte code pages; the resize then trims to what was
  // written.
  std::string out(wide.size() * 2 + 1, '\0');
  out.resize(size_t(WideToOem(wide.c_str(), out.data(), int(out.size()) - 1)));
  return out;
}

bool EndsWithSeparator(const std::u16string& path) {
  // A colon counts too, so "D:" gets no backslash added, which would turn the drive's current
  // directory into its root.
  const char16_t last = path.empty() ? 0 : path.back();
  return last == u':' || last == u'\\' || last == u'/';
}

// Changes the global DosLfnEnabled as well as the run, so it affects DOS calls outside this run
// too.
void UseLongNames(RecoveryRun& run, bool on) {
  run.longNameStyle = on;
  run.longNameCaps = on ? DosLfnFlags : uint8_t(DosLfnFlags & ~kLongNameCallBits);
  DosLfnEnabled = on;
}

// Decides long names or substitution for the new root and makes it; with
// substitution the rename batch file is opened there.
bool PrepareRoot(RecoveryRun& run, bool keepRelative) {
  const std::string path = run.narrow.root + run.narrow.rel;
  const size_t upTo = run.narrow.root.size() + run.narrow.created;
  // With root "D:\out\" (7) and 5 units of the relative path made, "docs\", upTo is 12.
  // keepRelative starts at 7, so that "docs" is made again under the new root; otherwise both ends
  // are 12.
  const size_t from = keepRelative ? run.narrow.root.size() : upTo;
  for (;;) {
    if (run.substituteNames) {
      UseLongNames(run, false);
      if (!RecoverMakeDestinationRoot(run, path, from, upTo)) return false;
      // A kept relative path means a new root or setting, so the batch file is opened even if one
      // is open already.
      if ((keepRelative || run.lrename.handle == kNoRecoveryFile) && !LrenameBatOpen(run, run.narrow.root))
        return false;
      return true;
    }
    VolumeInfo info;
    if (DosVolumeInfoOfPath(run.narrow.root.c_str(), &info)) {
      UseLongNames(run, true);
    } else {
      const uint16_t choices[] = {kMsgSubstituteRecommended, kMsgNoSubstitution};
      int32_t chosen = kChoiceSubstitute;
      if (!RecoveryOptionsBox(kMsgLongNamesUnsupported, choices, 2, chosen)) return false;
      if (chosen == kChoiceSubstitute) {
        run.substituteNames = true;
        // Back to the top, where the substitution branch now makes the root and opens the batch
        // file.
        continue;
      }
      UseLongNames(run, false);
    }
    return RecoverMakeDestinationRoot(run, path, from, upTo);
  }
}

// The walk back: the deepest prefix of path[0, end) that exists or can be
// made; its length, or npos. A drive's root needs nothing made.
size_t DeepestMade(const RecoveryRun& run, const std::string& path, size_t end) {
  for (;;) {
    if (end == 0 || path[end - 1] == ':' || path[end - 1] == '\\') return end;
    const std::string prefix = path.substr(0, end);
    if (DosIsDirectory(prefix.c_str())) return end;
    uint32_t attributes = 0;
    // A file of that name blocks the path; walking further back could not help.
    if (DosIsFile(prefix.c_str(), &attributes)) return std::string::npos;
    // Directories below the root go through the run's own call, those up to it through the plain
    // one.
    const bool made = end > run.narrow.root.size() ? RecoverDosMakeDir(run, prefix) : DosMakeDir(prefix.c_str());
    if (made) return end;
    const size_t slash = path.rfind('\\', end - 1);
    if (slash == std::string::npos) return std::string::npos;
    end = slash;
  }
}

bool MakePath(const RecoveryRun& run, const std::string& path, size_t from, size_t upTo) {
  const auto strip = [&](size_t n) {
    // Drops a trailing backslash, but not that of "D:\", as "D:" alone would mean another
    // directory.
    if (n >= 2 && path[n - 1] == '\\' && path[n - 2] != ':' && path[n - 2] != '\\') --n;
    return n;
  };
  from = strip(from);
  upTo = strip(upTo);
  size_t done = DeepestMade(run, path, from);
  if (done == std::string::npos) return false;
  while (done < upTo) {
    size_t next = path.find('\\', done + 1);
    if (next == std::string::npos || next > upTo) next = upTo;
    const std::string prefix = path.substr(0, next);
    const bool made = next > run.narrow.root.size() ? RecoverDosMakeDir(run, prefix) : DosMakeDir(prefix.c_str());
    if (!made) return false;
    done = next;
  }
  return true;
}

}  // namespace

RememberedDestination& RecoveryDestinationInForce() {
  static RememberedDestination destination;
  return destination;
}

bool RecoverDefaultDestination(std::u16string& path) {
  char current[kDosCurrentDirBytes + 1] = {};
  path.clear();
  if (!DosGetCurrentDir(0, current)) return false;
  path = Wide(current);
  if (path.size() < 2) path.clear();
  return !path.empty();
}

bool RecoverChooseDestination(RecoveryRun&, std::u16string& path) {
  const bool filled = path.empty();
  if (filled && RecoverDefaultDestination(path) && !EndsWithSeparator(path)) path += u'\\';
  std::u16string edited = path;
  // Gives the dialog a writable buffer up to the limit with its NUL; c_str() below cuts the result
  // at the first NUL.
  edited.resize(kDestinationUnitsMax + 1);
  if (RecoveryChooseDirectory(edited.data(), int32_t(edited.size()))) {
    path = edited.c_str();
    return true;
  }
  // A cancelled dialog hands back an empty path, not the proposal filled in above.
  if (filled) path.clear();
  return false;
}

std::string RecoverOemPath(const std::u16string& path) { return Narrow(path); }

// The order matters: a destination on the source's disk is refused before the remembered answer or
// the skip option can let it through. After that, only a path that differs from the last accepted
// one is asked about.
bool RecoverCheckDestination(RecoveryRun& run, const std::u16string& destination) {
  if (run.volume && RecoverDestinationOnSource(run.volume->Device(), Narrow(destination))) {
    RecoveryMessage(kMsgDifferentDiskWhy, destination.c_str(), RecoveryButtons::kOk);
    return false;
  }
  char16_t* checked = run.volume ? run.volume->CheckedDestination() : nullptr;
  const auto remember = [&] {
    if (checked) WStrLCopy(checked, destination.c_str(), kCheckedDestinationUnits - 1);
  };
  if (checked && destination == checked) return true;
  if (run.options && run.options->skipDestinationCheck) {
    remember();
    // The option holds for one destination; the next different one is asked about again.
    run.options->skipDestinationCheck = 0;
    return true;
  }
  if (RecoveryQuestion(kMsgDifferentDisk, destination.c_str(), kMsgDifferentDiskWhy) != kRecoveryAnswerYes)
    return false;
  remember();
  return true;
}

bool RecoverSetDestination(RecoveryRun& run, const std::u16string& given, bool keepRelative,
                           RecoveryOutputFile* file) {
  if (run.listMode || given == kNullDestination) {
    // A file begun at a real destination is not left behind half written.
    if (file && file->open) RecoverDiscardOutput(run, *file);
    run.narrow.root.clear();
    run.wide.root.clear();
    run.narrow.created = run.wide.created = 0;
    return true;
  }
  if (given.empty() || given.size() > kDestinationUnitsMax) return false;
  std::u16string destination = given;
  if (!EndsWithSeparator(destination)) destination += u'\\';
  if (!RecoverCheckDestination(run, destination)) return false;
  std::string oldNarrow = run.narrow.root;
  std::u16string oldWide = run.wide.root;
  const bool oldBadReady = run.badFolderReady;
  run.narrow.root = Narrow(destination);
  run.wide.root = destination;
  // The new root has no bad-files folder yet, so the flag must not carry over from the old one.
  run.badFolderReady = false;
  const bool badWanted =
      (run.eventPolicy && (*run.eventPolicy)[kPolicyReadError] == kReadErrorMoveToBad) || run.inBad;
  // The folder is made at once only when the relative path is kept and files are, or will be,
  // moved there.
  if (!PrepareRoot(run, keepRelative) || (keepRelative && badWanted && !RecoverEnsureBadFolder(run, true))) {
    run.narrow.root = oldNarrow;
    run.wide.root = oldWide;
    run.badFolderReady = oldBadReady;
    return false;
  }
  if (file && file->open) {
    // The file lies at the old destination.
    std::swap(run.narrow.root, oldNarrow);
    // RecoverDiscardOutput works with the roots in the run, so the old pair is put back for the
    // call and the new pair restored after it.
    std::swap(run.wide.root, oldWide);
    RecoverDiscardOutput(run, *file);
    std::swap(run.narrow.root, oldNarrow);
    std::swap(run.wide.root, oldWide);
  }
  return true;
}

bool RecoverChangeDestination(RecoveryRun& run, bool& changed, RecoveryOutputFile* file) {
  run.changeDestRequested = false;
  changed = false;
  const bool setting = run.substituteNames;
  std::u16string path = run.wide.root.empty() ? std::u16string(kNullDestination) : run.wide.root;
  bool substitute = setting;
  for (;;) {
    std::u16string edited = path;
    edited.resize(size_t(kContinueToUnits) + 1);
    if (!RecoveryContinueToDialog(edited.data(), int32_t(edited.size()), substitute)) {
      // An earlier round may have stored the box's new setting before its path was refused, so
      // cancelling restores the one from entry.
      run.substituteNames = setting;
      return false;
    }
    path = edited.c_str();
    // The null destination stays bare, since RecoverSetDestination recognises it by exact
    // comparison.
    if (path != kNullDestination && !EndsWithSeparator(path)) path += u'\\';
    changed = path != run.wide.root || substitute != setting;
    run.substituteNames = substitute;
    RememberedDestination& remembered = RecoveryDestinationInForce();
    remembered.path = path;
    remembered.chosen = true;
    // changed doubles as keepRelative: a new folder or setting has the relative directories made
    // again, while the same choice confirmed keeps an open batch file.
    if (RecoverSetDestination(run, path, changed, file)) return true;
  }
}

bool RecoverMakeDestinationRoot(RecoveryRun& run, const std::string& path, size_t from, size_t upTo) {
  if (MakePath(run, path, from, upTo)) return true;
  RecoveryMessage(kMsgCouldNotCreate, Wide(path.substr(0, upTo)).c_str(), RecoveryButtons::kOk);
  return false;
}

}  // namespace zova
