#include "base/paths.h"

#include <cstring>

#include "base/strings.h"

namespace zova {
namespace {

template <class Char>
bool IsSeparator(Char c) {
  return c == Char('\\') || c == Char('/');
}

template <class Char>
bool HasDrivePrefix(const Char* path) {
  return path[0] != 0 && path[1] == Char(':');
}

template <class Char>
const Char* FileNameOf(const Char* path, const Char** end) {
  const Char* name = HasDrivePrefix(path) ? path + 2 : path;
  const Char* p = path;
  for (; *p; ++p) {
    if (IsSeparator(*p)) name = p + 1;
  }
  if (end) *end = p;
  return name;
}

template <class Char>
const Char* ExtensionOf(const Char* path) {
  const Char* end = nullptr;
  const Char* name = FileNameOf(path, &end);
  for (const Char* p = end; p > name; --p) {
    if (p[-1] == Char('.')) return p;
  }
  return end;
}

template <class Char>
int AddBackslash(Char* path, int length) {
  if (length > kPathAddBackslashMax) return 0;
  if (length == 0 || path[length - 1] == Char('\\')) return length;
  path[length] = Char('\\');
  path[length + 1] = 0;
  return length + 1;
}

}  // namespace

const char* PathFileName(const char* path) { return FileNameOf(path, static_cast<const char**>(nullptr)); }

char* PathFileName(char* path) { return path + (PathFileName(static_cast<const char*>(path)) - path); }

const char16_t* WPathFileName(const char16_t* path, const char16_t** end) { return FileNameOf(path, end); }

const char* PathExtension(const char* path) { return ExtensionOf(path); }

const char16_t* WPathExtension(const char16_t* path) { return ExtensionOf(path); }

int PathAddBackslash(char* path) {
  if (!path) return 0;
  return AddBackslash(path, int(std::strlen(path)));
}

int WPathAddBackslash(char16_t* path) {
  if (!path) return 0;
  return AddBackslash(path, WStrLenMax(path, kWidePathMaxUnits));
}

void PathRemoveBackslash(char* path) {
  const size_t n = std::strlen(path);
  if (n > 1 && path[n - 1] == '\\' && path[n - 2] != ':') path[n - 1] = 0;
}

int WPathCutFileName(char16_t* path) {
  const int n = int(WPathFileName(path) - path);
  path[n] = 0;
  return n;
}

}  // namespace zova
