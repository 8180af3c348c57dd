/*
 * Finds, reads and rewrites the text file that holds the settings. The first LoadIniFile searches
 * for the file, and the outcome stays in MainState as a path and the searched, read-only and
 * unusable marks, which steer the later calls. ParseSettingsCommandLine has to run before that
 * first load, because the search is not repeated. A save loads the text for writing, edits its
 * keys in memory and passes it to WriteIniText, which puts it in the file's place. Problems met
 * while loading go into one notice buffer instead of being shown at once.
 */
#include "app/settings_file.h"

#include <cstring>

#include "app/app_paths.h"
#include "app/main_state.h"
#include "base/dos_call.h"
#include "base/dos_file.h"
#include "base/dos_open.h"
#include "base/dos_wide.h"
#include "base/ini_text.h"
#include "base/message_ids.h"
#include "base/paths.h"
#include "base/settings_registry.h"
#include "base/startup_env.h"
#include "base/strings.h"
#include "ui/message_box.h"

namespace zova {
namespace {

constexpr int kArgumentUnits = 1024;
constexpr int kPathMaxUnits = 259;
constexpr int kNoticeUnits = 512;
constexpr char16_t kSettingsName[] = u"zova.ini";
constexpr char16_t kDefaultsName[] = u"zovadef.ini";
constexpr char16_t kTemporaryName[] = u"zova.$$0";
constexpr char16_t kRelativePrefix[] = u".\\";
constexpr uint32_t kMaxSettingsBytes = 16u << 20;

char16_t g_notice[kNoticeUnits] = {};

int Concat(char16_t* out, int capacity, const char16_t* a, const char16_t* b) {
  const int n = WStrLCopy(out, a, capacity);
  return n + WStrLCopy(out + n, b, capacity - n);
}

bool ReadWholeFile(const char16_t* path, std::string& text) {
  const int handle = DosOpenWide(path, kDosModeRead);
  if (handle == kDosNoHandle) return false;
  const int64_t size = DosFileSizeHandle(uint16_t(handle));
  bool ok = size >= 0 && size <= int64_t(kMaxSettingsBytes);
  if (ok) {
    text.assign(size_t(size), '\0');
    uint32_t got = 0;
    // A short read is a failure too: part of a settings text must not be taken for the whole,
    // least of all by a writer that puts it back.
    ok = DosReadHandle(uint16_t(handle), text.data(), uint32_t(size), &got) && got == uint32_t(size);
  }
  DosCloseHandle(uint16_t(handle));
  if (!ok) text.clear();
  return ok;
}

// Bytes from a NUL on are no settings text.
void CutAtNul(std::string& text) {
  const size_t nul = text.find('\0');
  if (nul == std::string::npos) return;
  text.resize(nul);
  SetSettingsNotice(u"The settings file %s holds bytes that are no text; what follows them was ignored.",
                    Main()->settingsPath);
}

// The mark is set first, so later loads do not search again. A zova.ini found in one of the three
// places replaces a path given on the command line; that path is looked at when none of the three
// has the file.
void SearchSettingsFile(MainState& m) {
  m.settingsSearched = 1;
  char16_t found[kSettingsPathUnits];
  for (int kind = 0; kind <= 2; ++kind) {
    if (!LocateSettingsFile(kind, found, kPathMaxUnits, false)) continue;
    WStrLCopy(m.settingsPath, found, kPathMaxUnits);
    m.settingsPathRelative = found[0] == u'.';
    SetDataDir(found);
    return;
  }
  if (!m.settingsPath[0]) return;
  if (IsFileWide(m.settingsPath, nullptr)) {
    SetDataDir(m.settingsPath);
  } else {
    SetSettingsNotice(u"The settings file %s was not found; the defaults are used.", m.settingsPath);
    // With the path empty, LoadIniFile goes on as if no file had been named.
    m.settingsPath[0] = 0;
  }
}

bool DefaultsText(std::string& text) {
  char16_t path[kSettingsPathUnits];
  const int n = ProgramDirPath(path, kPathMaxUnits);
  WStrLCopy(path + n, kDefaultsName, kPathMaxUnits - n);
  return IsFileWide(path, nullptr) && ReadWholeFile(path, text);
}

bool WriteAll(int handle, const std::string& text) {
  uint32_t written = 0;
  // DOS reports a full disk by a smaller count, not by an error, so the count is compared as well.
  return DosWriteHandle(uint16_t(handle), text.data(), uint32_t(text.size()), &written) &&
         written == uint32_t(text.size());
}

// A new file beside the settings file; an existing file of that name is
// never touched. kDosNoHandle when none could be made.
int CreateTemporary(const char16_t* path, char16_t* temporary) {
  const int dir = int(WPathFileName(path) - path);
  const int nameUnits = int(std::char_traits<char16_t>::length(kTemporaryName));
  // kTemporaryName has 8 units, so the directory part may have at most 251.
  if (dir + nameUnits > kPathMaxUnits) return kDosNoHandle;
  WStrLCopy(temporary, path, dir);
  WStrLCopy(temporary + dir, kTemporaryName, nameUnits);
  for (char16_t digit = u'0'; digit <= u'9'; ++digit) {
    // Replaces the last character of the name. Behind "T:\cfg\", which has 7 units, that is index
    // 14, and the names tried run from zova.$$0 to zova.$$9.
    temporary[dir + nameUnits - 1] = digit;
    const int handle = DosCreateNewWide(temporary, 0);
    if (handle != kDosNoHandle) return handle;
  }
  return kDosNoHandle;
}

// The text goes to a temporary file beside the settings file, which then
// takes the settings file's place.
bool ReplaceFile(const char16_t* path, const std::string& text) {
  char16_t temporary[kSettingsPathUnits];
  const int handle = CreateTemporary(path, temporary);
  if (handle == kDosNoHandle) return false;
  const bool written = WriteAll(handle, text);
  // The handle is closed even after a failed write, and a failed close counts as a failed write.
  const bool closed = DosCloseHandle(uint16_t(handle));
  if (!written || !closed) {
    DeleteFileWide(temporary);
    return false;
  }
  // A DOS rename does not overwrite, so the old file has to go first, and it goes only after the
  // new text is written and closed.
  if (IsFileWide(path, nullptr) && !DeleteFileWide(path)) {
    DeleteFileWide(temporary);
    return false;
  }
  return RenameFileWide(temporary, path);
}

}  // namespace

const char16_t* SettingsNotice() { return g_notice; }

void SetSettingsNotice(const char16_t* format, const char16_t* detail) {
  if (g_notice[0]) return;  // the first problem is the one to tell
  int n = 0;
  // Stops at 511 units to keep room for the NUL; a detail that is too long is cut by its copy.
  for (const char16_t* p = format; *p && n < kNoticeUnits - 1; ++p) {
    if (p[0] == u'%' && p[1] == u's') {
      n += WStrLCopy(g_notice + n, detail, kNoticeUnits - 1 - n);
      ++p;
    } else {
      g_notice[n++] = *p;
    }
  }
  g_notice[n] = 0;
}

void ClearSettingsNotice() { g_notice[0] = 0; }

void ParseSettingsCommandLine() {
  MainState& m = *Main();
  char16_t argument[kArgumentUnits + 1];
  for (int n = 1; n <= ParamCount(); ++n) {
    ParamStrWide(argument, n, kArgumentUnits);
    const char16_t* p = argument;
    if (*p == u'-' || *p == u'/') ++p;
    if (*p != u'i') continue;
    ++p;
    if (!*p) {
      // Nothing here takes this mark back, so a bare -i wins even when a later argument names a
      // file.
      m.settingsUnusable = 1;
      m.settingsPath[0] = 0;
      continue;
    }
    if (*p == u'"') ++p;
    int length = WStrLCopy(m.settingsPath, p, kPathMaxUnits);
    // The opening quote was skipped above and the closing one is cut here, so /i"T:\other.ini" is
    // stored as T:\other.ini.
    if (length > 0 && m.settingsPath[length - 1] == u'"') m.settingsPath[--length] = 0;
  }
}

bool LocateSettingsFile(int kind, char16_t* destination, int capacity, bool create) {
  // Directory and name are joined first and measured afterwards, hence twice the room of a path.
  char16_t candidate[2 * kSettingsPathUnits];
  int length = 0;
  if (create && kind != 2) return false;
  switch (kind) {
    case 0:
      if (!GetCurrentDirWide(candidate)) return false;
      length = WPathAddBackslash(candidate);
      length += WStrLCopy(candidate + length, kSettingsName, kSettingsPathUnits);
      break;
    case 1: length = Concat(candidate, kSettingsPathUnits, kRelativePrefix, kSettingsName); break;
    case 2:
      length = ProgramDirPath(candidate, kPathMaxUnits);
      length += WStrLCopy(candidate + length, kSettingsName, kSettingsPathUnits);
      break;
    default: return false;
  }
  // A path that is too long is refused, not cut, since a cut path could name another file.
  if (length > kPathMaxUnits || length > capacity) return false;
  if (!create && !IsFileWide(candidate, nullptr)) return false;
  WStrLCopy(destination, candidate, capacity);
  return true;
}

bool LoadIniFile(std::string& text, bool forWriting) {
  MainState& m = *Main();
  text.clear();
  if (m.settingsUnusable) return false;
  if (!m.settingsSearched) SearchSettingsFile(m);
  if (m.settingsPath[0]) {
    uint16_t attributes = 0;
    if (GetAttributesWide(m.settingsPath, &attributes) && (attributes & kDosAttrReadOnly)) m.settingsReadOnly = 1;
    if (forWriting && m.settingsReadOnly) return false;
    if (!ReadWholeFile(m.settingsPath, text)) {
      // The mark lasts, so no later save can replace a file whose contents were not seen.
      m.settingsUnusable = 1;
      SetSettingsNotice(u"The settings file %s could not be read; the defaults are used.", m.settingsPath);
      return false;
    }
    CutAtNul(text);
    // A writer may begin with an empty text; a reader would find no entry in one.
    return forWriting || !text.empty();
  }
  // No settings file: zovadef.ini is the starting text; a writer makes
  // zova.ini in the program's directory.
  DefaultsText(text);
  CutAtNul(text);
  if (!forWriting) return !text.empty();
  if (!LocateSettingsFile(2, m.settingsPath, kPathMaxUnits, true)) {
    m.settingsUnusable = 1;
    return false;
  }
  return true;
}

bool WriteIniText(std::string& text, bool changed) {
  MainState& m = *Main();
  bool ok = true;
  if (changed) {
    // Asked before the replacement, which would change the answer.
    const bool existed = IsFileWide(m.settingsPath, nullptr);
    ok = ReplaceFile(m.settingsPath, text);
    if (!ok && !existed) m.settingsReadOnly = 1;  // a new zova.ini could not be made
  }
  text.clear();
  text.shrink_to_fit();
  return ok;
}

bool SaveSettings(void* /*owner*/) {
  MainState& m = *Main();
  std::string text;
  if (!LoadIniFile(text, true)) return false;
  bool changed = false;
  if (m.languageSettingsChanged) {
    // Cleared only after the load, so a refused load leaves the language change pending.
    m.languageSettingsChanged = 0;
    for (const char* key : {"lngfile=", "applylngcodepage=", "viewtranslit=", "rtlapply="})
      SettingsSaveKey(text, key, &changed);
  }
  SettingsSaveKey(text, "readonly=", &changed);
  return WriteIniText(text, changed);
}

bool SaveSettingValue(void* owner, const char* key, const char* format, const ArgRecord& args) {
  std::string text;
  // A refused load returns without a message; the box below is for failed writes.
  if (!LoadIniFile(text, true)) return false;
  bool changed = false;
  IniFindKeyFormatted(text, key, &changed, format, args);
  if (WriteIniText(text, changed)) return true;
  MsgBoxIdArg(static_cast<View*>(owner), kMsgCouldNotWriteTo, TextPtr(Main()->settingsPath), kDlgOk | kDlgArgumentWide);
  return false;
}

void SaveSettingsOnExit() {
  MainState* m = Main();
  if (m && m->autoSaveSettings) SaveSettings(nullptr);
}

}  // namespace zova
