#pragma once
// Test support: the files of a Btrfs volume found through the reader's
// trees, by path from the top folder of tree 5 (subvolumes entered through
// their directory entries), and read whole through the reader.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/digest.h"
#include "fs/btrfs/btrfs_dir_iter.h"
#include "fs/btrfs/btrfs_items.h"
#include "fs/btrfs/btrfs_reader.h"
#include "volume/file_ref.h"

namespace zova::test {

constexpr uint64_t kBtrfsTopDir = 256;
constexpr uint8_t kBtrfsTypeFile = 1, kBtrfsTypeDir = 2, kBtrfsTypeLink = 7;

struct BtrfsTestFile {
  std::string path;
  BtrfsNodeRef tree;
  uint64_t inode = 0;
  uint8_t type = 0;  // of the directory entry
};

// Every entry under dir in tree, depth first, subvolumes included.
inline void BtrfsWalk(BtrfsReader& reader, BtrfsNodeRef tree, uint64_t dir, const std::string& prefix,
                      const std::function<void(const BtrfsTestFile&)>& visit) {
  BtrfsDirList list;
  FsStatus status = kFsOk;
  if (!list.Open(reader.Access(), tree, kBtrfsDirIndex, dir, status)) return;
  std::vector<BtrfsTestFile> entries;
  do {
    const BtrfsItem& it = list.Item();
    if (it.key.type != kBtrfsDirIndex) break;
    const BtrfsDirEntry e = BtrfsDirEntryParse(it.data, it.size);
    if (e.length == 0) continue;
    BtrfsTestFile f{prefix + std::string(reinterpret_cast<const char*>(e.name), e.nameBytes), tree, e.location.objectid,
                    e.fileType};
    if (e.location.type == kBtrfsRootItem) {
      f.tree = reader.TreeRoot(e.location.objectid);
      f.inode = kBtrfsTopDir;
    }
    entries.push_back(f);
  } while (list.Next(status));
  list.Close();
  for (const BtrfsTestFile& f : entries) {
    visit(f);
    if (f.type == kBtrfsTypeDir && f.tree) BtrfsWalk(reader, f.tree, f.inode, f.path + "/", visit);
  }
}

inline std::vector<BtrfsTestFile> BtrfsAllFiles(BtrfsReader& reader) {
  std::vector<BtrfsTestFile> files;
  BtrfsWalk(reader, reader.fsTreeRoot, kBtrfsTopDir, "", [&](const BtrfsTestFile& f) { files.push_back(f); });
  return files;
}

// A file of the reader opened into ref, with its extents; false when it
// cannot be opened.
inline bool BtrfsOpenFile(BtrfsReader& reader, const BtrfsTestFile& f, FileRef& ref) {
  BtrfsFileRefInit(ref, reader.device, &reader, 0);
  BtrfsOpenRequest request;
  request.treeRoot = f.tree;
  request.inode = f.inode;
  FsStatus status = kFsOk;
  BtrfsHandleOpen(*AsBtrfsHandle(ref.handle), reader.HandleContext(), request, nullptr, 0, status);
  return status == kFsOk;
}

struct BtrfsTestRead {
  std::string md5;
  int64_t size = 0;
  FsStatus status = kFsOk;  // the first read's that was not 0
};

inline std::string HexOf(const uint8_t* bytes, size_t n) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < n; ++i) out += {kDigits[bytes[i] >> 4], kDigits[bytes[i] & 15]};
  return out;
}

// The MD5 of the file's bytes read in pieces of chunk bytes.
inline BtrfsTestRead BtrfsReadFile(const FileRef& ref, int32_t chunk = 65536) {
  BtrfsTestRead r;
  r.size = FileRefGetSize(ref, false);
  HashContext md5;
  Md5Init(md5);
  std::vector<uint8_t> buffer(static_cast<size_t>(chunk));
  for (int64_t at = 0; at < r.size;) {
    const int32_t want = int32_t(std::min<int64_t>(chunk, r.size - at));
    const FsRead got = FileRefReadData(ref, want, buffer.data(), at, ReadOptions{}, 0);
    if (got.status != kFsOk && r.status == kFsOk) r.status = got.status;
    if (got.done <= 0) break;
    Md5Update(md5, buffer.data(), size_t(got.done));
    at += got.done;
  }
  Md5Final(md5);
  r.md5 = HexOf(HashDigest(md5), kMd5DigestSize);
  return r;
}

}  // namespace zova::test
