#pragma once
// Test support for carving real files: the md5 of a stretch of an image,
// and every file the raw search found with the size and end status that
// RawFileEnd settles, by start.
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "base/digest.h"
#include "scan/raw/raw_file_end.h"
#include "scan/raw/raw_scan_module.h"

namespace zova::test {

inline std::string Md5Hex(const std::vector<uint8_t>& image, int64_t start, int64_t size) {
  if (start < 0 || size <= 0 || start + size > int64_t(image.size())) return "-";
  uint8_t d[kMd5DigestSize];
  Md5Buffer(image.data() + start, size_t(size), d);
  char text[2 * kMd5DigestSize + 1];
  for (size_t i = 0; i < kMd5DigestSize; ++i) std::snprintf(text + 2 * i, 3, "%02x", d[i]);
  return text;
}

// A carved file: its type, start and the size RawFileEnd settles.
struct Carved {
  int32_t type = 0;
  std::string name;  // the type's
  int64_t size = 0;
  int32_t status = 0;
};

inline std::map<int64_t, Carved> CarvedFiles(const DeviceScanState& s) {
  std::map<int64_t, Carved> out;
  for (int32_t t = kRawFirstFileType; t < s.rawTypes.typeCount; ++t) {
    const RawFileType& ft = s.rawTypes.types[size_t(t)];
    if (ft.name.empty() || ft.isGroup || RawTypeIsSpecial(ft)) continue;
    for (const RawListedFile& f : RawListFiles(s, t)) out[f.start] = {t, ft.name, f.end.size, f.end.status};
  }
  return out;
}

}  // namespace zova::test
