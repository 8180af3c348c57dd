// Code-page definition files named by the settings, read through DOS.
#include "base/codepage.h"
#include "base/dos_call.h"
#include "base/dos_file.h"
#include "base/dos_open.h"
#include "base/dos_wide.h"
#include "base/mem.h"

namespace zova {
namespace {

constexpr uint32_t kMaxFileBytes = uint32_t(1) << 20;
constexpr int kMaskMaxUnits = 259;
constexpr int kNameMaxUnits = 259;
constexpr uint16_t kNotAFile = kDosAttrDirectory | kDosAttrVolume;

// Units of the mask up to and including its last path separator.
int FolderLength(const char16_t* mask) {
  int folder = 0;
  for (int i = 0; mask[i]; ++i)
    if (mask[i] == '\\' || mask[i] == '/' || mask[i] == ':') folder = i + 1;
  return folder;
}

}  // namespace

void CodepageFileLoad(const char16_t* path) {
  const int handle = DosOpenWide(path, kDosModeRead);
  if (handle == kDosNoHandle) return;
  auto* data = static_cast<uint8_t*>(MemAlloc(kMaxFileBytes));
  uint32_t size = 0;
  const bool read = data && DosReadHandle(uint16_t(handle), data, kMaxFileBytes, &size);
  DosCloseHandle(uint16_t(handle));
  if (read) CodepageDataLoad(data, size);
  MemFreeAndNil(data);
}

void CodepageFilesLoad(const char16_t* mask) {
  char16_t pattern[kMaskMaxUnits + 1];
  int n = 0;
  for (; n < kMaskMaxUnits && mask[n]; ++n) pattern[n] = mask[n];
  pattern[n] = 0;
  // Each name found goes after the mask's folder.
  char16_t path[kMaskMaxUnits + kNameMaxUnits + 1];
  const int folder = FolderLength(pattern);
  for (int i = 0; i < folder; ++i) path[i] = pattern[i];
  char16_t* name = path + folder;
  FindData find;
  if (!FindFirstWide(&find, pattern, kDosAttrFileBits, name, kNameMaxUnits)) return;
  do {
    if (!(find.attributes & kNotAFile)) CodepageFileLoad(path);
  } while (FindNextWide(&find, name, kNameMaxUnits));
  FindCloseWide(&find);
}

}  // namespace zova
