/*
 * Offers a file name through an installable hook, or converts it to UTF-16 unchanged when no hook
 * is set. The hooks are one global record, replaced as a whole by SetDefaultDirHooks.
 */
#include "base/default_dir.h"

#include <algorithm>

#include "base/utf.h"

namespace zova {
namespace {

constexpr int kPathUnits = 259;

DefaultDirHooks g_hooks;

}  // namespace

void SetDefaultDirHooks(const DefaultDirHooks& hooks) { g_hooks = hooks; }

int DefaultDirPlace(const char* name, char16_t* destination, int maximum) {
  if (g_hooks.path) return g_hooks.path(name, destination, maximum);
  // A negative result counts as an empty name, which keeps the index below valid.
  const int n = std::max(Utf8ToWideN(name, destination, -1, maximum), 0);
  destination[n] = 0;
  return n;
}

std::u16string DefaultDirPlace(const char* name) {
  // One unit more than the maximum passed on leaves room for the terminating zero.
  char16_t path[kPathUnits + 1] = {};
  const int n = DefaultDirPlace(name, path, kPathUnits);
  // The count may come from a hook, so it is held within the buffer.
  return std::u16string(path, size_t(std::clamp(n, 0, kPathUnits)));
}

void DefaultDirRemember(const char16_t* chosenPath) {
  // Null and empty paths are not passed on, so they cannot replace the remembered directory.
  if (g_hooks.remember && chosenPath && chosenPath[0]) g_hooks.remember(chosenPath);
}

}  // namespace zova
