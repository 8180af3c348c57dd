#pragma once
// The report and the lists are first offered in the directory where the
// user last saved a file, and each name chosen moves it there; the program
// keeps that directory, since it lives above recovery.
#include <string>

namespace zova {

struct RecoveryDefaultDirHooks {
  // name in the last-used directory; the units written.
  int (*path)(const char* name, char16_t* destination, int maximum) = nullptr;
  void (*remember)(const char16_t* chosenPath) = nullptr;
};

void SetRecoveryDefaultDirHooks(const RecoveryDefaultDirHooks& hooks);
// The bare name while no hooks are installed.
std::u16string RecoveryDefaultPath(const char* name);
// The directory of a chosen file becomes the last-used one.
void RecoveryRememberDir(const std::u16string& chosenPath);

}  // namespace zova
