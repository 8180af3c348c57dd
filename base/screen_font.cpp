#include "base/screen_font.h"

#include <cstring>

#include "base/dos_file.h"
#include "base/dos_find.h"
#include "base/dos_open.h"
#include "base/endian.h"
#include "base/mem.h"
#include "base/paths.h"
#include "base/video.h"

namespace zova {

namespace {

constexpr int kGlyphs = 256;
constexpr uint32_t kFileHeaderBytes = 25;
constexpr uint32_t kEntryCountOffset = 23;
constexpr uint32_t kEntryHeaderBytes = 28;
constexpr uint32_t kEntryNextOffset = 2;
constexpr uint32_t kEntryCodePageOffset = 16;
constexpr uint32_t kInfoHeaderBytes = 6;
constexpr uint32_t kInfoFontCountOffset = 2;
constexpr uint32_t kFontHeaderBytes = 6;
constexpr uint32_t kFontCountOffset = 4;
constexpr int kPreferredHeight = 16;
constexpr uint16_t kFindFiles = 0x27;
constexpr int kPathBytes = 260;

enum class FontFileKind { kRaw, kDos, kNt };

FontFileKind KindOf(const uint8_t* header) {
  if (std::memcmp(header + 1, "FONT.NT", 7) == 0) return FontFileKind::kNt;
  if (std::memcmp(header + 1, "FONT   ", 7) == 0) return FontFileKind::kDos;
  return FontFileKind::kRaw;
}

// Reads n bytes at an offset; false unless all of them came.
bool ReadAt(uint16_t handle, uint32_t offset, void* dst, uint32_t n) {
  uint32_t got = 0;
  return DosSeekHandle(handle, offset, kDosSeekStart) == int64_t(offset) && DosReadHandle(handle, dst, n, &got) &&
         got == n;
}

uint8_t* ReadGlyphs(uint16_t handle, uint32_t offset, int height) {
  const uint32_t bytes = uint32_t(kGlyphs) * uint32_t(height);
  auto* glyphs = static_cast<uint8_t*>(MemAlloc(bytes));
  if (glyphs && !ReadAt(handle, offset, glyphs, bytes)) MemFreeAndNil(glyphs);
  return glyphs;
}

// Height 1-32 and 256 glyphs or more: what the font load can take.
bool UsableFont(int height, uint32_t count) { return height >= 1 && height <= kMaxFontHeight && count >= kGlyphs; }

// The glyphs' height comes from the size; the caller learns it, so that it
// never loads the block as a font of another height.
uint8_t* LoadRaw(uint16_t handle, int64_t size, int* height) {
  const int64_t lines = size / kGlyphs;
  if (lines < 1 || lines > kMaxFontHeight) return nullptr;
  uint8_t* glyphs = ReadGlyphs(handle, 0, int(lines));
  if (glyphs) *height = int(lines);
  return glyphs;
}

// The entry of the code page (0: the first), by the chain of entry headers.
bool FindEntry(uint16_t handle, const uint8_t* header, FontFileKind kind, uint16_t codePage, int64_t size,
               uint32_t& entry) {
  const uint16_t entries = LoadLe16(header + kEntryCountOffset);
  uint32_t at = kFileHeaderBytes;
  for (uint16_t i = 0; i < entries; ++i) {
    uint8_t e[kEntryHeaderBytes];
    if (int64_t(at) + kEntryHeaderBytes > size || !ReadAt(handle, at, e, kEntryHeaderBytes)) return false;
    if (codePage == 0 || LoadLe16(e + kEntryCodePageOffset) == codePage) {
      entry = at;
      return true;
    }
    const uint32_t next = LoadLe32(e + kEntryNextOffset);
    const uint64_t nextAt = kind == FontFileKind::kNt ? uint64_t(at) + next : next;
    if (nextAt <= at || nextAt >= uint64_t(size)) return false;  // no way forward
    at = uint32_t(nextAt);
  }
  return false;
}

uint8_t* LoadCodePageFile(uint16_t handle, const uint8_t* header, FontFileKind kind, uint16_t codePage, int64_t size,
                          int* height) {
  uint32_t entry = 0;
  if (!FindEntry(handle, header, kind, codePage, size, entry)) return nullptr;
  uint8_t info[kInfoHeaderBytes];
  uint32_t at = entry + kEntryHeaderBytes;
  if (!ReadAt(handle, at, info, kInfoHeaderBytes)) return nullptr;
  const uint16_t fonts = LoadLe16(info + kInfoFontCountOffset);
  at += kInfoHeaderBytes;
  // The wanted height when a font has it; else the first font, or the first
  // 16-line font when the first one is another height.
  struct Choice {
    int height = 0;
    uint32_t at = 0;
  } wanted, first, sixteen;
  for (uint16_t i = 0; i < fonts && wanted.height == 0; ++i) {
    uint8_t f[kFontHeaderBytes];
    if (int64_t(at) + kFontHeaderBytes > size || !ReadAt(handle, at, f, kFontHeaderBytes)) break;
    const int h = f[0];
    const uint32_t count = LoadLe16(f + kFontCountOffset);
    const uint32_t glyphsAt = at + kFontHeaderBytes;
    const uint64_t end = uint64_t(glyphsAt) + uint64_t(count) * uint64_t(h);
    if (end > uint64_t(size)) break;
    if (UsableFont(h, count)) {
      const Choice here{h, glyphsAt};
      if (*height != 0 && h == *height) wanted = here;
      if (first.height == 0) first = here;
      if (h == kPreferredHeight && sixteen.height == 0) sixteen = here;
    }
    at = uint32_t(end);
  }
  const Choice chosen = wanted.height ? wanted : sixteen.height ? sixteen : first;
  const int chosenHeight = chosen.height;
  const uint32_t chosenAt = chosen.at;
  if (chosenHeight == 0) return nullptr;
  uint8_t* glyphs = ReadGlyphs(handle, chosenAt, chosenHeight);
  if (glyphs) *height = chosenHeight;
  return glyphs;
}

}  // namespace

uint8_t* ScreenFontLoad(const char* path, uint16_t codePage, int* height) {
  const int handle = DosOpenRead(path, kDosModeRead);
  if (handle == kDosNoHandle) return nullptr;
  const auto h = uint16_t(handle);
  uint8_t* glyphs = nullptr;
  uint8_t header[kFileHeaderBytes];
  const int64_t size = DosFileSizeHandle(h);
  if (size > 0 && ReadAt(h, 0, header, size < kFileHeaderBytes ? uint32_t(size) : kFileHeaderBytes)) {
    const FontFileKind kind = size < kFileHeaderBytes ? FontFileKind::kRaw : KindOf(header);
    glyphs = kind == FontFileKind::kRaw ? LoadRaw(h, size, height) : LoadCodePageFile(h, header, kind, codePage, size, height);
  }
  DosCloseHandle(h);
  return glyphs;
}

uint8_t* ScreenFontFind(const char* path, uint16_t codePage, int* height) {
  FindData find;
  if (DosFindFirst(path, kFindFiles, &find)) {
    char name[kPathBytes];
    const size_t folder = size_t(PathFileName(path) - path);
    uint8_t* glyphs = nullptr;
    do {
      const char* found = FindDataName(&find);
      if (folder + std::strlen(found) >= sizeof name) continue;
      std::memcpy(name, path, folder);
      std::strcpy(name + folder, found);
      glyphs = ScreenFontLoad(name, codePage, height);
    } while (!glyphs && DosFindNext(&find));
    DosFindClose(&find);
    return glyphs;
  }
  const char* bare = PathFileName(path);
  return bare != path ? ScreenFontFind(bare, codePage, height) : nullptr;
}

}  // namespace zova
