/*
 * Turns the entries of the settings file into values of the shell record and the main state
 * record, and registers them as one group with its reset. Each Add function appends keys whose
 * callbacks run later, when an entry is applied, so registering touches no main state. Many
 * callbacks let the first entry win: they test for an empty text, -1 or a "given" flag before they
 * store. Others, such as the window splits, simply take the latest valid value.
 */
#include "app/shell_settings.h"

#include <cctype>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "app/accelerators.h"
#include "app/app_paths.h"
#include "app/language.h"
#include "app/main_state.h"
#include "base/codepage.h"
#include "base/codepage_convert.h"
#include "base/mem.h"
#include "base/parse.h"
#include "base/screen_font.h"
#include "base/settings_keys.h"
#include "base/settings_values.h"
#include "base/strings.h"
#include "base/utf.h"
#include "base/video.h"

namespace zova {

// The record is created on first use and stays at one address for the whole run. Keys registered
// with a reference to one of its fields rely on that.
ShellSettings& Shell() {
  static ShellSettings settings;
  return settings;
}

namespace {

// The path limit leaves out the terminating zero, so path buffers here are declared one element
// larger.
constexpr int kTaskTextBytes = 1023;
constexpr int kPathBytes = 259;
constexpr int kCodepageNameBytes = 256;
constexpr int kAccelNameMax = 255;
constexpr int kPaletteDivisor = 4;

// Tests make the main state anew, so its fields are looked up per entry.
MainState& M() { return *Main(); }

// Copies a text that is not empty into a field that is still empty.
SettingsKey FirstMainText(const char* name, char* (*field)(MainState&)) {
  // The field is given as a function rather than an address, because the record it lies in can be
  // replaced between registration and the entry's arrival.
  return TextKey(name, kPathBytes, [field](const char* v) {
    char* f = field(M());
    if (!f[0]) StrLCopyCount(f, v, kPathBytes);
  });
}

bool NoTaskYet() { return M().startupTaskKind == kStartupTaskNone; }

void SetTask(int32_t kind, const char* text) {
  M().startupTaskKind = kind;
  StrLCopyCount(M().startupTaskText, text, kTaskTextBytes);
}

// The first letter alone picks the case, in either letter case. The fields are preset before the
// switch, so an unknown letter still gives a valid Select Disk task with interface -2 and access
// mode -1.
void StartupSelectDisk(const char* v) {
  MainState& m = M();
  m.startupTaskKind = kStartupTaskOpen;
  m.startupTaskMode = kStartupSelectDisk;
  m.startupInterface = -2;
  m.startupAccessMode = -1;
  // The cast matters: toupper is undefined for negative values, which a plain char above 127 can
  // be.
  switch (std::toupper(static_cast<unsigned char>(v[0]))) {
    case 'A':
    case 'B':
    case 'D': {
      const DeviceRange r = ParseDeviceRange(v);
      m.startupInterface = r.kind;
      // Range kind 2 always gives access mode 1, kind 1 passes on the mode that was parsed, and
      // other kinds leave -1.
      m.startupAccessMode = r.kind == 2 ? 1 : r.kind == 1 ? r.mode : -1;
      break;
    }
    case 'I': m.startupInterface = -1; break;
    case 'O': m.startupInterface = m.startupAlternativeInterface = -2; break;
    case 'R': m.startupTaskMode = kStartupConstructRaid; break;
    default: break;
  }
}

// The value is a mask: every file it matches is loaded.
void LoadCodepageTables(const char* v) {
  char16_t mask[kPathBytes + 1];
  ExpandAppPath(TextPtr(v), mask, kPathBytes);
  CodepageFilesLoad(mask);
}

// The path is stored only after a font was found, so an entry that fails leaves the field empty
// and a later one can still succeed. The row count is read here and now: a "vgafontrows=" entry
// applied afterwards does not affect this font.
void LoadScreenFont(const char* v) {
  MainState& m = M();
  if (m.screenFontPath[0] || !v[0]) return;
  char16_t wide[kPathBytes + 1];
  // Room for three bytes per wide unit and the zero: 259 * 3 + 1 = 778.
  char path[kPathBytes * 3 + 1];
  ExpandAppPath(TextPtr(v), wide, kPathBytes);
  WideToOem(wide, path, int(sizeof path) - 1);
  // Goes in as the wanted height, 0 when none is set, and is passed by address, so the font is set
  // with whatever height the search leaves here.
  int height = m.screenFontRows > 0 ? m.screenFontRows : 0;
  uint8_t* glyphs = ScreenFontFind(path, 0, &height);
  if (!glyphs) return;
  ScreenSetFont(glyphs, height);
  StrLCopyCount(m.screenFontPath, v, kPathBytes);
}

// A list without values keeps the present palette. A shorter list than the palette leaves the
// remaining bytes at 0, since the buffer starts zeroed.
void SetPalette(const char* v) {
  uint8_t bytes[kPaletteBytes] = {};
  const int n = ParseByteList(v, bytes, kPaletteBytes);
  if (n == 0) return;
  // Scales 0 to 255 down to 0 to 63: 255 becomes 63 and 128 becomes 32.
  for (uint8_t& b : bytes) b = uint8_t(b / kPaletteDivisor);
  std::memcpy(M().palette, bytes, sizeof bytes);
  // ScreenPalette owns a heap copy of its own, apart from the one in the main state, so the old
  // block is freed before the pointer is replaced.
  MemFreeAndNil(ScreenPalette);
  ScreenPalette = static_cast<uint8_t*>(MemDup(bytes, sizeof bytes));
}

// For "accelcmd[120]=F5" the text between the brackets is parsed as command 120 and "F5" follows
// the two characters of "]=". An entry without "]=" or with an unreadable number is answered with
// false.
bool AccelByCommand(const char* e) {
  if (std::strncmp(e, "accelcmd[", 9) != 0) return false;
  int32_t command = 0;
  const char* rest = std::strstr(e, "]=");
  if (!rest || ParseFormatted(std::string(e + 9, rest).c_str(), "%l", &command, sizeof command, false) != 0)
    return false;
  UserAccelAdd(uint16_t(command), rest + 2, false);
  return true;
}

// Unlike the form by command number, a malformed entry is still answered with true and just has no
// effect. The first "]" ends the name, so a name cannot contain one.
bool AccelByName(const char* e) {
  if (std::strncmp(e, "accel[", 6) != 0) return false;
  const char* name = e + 6;
  const char* close = std::strchr(name, ']');
  if (close && close[1] == '=' && close - name <= kAccelNameMax)
    UserAccelRebind(std::string(name, close).c_str(), close + 2);
  return true;
}

SettingsKey Saved(SettingsKey key, std::function<std::string()> save) {
  key.save = std::move(save);
  return key;
}

// Runs when the settings are saved, so it names the language in use then, not the one read at
// start; a language without a path is written as the built-in one.
std::string LanguageFileText() {
  char name[kSettingsNameBytes * 2];
  const char16_t* path = LanguagePath(CurrentLanguageId());
  PathForSettings(M().languageFolderPattern, path ? path : kBuiltinLanguagePath, name, sizeof name - 1);
  return name;
}

// A value outside 0 to 5 is ignored rather than clamped: 6 leaves the split as it was.
void SetWindowSplit(int32_t& split, int32_t v) {
  if (v >= 0 && v <= kMaxWindowSplit) split = v;
}

// These keys compete for a single task: the first to set a kind blocks the rest, whatever their
// order in this list.
void AddStartupKeys(std::vector<SettingsKey>& keys) {
  keys.insert(keys.end(), {
      TextKey("startupcopy=", kTaskTextBytes,
              [](const char* v) {
                if (NoTaskYet()) SetTask(kStartupTaskCopy, v);
              }),
      TextKey("startupdev=", kTaskTextBytes,
              [](const char* v) {
                if (!NoTaskYet() || !v[0]) return;
                SetTask(kStartupTaskOpen, v);
                M().startupTaskMode = kStartupOpenDevice;
              }),
      TextKey("startupraid=", kTaskTextBytes,
              [](const char* v) {
                if (!NoTaskYet()) return;
                SetTask(kStartupTaskOpen, v);
                // Here an empty value has a meaning, the construction of a new RAID, so it is not
                // turned away as in the device and image keys.
                M().startupTaskMode = v[0] ? kStartupOpenRaidFile : kStartupConstructRaid;
              }),
      TextKey("startupimage=", kTaskTextBytes,
              [](const char* v) {
                if (!NoTaskYet() || !v[0]) return;
                M().startupTaskKind = kStartupTaskOpen;
                M().startupTaskMode = kStartupOpenImage;
                // The image path goes to the Select Disk record, not to the task text.
                Utf8ToWideN(v, M().selectDisk.imagePath, -1, kSelectDiskImagePathUnits);
              }),
      TextKey("startup=", kTaskTextBytes,
              [](const char* v) {
                if (NoTaskYet() && v[0]) StartupSelectDisk(v);
              }),
  });
}

void AddLanguageKeys(std::vector<SettingsKey>& keys) {
  keys.insert(keys.end(), {
      TextKey("usecodepage=", kCodepageNameBytes,
              [](const char* v) {
                if (M().useCodepage == -1 && v[0]) M().useCodepage = int32_t(CodepageNumberFromName(v));
              }),
      TextKey("oemcodepage=", kCodepageNameBytes,
              [](const char* v) {
                if (M().oemCodepage == -1 && v[0]) M().oemCodepage = int32_t(CodepageNumberFromName(v));
              }),
      TextKey("loadcptables=", kPathBytes, LoadCodepageTables),
      FirstMainText("loadlngfiles=", [](MainState& m) { return m.languageFolderPattern; }),
      Saved(FirstMainText("lngfile=", [](MainState& m) { return m.languageFile; }), LanguageFileText),
      Saved(WordKey("applylngcodepage=",
                    [](uint16_t v) {
                      // Both 0 and 1 are real choices, so a separate flag has to remember that an
                      // entry came first.
                      if (M().applyLanguageCodepageGiven) return;
                      M().applyLanguageCodepage = v != 0;
                      M().applyLanguageCodepageGiven = 1;
                    }),
            [] { return SettingsFlagText(M().applyLanguageCodepage != 0); }),
      Saved(WordKey("rtlapply=", [](uint16_t v) { M().rightToLeftOn = v != 0; }),
            [] { return SettingsFlagText(M().rightToLeftOn != 0); }),
  });
}

void AddScreenKeys(std::vector<SettingsKey>& keys) {
  keys.insert(keys.end(), {
      FirstMainText("vgafonts=", [](MainState& m) { return m.screenFontCollectionPath; }),
      TextKey("vgafont=", kPathBytes, LoadScreenFont),
      WordKey("vgafontrows=%h",
              [](uint16_t v) {
                if (M().screenFontRows == -1) M().screenFontRows = v;
              }),
      TextKey("vgapalette=", kSettingsListBytes, SetPalette),
  });
}

void AddShellKeys(std::vector<SettingsKey>& keys) {
  ShellSettings& s = Shell();
  keys.insert(keys.end(), {
      NumberKey("iniautosave=", [](int32_t v) { M().autoSaveSettings = v != 0; }),
      NumberKey("master=", [](int32_t v) { Shell().debugMode = v != 0; }),
      NumberKey("queryclosedevice=%l", [](int32_t v) { M().askBeforeClosingDevices = v != 0; }),
      NumberKey("showpartitions=%l",
                [](int32_t v) {
                  Shell().showPartitions = v;
                  // Values 0 and 1 both turn this on; 2 is the one value that turns it off.
                  M().openPartitionsAfterSelection = v != 2;
                }),
      FlagKey("volpopupdialogs=%l", s.volumePopupDialogs),
      {"accelcmd[", AccelByCommand},
      {"accel[", AccelByName},
      NumberKey("mainwndsplit=", [](int32_t v) { SetWindowSplit(Shell().mainWindowSplit, v); }),
      NumberKey("partwndsplit=", [](int32_t v) { SetWindowSplit(Shell().partitionWindowSplit, v); }),
      TextKey("fillsecreport=", kPathBytes,
              [](const char* v) {
                // A value without a dot is not taken as a file name and leaves the template path
                // unchanged.
                if (std::strchr(v, '.')) ExpandAppPath(TextPtr(v), M().fillReportTemplate, kPathBytes);
              }),
      FlagKey("fsscan2_10=%l", s.oldSearch),
      NumberKey("maxtreechilditems=%l", [](int32_t v) { Shell().maxTreeChildItems = v; }),
      ByteListKey("charclustermap=", s.clusterMapChars, kClusterMapCharCount),
      ByteListKey("charraidbtns=", s.raidButtonChars, kRaidButtonCharCount),
  });
}

// Assigns into the existing record, so references held by registered keys stay valid. The main
// state's fields are not reset here.
void ResetShellSettings() {
  Shell() = ShellSettings();
  UserAccelClear();
}

}  // namespace

void RegisterShellSettings() {
  std::vector<SettingsKey> keys;
  AddShellKeys(keys);
  AddStartupKeys(keys);
  AddLanguageKeys(keys);
  AddScreenKeys(keys);
  RegisterSettings("app", std::move(keys), ResetShellSettings);
}

}  // namespace zova
