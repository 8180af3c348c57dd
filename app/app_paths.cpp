/*
 * Keeps three directories for the run, the program's, the data directory and the default one, and
 * turns names from settings, language texts and callers into full UTF-16 paths under them. Unless
 * a setter came first, each is filled on first use: the default directory starts as a copy of the
 * data directory, which itself falls back to the program's. All three sit in one static PathState,
 * so SetDataDir has to run before the first DefaultDirPath call if the default directory is to
 * follow it. A maximum leaves out the terminator, so a destination must hold maximum + 1 units.
 */
#include "app/app_paths.h"

#include <cstring>
#include <string>

#include "app/language.h"
#include "base/codepage_convert.h"
#include "base/paths.h"
#include "base/startup_env.h"
#include "base/strings.h"
#include "base/utf.h"

namespace zova {
namespace {

constexpr int kDirUnits = 260;
constexpr char16_t kBuiltinAgreement[] = u"eula.txt";
constexpr char16_t kBuiltinHelpFolder[] = u"man_en";

struct PathState {
  bool programCaptured = false;
  char16_t programPath[kDirUnits] = {};
  int programDirLength = 0;
  bool dataDirSet = false;
  char16_t dataDir[kDirUnits] = {};
  bool defaultDirSet = false;
  char16_t defaultDir[kDirUnits] = {};
};

PathState& State() {
  static PathState state;
  return state;
}

bool IsSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

// Counts up to and including the last separator or colon: "T:\data\zova.ini" gives 8, "C:x" gives
// 2 and a bare name gives 0.
int DirectoryLength(const char16_t* path) {
  int length = 0;
  for (int i = 0; path[i]; ++i) {
    if (IsSeparator(path[i]) || path[i] == u':') length = i + 1;
  }
  return length;
}

void CaptureProgramPath() {
  PathState& s = State();
  if (s.programCaptured) return;
  char bytes[kAppPathUnits + 1];
  ProgramPath(bytes, kAppPathUnits);
  OemToWideStr(bytes, s.programPath, kAppPathUnits);
  s.programDirLength = DirectoryLength(s.programPath);
  s.programCaptured = true;
}

// The length comes from the caller because source is often a longer path of which just the
// directory is wanted. A length above maximum is cut.
int CopyOut(char16_t* destination, const char16_t* source, int length, int maximum) {
  const int n = length < maximum ? length : maximum;
  std::memcpy(destination, source, size_t(n) * sizeof(char16_t));
  destination[n] = 0;
  return n;
}

// The value of at must not exceed maximum, because the terminator is written there even when
// nothing is added. Text that does not fit is dropped, and the new length is returned.
int Append(char16_t* destination, int at, const char16_t* source, int maximum) {
  while (*source && at < maximum) destination[at++] = *source++;
  destination[at] = 0;
  return at;
}

// A text shorter than the prefix stops at its own terminator, which matches no prefix unit. Case
// counts.
bool StartsWith(const char16_t* text, const char16_t* prefix) {
  while (*prefix) {
    if (*text++ != *prefix++) return false;
  }
  return true;
}

}  // namespace

int ProgramDirPath(char16_t* destination, int maximum) {
  CaptureProgramPath();
  return CopyOut(destination, State().programPath, State().programDirLength, maximum);
}

int ProgramPathText(char16_t* destination, bool whole, int maximum) {
  CaptureProgramPath();
  const PathState& s = State();
  return CopyOut(destination, s.programPath, whole ? WStrLenMax(s.programPath, kDirUnits) : s.programDirLength,
                 maximum);
}

void SetDataDir(const char16_t* filePath) {
  PathState& s = State();
  CopyOut(s.dataDir, filePath, DirectoryLength(filePath), kAppPathUnits);
  s.dataDirSet = true;
}

int DataDirPath(char16_t* destination, int maximum) {
  PathState& s = State();
  if (!s.dataDirSet) {
    ProgramDirPath(s.dataDir, kAppPathUnits);
    s.dataDirSet = true;
  }
  return CopyOut(destination, s.dataDir, WStrLenMax(s.dataDir, kDirUnits), maximum);
}

int ExpandPathVariables(const void* path, bool wide, const char16_t* base, int maximum, char16_t* destination) {
  char16_t converted[kDirUnits];
  const char16_t* p = static_cast<const char16_t*>(path);
  if (!wide) {
    Utf8ToWideN(static_cast<const char*>(path), converted, -1, kAppPathUnits);
    p = converted;
  }
  struct Variable {
    const char16_t* name;
    bool dataDir;
  };
  static constexpr Variable kVariables[] = {{u"%appres%", false}, {u"%appdata%", true}, {u"%appdir%", false}};
  char16_t result[2 * kDirUnits];
  int length = 0;
  const Variable* match = nullptr;
  for (const Variable& v : kVariables) {
    if (StartsWith(p, v.name)) {
      match = &v;
      break;
    }
  }
  if (match) {
    p += std::char_traits<char16_t>::length(match->name);
    // The directory already ends in its separator, so one that follows the variable is skipped.
    if (IsSeparator(*p)) ++p;
    length = match->dataDir ? DataDirPath(result, kAppPathUnits) : ProgramDirPath(result, kAppPathUnits);
  } else if (!(p[0] == u'.' || IsSeparator(p[0]) || (p[0] && p[1] == u':'))) {
    // Names that start with a dot or a separator, or have a colon as second unit, do not get here
    // and stay as they are. An empty name does, and gives the directory alone.
    length = base ? CopyOut(result, base, DirectoryLength(base), kAppPathUnits) : DataDirPath(result, kAppPathUnits);
  }
  length = Append(result, length, p, 2 * kDirUnits - 1);
  return CopyOut(destination, result, length, maximum);
}

int ExpandAppPath(TextArg path, char16_t* destination, int maximum) {
  // A value this small is a message id and not an address, so it must not be read as a path.
  if (path <= kMaxMessageId) {
    destination[0] = 0;
    return 0;
  }
  return ExpandPathVariables(reinterpret_cast<const char*>(path), false, nullptr, maximum, destination);
}

int LanguageFileName(bool builtin, uint32_t id, char16_t* destination, int maximum) {
  // Cleared first, so that the returns of 0 below leave an empty text.
  destination[0] = 0;
  if (builtin || CurrentLanguageId() == 0) {
    const char16_t* name = id == kLangAgreementFile ? kBuiltinAgreement : id == kLangHelpFolder ? kBuiltinHelpFolder
                                                                                              : nullptr;
    if (!name) return 0;
    const int length = ProgramDirPath(destination, maximum);
    return Append(destination, length, name, maximum);
  }
  const int current = CurrentLanguageId();
  const char16_t* text = LanguageHasText(current, id) ? LanguageText(current, id) : nullptr;
  if (!text || !text[0]) return 0;
  // With the language's own path as base, a relative name is looked for beside the language file.
  return ExpandPathVariables(text, true, LanguagePath(current), maximum, destination);
}

int DefaultDirPath(const char* fileName, char16_t* destination, int maximum) {
  PathState& s = State();
  if (!s.defaultDirSet) {
    DataDirPath(s.defaultDir, kAppPathUnits);
    s.defaultDirSet = true;
  }
  char16_t name[kDirUnits];
  Utf8ToWideN(fileName ? fileName : "", name, -1, kAppPathUnits);
  const int length = CopyOut(destination, s.defaultDir, WStrLenMax(s.defaultDir, kDirUnits), maximum);
  return Append(destination, length, name, maximum);
}

void SetDefaultDir(const char16_t* chosenPath) {
  const int length = DirectoryLength(chosenPath);
  // A directory too long for the buffer is ignored and the earlier choice stays.
  if (length >= kDirUnits) return;
  PathState& s = State();
  CopyOut(s.defaultDir, chosenPath, length, kAppPathUnits);
  s.defaultDirSet = true;
  // A path such as "C:list.csv" leaves "C:", which needs a separator before a name can follow.
  if (length > 0 && !IsSeparator(s.defaultDir[length - 1])) WPathAddBackslash(s.defaultDir);
}

int PathForSettings(const char* pathTemplate, const char16_t* path, char* destination, int capacity) {
  if (pathTemplate && pathTemplate[0]) {
    char16_t expanded[2 * kDirUnits];
    ExpandPathVariables(pathTemplate, false, nullptr, 2 * kDirUnits - 1, expanded);
    const int dirLength = DirectoryLength(expanded);
    // The comparison is exact, case included, so a path spelled differently from the expanded
    // template is stored whole.
    if (dirLength > 0 && std::char_traits<char16_t>::compare(expanded, path, size_t(dirLength)) == 0 &&
        WStrLenMax(path, kWidePathMaxUnits) >= dirLength) {
      const char* templateName = PathFileName(pathTemplate);
      int n = StrLCopyCount(destination, pathTemplate, capacity);
      // Cuts the copied template back to its directory part: "%appres%\lang\*.lng" becomes
      // "%appres%\lang\", and the chosen "de.lng" is added after it.
      n = n < int(templateName - pathTemplate) ? n : int(templateName - pathTemplate);
      destination[n] = 0;
      return n + WideToUtf8(path + dirLength, destination + n, -1, capacity - n);
    }
  }
  return WideToUtf8(path, destination, -1, capacity);
}

void ResetAppPaths() { State() = PathState(); }

}  // namespace zova
