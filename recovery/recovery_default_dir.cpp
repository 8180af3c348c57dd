/*
 * Offers default paths and reports chosen ones through two hooks kept in a global; without hooks
 * the bare name is widened byte by byte and nothing is remembered.
 */
#include "recovery/recovery_default_dir.h"

#include <algorithm>

namespace zova {
namespace {

constexpr int kPathUnits = 259;

RecoveryDefaultDirHooks g_hooks;

}  // namespace

void SetRecoveryDefaultDirHooks(const RecoveryDefaultDirHooks& hooks) { g_hooks = hooks; }

std::u16string RecoveryDefaultPath(const char* name) {
  if (!g_hooks.path) return std::u16string(name, name + std::char_traits<char>::length(name));
  char16_t path[kPathUnits + 1] = {};
  const int n = g_hooks.path(name, path, kPathUnits);
  // A negative count from the hook gives an empty path.
  return std::u16string(path, size_t(std::clamp(n, 0, kPathUnits)));
}

void RecoveryRememberDir(const std::u16string& chosenPath) {
  if (g_hooks.remember && !chosenPath.empty()) g_hooks.remember(chosenPath.c_str());
}

}  // namespace zova
