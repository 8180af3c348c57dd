/*
 * Maintains the UTF-16 and OEM forms of the destination path side by side while names and
 * separators are added and removed. A directory name goes to the end of both rel strings without a
 * backslash, so RecoverPathPushSeparator has to follow before the next name; a file name is kept
 * apart in name. Whether the parts fit shows in pathValid. dirLongNames holds a long name per path
 * component and is cut together with the path. The $Bad functions rebuild the same relative path
 * under another root.
 */
#include "recovery/recovery_paths.h"

#include <algorithm>
#include <vector>

#include "base/codepage_convert.h"
#include "base/dos_find.h"
#include "base/unicode_compose.h"
#include "recovery/lrename_bat.h"
#include "recovery/recovery_asker.h"
#include "recovery/recovery_dos.h"
#include "recovery/recovery_log.h"
#include "recovery/recovery_messages.h"
#include "recovery/recovery_name_filter.h"
#include "recovery/recovery_names.h"
#include "recovery/recovery_run.h"

namespace zova {
namespace {

constexpr char kBadFolder[] = "$Bad";
constexpr size_t kBadPathMax = 8192;

// The sum may reach the limit: behind 4000 units a name of 96 fits and one of 97 does not.
template <class Str>
bool Fits(const Str& rel, const Str& name) {
  return !name.empty() && rel.size() + name.size() <= kRelativePathMax;
}

template <class Str>
void CutToParent(Str& rel) {
  // The backslash found stays, so "a\b\c" becomes "a\b\"; a path already ending in one is
  // unchanged and has to lose it first to climb a level.
  const size_t slash = rel.rfind('\\');
  rel.resize(slash == Str::npos ? 0 : slash + 1);
}

template <class Str>
std::vector<Str> Components(const Str& rel) {
  std::vector<Str> parts;
  size_t start = 0;
  for (size_t slash; (slash = rel.find('\\', start)) != Str::npos; start = slash + 1)
    parts.push_back(rel.substr(start, slash - start));
  // A trailing backslash adds no empty part: "a\b\" and "a\b" both give two, and Join needs
  // trailing to tell them apart.
  if (start < rel.size()) parts.push_back(rel.substr(start));
  return parts;
}

template <class Str>
Str Join(const std::vector<Str>& parts, bool trailing) {
  Str out;
  for (size_t i = 0; i < parts.size(); ++i) {
    out += parts[i];
    if (i + 1 < parts.size() || trailing) out += '\\';
  }
  return out;
}

std::string Oem(const std::u16string& wide) {
  std::string narrow = RecoverNameToOem(wide);
  RecoverFilterName(narrow);
  return narrow;
}

bool MakeDirAccepting(const RecoveryRun& run, const std::string& path) {
  // A folder that already exists counts as made, so repeated calls for the same path succeed.
  return DosIsDirectory(path.c_str()) || RecoverDosMakeDir(run, path);
}

}  // namespace

std::u16string RecoverWrittenName(const std::string& oem) {
  std::u16string out(oem.size() + 1, u'\0');
  out.resize(size_t(OemToWideStr(oem.c_str(), out.data(), int(out.size()) - 1)));
  return out;
}

void RecoverAppendName(RecoveryRun& run, const char16_t* name, bool isDirectory) {
  // Names kept decomposed (HFS+) are written as they are seen: composed.
  std::u16string original = UnicodeCompose(name ? name : run.entry.name);
  if (original.size() > size_t(RecoverMaxNameLength())) original.resize(size_t(RecoverMaxNameLength()));
  std::u16string wide = original;
  bool changed = RecoverFilterName(wide);
  std::string narrow = RecoverNameToOem(wide);
  changed |= RecoverFilterName(narrow);
  if (run.substituteNames) narrow = ShortNameNext(wide.c_str(), isDirectory);
  const auto fits = [&] { return Fits(run.wide.rel, wide) && Fits(run.narrow.rel, narrow); };
  // Second try, with names from SubstituteInvalidNameChars; a file without short names gets none
  // and fails below.
  if (!fits() && (run.substituteNames || isDirectory)) {
    SubstituteInvalidNameChars(wide, &narrow, true, isDirectory, false);
    if (run.substituteNames) narrow = ShortNameNext(wide.c_str(), isDirectory);
    changed = true;
  }
  if (!fits()) {
    // Only a directory's failure is logged here; for a file pathValid is the sole sign.
    if (isDirectory) RecoveryLogWriteAction(run, false, LogKind::kPathTooLong, nullptr, 0, 0, 0, 1);
    run.pathValid = false;
    return;
  }
  // The report names what was written; substituted names are the batch
  // file's to give back. Without substitution a character the code page
  // lacks is written as "_", and the paths of the report must say so.
  if (!run.substituteNames) {
    std::u16string written = RecoverWrittenName(narrow);
    changed |= written != wide;
    wide = std::move(written);
  }
  if (changed)
    RecoveryLogWriteAction(run, !isDirectory, EventKind(isDirectory ? 1 : 5), wide.c_str(), 0, 0, 0,
                           kLogStatusAutoRename);
  // The rename batch file gives back the disk's name; an item without one
  // (the NTFS root) keeps the name made for it.
  const std::u16string& longName = original.empty() ? wide : original;
  if (isDirectory) {
    run.wide.rel += wide;
    run.narrow.rel += narrow;
    run.dirLongNames.push_back(longName);
    // An earlier file's name would otherwise still stand behind the longer path.
    run.wide.name.clear();
    run.narrow.name.clear();
  } else {
    run.wide.name = wide;
    run.narrow.name = narrow;
    LrenameBatAddEntry(run, run.narrow.rel + narrow, run.entry.attributes, longName);
  }
  run.pathValid = true;
}

void RecoverPathPushSeparator(RecoveryRun& run) {
  const bool wideFits = run.wide.rel.size() < kRelativePathMax;
  const bool narrowFits = run.narrow.rel.size() < kRelativePathMax;
  if (wideFits) run.wide.rel += u'\\';
  if (narrowFits) run.narrow.rel += '\\';
  run.pathValid = wideFits && narrowFits;
}

void RecoverPathPopChar(RecoveryRun& run) {
  if (!run.wide.rel.empty()) run.wide.rel.pop_back();
  if (!run.narrow.rel.empty()) run.narrow.rel.pop_back();
}

void RecoverPathToParent(RecoveryRun& run) {
  CutToParent(run.wide.rel);
  CutToParent(run.narrow.rel);
  // One name is kept per backslash left: after "a\b\" two remain.
  run.dirLongNames.resize(size_t(std::count(run.wide.rel.begin(), run.wide.rel.end(), u'\\')));
}

bool RecoverPathReplaceComponent(RecoveryRun& run, size_t component, const std::u16string& wide,
                                 const std::string& narrow) {
  // Both new paths are built and measured aside, so a false return leaves the run as it was.
  std::u16string newWide = wide;
  RecoverFilterName(newWide);
  std::string newNarrow = narrow.empty() ? Oem(newWide) : narrow;
  RecoverFilterName(newNarrow);
  // Without substitution the path names the folder as it is made: a
  // character the code page lacks is made as "_".
  if (narrow.empty()) newWide = RecoverWrittenName(newNarrow);
  std::vector<std::u16string> wideParts = Components(run.wide.rel);
  std::vector<std::string> narrowParts = Components(run.narrow.rel);
  if (newWide.empty() || newNarrow.empty() || component >= wideParts.size() || component >= narrowParts.size())
    return false;
  wideParts[component] = newWide;
  narrowParts[component] = newNarrow;
  std::u16string relWide = Join(wideParts, !run.wide.rel.empty() && run.wide.rel.back() == u'\\');
  std::string relNarrow = Join(narrowParts, !run.narrow.rel.empty() && run.narrow.rel.back() == '\\');
  if (relWide.size() > kRelativePathMax || relNarrow.size() > kRelativePathMax) return false;
  run.wide.rel = std::move(relWide);
  run.narrow.rel = std::move(relNarrow);
  // The long name is stored as given, before the filter.
  if (component < run.dirLongNames.size()) run.dirLongNames[component] = wide;
  return true;
}

// Only the UTF-16 path grows. When the name does not fit, the length returned is still the current
// one, so RecoverPathRestore with it changes nothing. The name must not be null.
size_t RecoverPathPushName(RecoveryRun& run, const char16_t* name) {
  const size_t old = run.wide.rel.size();
  const std::u16string text(name);
  if (old + text.size() + 1 <= kRelativePathMax) run.wide.rel += text + u'\\';
  return old;
}

// The minimum keeps a longer length from padding the path with null characters.
void RecoverPathRestore(RecoveryRun& run, size_t length) { run.wide.rel.resize(std::min(length, run.wide.rel.size())); }

bool RecoverEnsureBadFolder(RecoveryRun& run, bool force) {
  // With no root there is nothing to make; badFolderReady stays as it is, and RecoverBadOutputPath
  // refuses on the empty root.
  if (run.narrow.root.empty()) return true;
  // force passes over the flag, not over the check for an existing folder: a $Bad deleted
  // meanwhile is made again.
  if (run.badFolderReady && !force) return true;
  const std::string path = run.narrow.root + kBadFolder;
  if (!MakeDirAccepting(run, path)) {
    const std::u16string shown = run.wide.root + u"$Bad\\";
    RecoveryMessage(kMsgCouldNotCreate, shown.c_str(), RecoveryButtons::kOk);
    return false;
  }
  run.badFolderReady = true;
  return true;
}

bool RecoverBadOutputPath(RecoveryRun& run, bool create, std::string& narrow, std::u16string* wide) {
  if (!run.badFolderReady || run.narrow.root.empty()) return false;
  std::string path = run.narrow.root + kBadFolder + '\\';
  // Tested before the loop, so an overlong path leaves no directories behind.
  if (path.size() + run.narrow.rel.size() + run.narrow.name.size() > kBadPathMax) return false;
  // Parents come first: for "a\b\" it makes $Bad\a, then $Bad\a\b.
  for (const std::string& part : Components(run.narrow.rel)) {
    path += part;
    if (create && !MakeDirAccepting(run, path)) return false;
    path += '\\';
  }
  narrow = path + run.narrow.name;
  if (wide) *wide = run.wide.root + u"$Bad\\" + run.wide.rel + run.wide.name;
  return true;
}

}  // namespace zova
