/*
 * Opens an NTFS volume on a test reader and flattens its node tree into a map from path to item,
 * which tests compare with reference listings. The constructors leave the volume null when the
 * reader could not be opened, so check it before a walk. The walk shows only what the volume holds
 * at that moment, so the plain view or an assembly has to be requested first. Each node's entries
 * are recorded before its child folders are followed.
 */
#pragma once
// Test support: an NTFS volume over a fixture image, in its plain view or
// assembled, and its tree as the panels show it, with the MD5 of every
// item's data.
#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/utf.h"
#include "fs/ntfs/ntfs_test_reader.h"
#include "fs/ntfs/ntfs_volume.h"
#include "volume/display_flags.h"
#include "volume/fixed_folders.h"
#include "volume/item_entries.h"
#include "volume/navigator.h"
#include "volume/vfs_link.h"

namespace zova::test {

struct SeenItem {
  bool folder = false;
  char state = '-';  // '-' allocated, '*' deleted, '?' found
  int64_t size = 0;
  std::string md5;  // "-" without data
  int64_t record = -1;
  uint32_t displayFlags = 0;
  VfsItemId id;
};
using SeenTree = std::map<std::string, SeenItem>;  // by path, without a leading '/'

inline std::string Utf8Of(const char16_t* name) {
  const int n = WideToUtf8Core(name, nullptr, -1, 0);
  std::string out(size_t(std::max(0, n)), '\0');
  if (n > 0) WideToUtf8(name, out.data(), -1, n);
  return out;
}

// Reads pieces of up to 1 MiB and advances by the bytes actually returned, so short reads are
// fine: 2.5 MiB takes at least three reads. A failed or zero-byte read gives "-" instead of the
// hash of a partial file, and also keeps the loop from spinning. Empty data still gets a real MD5.
inline std::string DataMd5Of(FileRef& ref) {
  const int64_t size = FileRefGetSize(ref, false);
  std::vector<uint8_t> all;
  constexpr int32_t kPiece = 1 << 20;
  std::vector<uint8_t> buffer(kPiece);
  for (int64_t at = 0; at < size;) {
    const int32_t want = int32_t(std::min<int64_t>(kPiece, size - at));
    const FsRead r = FileRefReadData(ref, want, buffer.data(), at, ReadOptions{}, 0);
    if (r.status != kFsOk || r.done <= 0) return "-";
    all.insert(all.end(), buffer.begin(), buffer.begin() + r.done);
    at += r.done;
  }
  return Md5Hex(all);
}

class NtfsVolumeOver {
 public:
  explicit NtfsVolumeOver(const NtfsFixture& fixture) : reader_(fixture) {
    if (!reader_.reader) return;
    volume = std::make_unique<NtfsVolume>(*reader_.reader);
    reader_.reader->Navigator().volume = volume.get();
    VolumeEnsureExtraRoot(*volume);
  }
  NtfsVolumeOver(const std::filesystem::path& image, int64_t start) : reader_(image, start) {
    if (!reader_.reader) return;
    volume = std::make_unique<NtfsVolume>(*reader_.reader);
    reader_.reader->Navigator().volume = volume.get();
    VolumeEnsureExtraRoot(*volume);
  }
  // Members are destroyed in reverse order of declaration, which would end the reader before the
  // volume built on it; the reset makes the volume go first.
  ~NtfsVolumeOver() { volume.reset(); }

  NtfsReader* reader() { return reader_.reader.get(); }

  // The tree from the volume node; data read when withData.
  SeenTree Walk(bool withData = true) {
    SeenTree out;
    Folder(kVfsVolumeNode, "", out, withData, 0);
    return out;
  }

  std::unique_ptr<NtfsVolume> volume;

 private:
  VfsEntryRecord Record(VfsItemId id) {
    VfsEntryRecord r;
    FsStatus status = kFsOk;
    // A failed read may leave the record half filled, so it is replaced by a default one and the
    // walk goes on.
    if (!volume->VolumeReadItemDetails(id, r, status, kVfsReadComplete, true, 0)) r = VfsEntryRecord();
    return r;
  }
  static char State(uint32_t d) { return (d & kDisplayRemoved) ? '*' : (d & kDisplayFound) ? '?' : '-'; }

  void Folder(int32_t node, const std::string& path, SeenTree& out, bool withData, int depth) {
    NtfsVolume& v = *volume;
    // Bounds the recursion should links between folders form a loop.
    if (depth > 64) return;
    VolumeOpenNode(v, node, 0);
    for (int32_t e = 0; e < v.Row(node).entries.Count(); ++e) {
      const VfsItemId id{node, e};
      const VfsEntryRecord r = Record(id);
      SeenItem s;
      s.folder = r.attributes & kVfsAttrFolder;
      s.state = State(r.displayFlags);
      s.size = r.size;
      // The record number is the upper half of the position; the unsigned shift brings in no sign
      // bits.
      s.record = int64_t(uint64_t(r.position) >> 32);
      s.displayFlags = r.displayFlags;
      s.id = id;
      s.md5 = "-";
      if (withData) {
        FileRef ref;
        if (v.VolumeReadItemEntry(id, 0, nullptr, 0, &ref, nullptr)) s.md5 = DataMd5Of(ref);
        FileRefClose(ref);
      }
      out[path + Utf8Of(r.name)] = s;
    }
    std::vector<int32_t> children;
    for (int32_t i = 0; i < v.Row(node).children.Count(); ++i) children.push_back(v.Row(node).children.At(i));
    // The root goes first; a later child that yields the same path replaces its item.
    std::stable_partition(children.begin(), children.end(), [](int32_t c) { return c == kVfsRootNode; });
    for (const int32_t child : children) {
      const bool listed = child >= kVfsRootNode || child == kVfsMetaDataNode || child == kVfsNonameNode;
      if (!v.InRange(child) || (node == kVfsVolumeNode && !listed)) continue;
      // An alias keeps its own name and flags, while its record and contents come from the target.
      const int32_t target = VfsResolveAlias(v, child);
      std::string childPath;
      // The root adds neither an item nor a prefix, hence "README.TXT" and not "$Root/README.TXT".
      if (!(node == kVfsVolumeNode && child == kVfsRootNode)) {
        VfsEntryRecord r = Record({child, kVfsNodeItem});
        if (r.name[0] == 0) v.VfsSyntheticName(target, r.name, kVfsEntryNameMax + 1);
        childPath = path + Utf8Of(r.name);
        SeenItem s;
        s.folder = true;
        s.state = State(r.displayFlags);
        s.record = v.InRange(target) ? v.Node(target).key1 : -1;
        s.displayFlags = r.displayFlags;
        s.id = {child, kVfsNodeItem};
        s.md5 = "-";
        out[childPath] = s;
        childPath += "/";
      }
      if (v.InRange(target)) Folder(target, childPath, out, withData, depth + 1);
    }
  }

  NtfsTestReader reader_;
};

}  // namespace zova::test
