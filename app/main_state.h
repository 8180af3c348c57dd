#pragma once
// The shell's own state: one record, allocated first at start and freed last
// at shutdown. Other subsystems keep their settings in their own records.
#include <cstdint>

namespace zova {

constexpr int kSelectDiskImagePathUnits = 1023;
constexpr int kStartupTaskTextBytes = 1024;
constexpr int kSettingsPathUnits = 260;
constexpr int kSettingsNameBytes = 260;
constexpr int kPaletteBytes = 16 * 3;

// What the Select Disk / Task dialog keeps between its runs.
struct SelectDiskState {
  char16_t imagePath[kSelectDiskImagePathUnits + 1] = {};  // "startupimage=", the image tasks open it
};

enum StartupTaskKind : int32_t { kStartupTaskNone = 0, kStartupTaskOpen = 1, kStartupTaskCopy = 2 };
enum StartupTaskMode : int32_t {
  kStartupOpenDevice = 0,
  kStartupOpenRaidFile = 1,
  kStartupOpenImage = 2,
  kStartupSelectDisk = 3,
  kStartupConstructRaid = 4,
};

struct MainState {
  int32_t taskMode = -1;
  uint8_t askBeforeClosingDevices = 1;
  int32_t startupTaskMode = 0;
  int32_t startupAlternativeInterface = 0;
  int32_t startupInterface = 0;
  int32_t startupAccessMode = 0;
  SelectDiskState selectDisk;
  uint8_t openPartitionsAfterSelection = 0;
  uint8_t autoSaveSettings = 0;
  int32_t startupTaskKind = kStartupTaskNone;
  char startupTaskText[kStartupTaskTextBytes] = {};
  uint8_t screenFontFromLanguage = 0;
  char screenFontPath[kSettingsNameBytes] = {};
  char screenFontCollectionPath[262] = {};
  int32_t screenFontRows = -1;
  uint8_t palette[kPaletteBytes] = {};
  uint8_t settingsSearched = 0;
  uint16_t settingsHandle = 0;
  char16_t settingsPath[kSettingsPathUnits] = {};
  uint8_t settingsPathRelative = 0;
  uint8_t settingsUnusable = 0;
  uint8_t settingsReadOnly = 0;
  char languageFile[kSettingsNameBytes] = {};
  char languageFolderPattern[kSettingsNameBytes] = {};
  uint8_t rightToLeftOn = 0;
  uint8_t languageChosen = 0;
  uint8_t languageSettingsChanged = 0;
  int32_t configuredLanguageIndex = -1;
  int32_t oemCodepage = -1;
  int32_t useCodepage = -1;
  uint16_t dosCodepageAtStart = 0;
  uint8_t applyLanguageCodepage = 1;
  uint8_t applyLanguageCodepageGiven = 0;
  int32_t useCodepageRow = -1;
  int32_t oemCodepageRow = -1;
  char16_t fillReportTemplate[kSettingsPathUnits] = {};
};

// Null before AllocMainState and after FreeMainState.
MainState* Main();
// Allocates the record with its initial values and publishes its Select Disk
// state; false when memory ran out.
bool AllocMainState();
void FreeMainState();
// The Select Disk / Task dialog's state inside the record; null without one.
SelectDiskState* SelectDiskStatePtr();

}  // namespace zova
