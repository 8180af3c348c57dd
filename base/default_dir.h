#pragma once
// The program's default directory for the files it offers to write (logs,
// reports, lists): a name is first offered there, and a chosen path's
// directory becomes the new one. The shell keeps the directory and installs
// the hooks; without them a name is offered as it is.
#include <string>

namespace zova {

struct DefaultDirHooks {
  // The name placed in the directory; the units written.
  int (*path)(const char* name, char16_t* destination, int maximum) = nullptr;
  void (*remember)(const char16_t* chosenPath) = nullptr;
};

void SetDefaultDirHooks(const DefaultDirHooks& hooks);
int DefaultDirPlace(const char* name, char16_t* destination, int maximum);
std::u16string DefaultDirPlace(const char* name);
void DefaultDirRemember(const char16_t* chosenPath);

}  // namespace zova
