#pragma once
// The settings file: the command line that names it, where it is found
// (zova.ini in the current directory, behind ".\", in the program's
// directory; zovadef.ini as the starting text), and how its text is read and
// written back. Writing goes to a temporary file that then replaces the
// settings file, so a failed write never leaves a half-written file.
#include <string>

#include "base/format.h"

namespace zova {

// "-i FILE" (with or without "-" or "/", quotes optional) names the settings
// file; "-i" alone turns it off for the run.
void ParseSettingsCommandLine();
// Kind 0 current directory, 1 ".\", 2 program directory, each + "zova.ini";
// true when the candidate fits and (unless create) exists.
bool LocateSettingsFile(int kind, char16_t* destination, int capacity, bool create);
// The whole settings text, after the first call's search. False for a
// reader without text, and for a writer when the file is read-only or
// unusable.
bool LoadIniFile(std::string& text, bool forWriting);
// When changed, the text replaces the file; true when nothing needed
// writing or every byte was written. The text is released either way.
bool WriteIniText(std::string& text, bool changed);

// Writes the language keys when they changed and always "readonly=".
bool SaveSettings(void* owner);
// Sets one key and writes the file at once; a failed write is shown.
bool SaveSettingValue(void* owner, const char* key, const char* format, const ArgRecord& args);
void SaveSettingsOnExit();

// A problem the settings file had at start ("" when none), for the start-up
// to show once the screen is up.
const char16_t* SettingsNotice();
void SetSettingsNotice(const char16_t* format, const char16_t* detail);
void ClearSettingsNotice();

}  // namespace zova
