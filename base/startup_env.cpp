#include "base/startup_env.h"

#include <cstring>

#include "base/strings.h"
#include "base/utf.h"
#include "host/dpmi.h"

namespace zova {
namespace {

const char* const kNoEntries[] = {nullptr};

const char* Argument(int n) {
  const StartupInfo info = ProgramStartupInfo();
  if (!info.argv || n < 0 || n >= info.argc) return nullptr;
  return info.argv[n];
}

}  // namespace

int ParamStrWide(char16_t* out, int n, int capacity) {
  out[0] = 0;
  const char* arg = n >= 1 ? Argument(n) : nullptr;
  if (!arg || capacity <= 0) return 0;
  return Utf8ToWideN(arg, out, -1, capacity);
}

int ParamCount() {
  const StartupInfo info = ProgramStartupInfo();
  return info.argv && info.argc > 1 ? info.argc - 1 : 0;
}

int ProgramPath(char* out, int capacity) {
  const char* path = Argument(0);
  return StrLCopyCount(out, path ? path : "", capacity);
}

const char* GetEnvVar(const char* name) {
  if (!name) return Argument(0);
  const size_t n = std::strlen(name);
  for (const char* const* e = EnvironmentEntries(); *e; ++e) {
    if (std::strncmp(*e, name, n) == 0 && (*e)[n] == '=') return *e + n + 1;
  }
  return nullptr;
}

const char* const* EnvironmentEntries() {
  const StartupInfo info = ProgramStartupInfo();
  return info.envp ? info.envp : kNoEntries;
}

}  // namespace zova
