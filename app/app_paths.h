#pragma once
// The program's directories and the names built from settings and language
// texts: "%appres%", "%appdata%" and "%appdir%", the data directory where the
// settings file was found, and the default directory of the file dialogs.
// Every path handed out is UTF-16; directories end with their separator.
#include "base/message_ids.h"
#include "base/msgtext.h"

namespace zova {

constexpr int kAppPathUnits = 259;

int ProgramDirPath(char16_t* destination, int maximum);
// whole: the full program path, else its directory.
int ProgramPathText(char16_t* destination, bool whole, int maximum);
void SetDataDir(const char16_t* filePath);
int DataDirPath(char16_t* destination, int maximum);
// A UTF-8 or UTF-16 path with its variable expanded; a relative name is
// taken against the directory of base, or the data directory.
int ExpandPathVariables(const void* path, bool wide, const char16_t* base, int maximum, char16_t* destination);
// A message id gives an empty text; a pointer is a UTF-8 path.
int ExpandAppPath(TextArg path, char16_t* destination, int maximum);
// The agreement file (870) or help folder (871) of the current language, or
// of the built-in one.
int LanguageFileName(bool builtin, uint32_t id, char16_t* destination, int maximum);
int DefaultDirPath(const char* fileName, char16_t* destination, int maximum);
void SetDefaultDir(const char16_t* chosenPath);
// The text the settings file keeps for a chosen path: the template's own
// directory (variables unexpanded) when the path lies in it, else the path.
int PathForSettings(const char* pathTemplate, const char16_t* path, char* destination, int capacity);

// Forgets every captured value (the next use captures again).
void ResetAppPaths();

}  // namespace zova
