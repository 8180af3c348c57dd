#include "device/image_list.h"

#include <new>
#include <string>
#include <vector>

#include "base/strings.h"

namespace zova {
namespace {

struct ImageListEntry {
  std::u16string path;
  uint8_t stateFile = 0;
};

std::vector<ImageListEntry>& Entries() {
  static std::vector<ImageListEntry> entries;
  return entries;
}

bool InList(int index) { return index >= 0 && index < ImageListCount(); }

}  // namespace

int ImageListAdd(const char16_t* path) {
  std::vector<ImageListEntry>& entries = Entries();
  const std::u16string text(path);
  for (size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].path == text) return int(i);
  }
  try {
    if (entries.size() >= size_t(kImageListMax)) entries.pop_back();
    entries.insert(entries.begin(), ImageListEntry{text, 0});
  } catch (const std::bad_alloc&) {
    return -1;
  }
  return 0;
}

void ImageListName(int index, char16_t* out, int size) {
  if (size <= 0) return;
  out[0] = 0;
  if (InList(index)) WStrLCopy(out, Entries()[size_t(index)].path.c_str(), size - 1);
}

int ImageListCount() { return int(Entries().size()); }

bool ImageListIsStateFile(int index) { return InList(index) && Entries()[size_t(index)].stateFile != 0; }

void ImageListSetStateFile(int index, bool stateFile) {
  if (InList(index)) Entries()[size_t(index)].stateFile = stateFile ? 1 : 0;
}

void ImageListFree() {
  std::vector<ImageListEntry>().swap(Entries());
}

}  // namespace zova
