#pragma once
// Test support: every item of an opened volume's tree as the panels show
// it, each folder opened in turn, and an item's data read whole.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "base/digest.h"
#include "base/strings.h"
#include "base/utf.h"
#include "volume/display_flags.h"
#include "volume/file_ref.h"
#include "volume/fs_volume.h"
#include "volume/item_entries.h"
#include "volume/vfs_item_file_record.h"
#include "volume/vfs_iter.h"

namespace zova::test {

inline std::string Utf8(const char16_t* s) {
  char out[1024];
  const int n = WideToUtf8Core(s, out, WStrLenMax(s, 1 << 10), int(sizeof out) - 1);
  return std::string(out, size_t(std::max(n, 0)));
}

struct Listed {
  std::string path;
  bool folder = false;
  bool deleted = false;
  int64_t size = 0;
  VfsItemId id;
};

// Paths are below the folder node given.
inline std::vector<Listed> ListTree(FsVolume& volume, int32_t from = kVfsRootNode) {
  std::vector<Listed> out;
  std::vector<std::pair<int32_t, std::string>> pending = {{from, ""}};
  while (!pending.empty()) {
    const auto [node, prefix] = pending.back();
    pending.pop_back();
    VolumeOpenNode(volume, node, 0);
    VfsIterator it;
    if (!VfsIterInit(volume, node, true, it)) continue;
    do {
      VfsItemId id = VfsIterNext(volume, it);
      if (id.entry == kVfsIterNodeItem) id = {id.node, kVfsNodeItem};
      ItemFileRecord r;
      if (!volume.VolumeReadItemEntry(id, 0, &r, 0, nullptr, nullptr)) continue;
      Listed l{prefix + Utf8(r.name), (r.attributes & kVfsAttrFolder) != 0, (r.displayFlags & kDisplayRemoved) != 0,
               r.size, id};
      if (l.folder && !(volume.Flags(id.node) & kVfsEmpty)) pending.push_back({id.node, l.path + "/"});
      out.push_back(l);
    } while (VfsIterCount(volume, it));
  }
  return out;
}

// The MD5 of an item's data read through its reference, as hex; "read
// failed" when a read fails.
inline std::string FileRefMd5(const FileRef& ref) {
  HashContext md5;
  Md5Init(md5);
  const int64_t size = FileRefGetSize(ref, false);
  std::vector<uint8_t> buffer(64 * 1024);
  for (int64_t at = 0; at < size;) {
    const int32_t want = int32_t(std::min<int64_t>(int64_t(buffer.size()), size - at));
    const FsRead r = FileRefReadData(ref, want, buffer.data(), at, ReadOptions{}, 0);
    if (r.status != kFsOk || r.done <= 0) return "read failed";
    Md5Update(md5, buffer.data(), size_t(r.done));
    at += r.done;
  }
  Md5Final(md5);
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < kMd5DigestSize; ++i) {
    out += kDigits[HashDigest(md5)[i] >> 4];
    out += kDigits[HashDigest(md5)[i] & 15];
  }
  return out;
}

}  // namespace zova::test
