// Images made at test time by btrfs-progs and the kernel, read back through
// the reader file by file against what was written: mkfs.btrfs -r (inline
// extents, thousands of files, small nodes so the trees have levels), and,
// when the test may mount (root), zlib, LZO and zstd folders, a reflink copy
// with a partial overwrite, preallocated and sparse files, a subvolume
// with a read-only snapshot and a change made after it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/digest.h"
#include "fs/btrfs/btrfs_super.h"
#include "fs/btrfs/btrfs_test_tree.h"
#include "volume/test_device.h"

namespace zova {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// Gives back what std::system returns, 0 when the command succeeded. The redirection is added at
// the end, so in a chain joined by && it applies to the last command.
int Shell(const std::string& command, const fs::path& log) {
  return std::system((command + " >>'" + log.string() + "' 2>&1").c_str());
}

std::string Md5Of(const Bytes& b) {
  uint8_t digest[kMd5DigestSize];
  Md5Buffer(b.data(), b.size(), digest);
  return test::HexOf(digest, kMd5DigestSize);
}

// A linear congruential generator with 32-bit wraparound: the same seed gives the same bytes on
// each run. Bits 23 to 30 of the state are taken because the low bits of such a generator repeat
// after short periods.
Bytes Noise(size_t n, uint32_t seed) {
  Bytes b(n);
  for (uint8_t& x : b) x = uint8_t((seed = seed * 1103515245 + 12345) >> 23);
  return b;
}

// Repetitive lines that compress well, the counterpart to Noise. The seed is part of each line, so
// files of equal length still differ, and the last line is cut to give exactly n bytes.
Bytes Text(size_t n, int seed) {
  Bytes b;
  for (int line = 0; b.size() < n; ++line) {
    const std::string s = "line " + std::to_string(line) + " of file " + std::to_string(seed) + "\n";
    b.insert(b.end(), s.begin(), s.end());
  }
  b.resize(n);
  return b;
}

// What was written, by path from the top folder.
using Expected = std::map<std::string, Bytes>;

void WriteFile(const fs::path& path, const Bytes& b) {
  // The stream is a temporary, closed at the end of this statement, so a shell command that
  // follows finds the whole file.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

// Writing a path again replaces its expectation as well, which the later change to sub/f7 relies
// on.
void Write(const fs::path& root, const std::string& path, const Bytes& b, Expected& expected) {
  fs::create_directories((root / path).parent_path());
  WriteFile(root / path, b);
  expected[path] = b;
}

using Inspect = std::function<void(const std::string& path, const BtrfsHandle& h)>;

// Every expected file read through the reader of the image, each handle
// shown to inspect; the number of files compared.
size_t Compare(const fs::path& image, const Expected& expected, const Inspect& inspect = nullptr) {
  std::ifstream in(image, std::ios::binary);
  Bytes sb(kBtrfsSuperblockBytes);
  in.seekg(kBtrfsSuperblockOffset);
  in.read(reinterpret_cast<char*>(sb.data()), std::streamsize(sb.size()));
  BtrfsParams params;
  VolumeProbe probe;
  EXPECT_TRUE(BtrfsProbeSuperblock(sb.data(), kBtrfsSuperblockBytes, &params, probe, kBtrfsSuperblockOffset, kFsOk));
  EXPECT_EQ(probe.primary, kCopyValid);
  test::ImageDisk disk(image);
  EXPECT_NE(disk.device(), nullptr);
  // ASSERT macros need a void function, so the return is written out. The count of 0 then fails
  // the caller's comparison too.
  if (!disk.device()) return 0;
  BtrfsReader reader(disk.device(), params);
  std::map<std::string, test::BtrfsTestFile> files;
  for (const test::BtrfsTestFile& f : test::BtrfsAllFiles(reader)) files[f.path] = f;
  size_t compared = 0;
  for (const auto& [path, bytes] : expected) {
    const auto it = files.find(path);
    EXPECT_NE(it, files.end()) << path;
    // A missing file is reported and skipped; the rest are still compared and the returned count
    // falls short.
    if (it == files.end()) continue;
    FileRef ref;
    EXPECT_TRUE(test::BtrfsOpenFile(reader, it->second, ref)) << path;
    // The handle is shown before FileRefClose ends its use, so inspect has to copy whatever it
    // wants to keep.
    if (inspect) inspect(path, *AsBtrfsHandle(ref.handle));
    const test::BtrfsTestRead got = test::BtrfsReadFile(ref, 70000);
    EXPECT_EQ(got.size, int64_t(bytes.size())) << path;
    EXPECT_EQ(got.md5, Md5Of(bytes)) << path;
    EXPECT_EQ(got.status, kFsOk) << path;
    FileRefClose(ref);
    ++compared;
  }
  return compared;
}

TEST(BtrfsMadeImages, MkfsRootdirImageReadsBackEveryFile) {
  test::TempFolder folder("zova-btrfs-mkfs");
  const fs::path src = folder / "src", image = folder / "btrfs.img", log = folder / "log";
  Expected expected;
  // Sizes run from 20 to 1519 bytes and start over at file 1500, which again has 20 bytes but
  // other text.
  for (int i = 0; i < 3000; ++i)
    Write(src, "many/file-" + std::to_string(i) + ".txt", Text(20 + i % 1500, i), expected);
  Write(src, "big/noise.bin", Noise(300000, 1), expected);
  Write(src, "big/text.txt", Text(200000, 2), expected);
  Write(src, "empty.txt", {}, expected);
  Write(src, "nested/a/b/c/deep.bin", Noise(5000, 3), expected);
  // The path is looked up by its UTF-8 bytes, so the file is found only if its name comes through
  // the reader's conversion unchanged.
  Write(src, "Ünïcödé 名前.txt", Text(700, 4), expected);
  Write(src, std::string(200, 'n') + ".txt", Text(3000, 5), expected);
  // Creates a sparse file of 256 MiB that takes up space only where mkfs writes.
  ASSERT_EQ(Shell("truncate -s 256M '" + image.string() + "'", log), 0);
  // -r fills the image from the folder without a mount, so this test needs no root; -n sets the
  // node size.
  ASSERT_EQ(Shell("mkfs.btrfs -q -f -n 4096 -r '" + src.string() + "' '" + image.string() + "'", log), 0)
      << "mkfs.btrfs (btrfs-progs, see tools/deps.sh) failed; its output is in " << log;
  EXPECT_EQ(Compare(image, expected), expected.size());

  // 4 KiB nodes and thousands of files: the file-system tree has levels.
  std::ifstream in(image, std::ios::binary);
  // Compare keeps its reader to itself, so the superblock is read and probed again for a look at
  // the tree.
  Bytes sb(kBtrfsSuperblockBytes);
  in.seekg(kBtrfsSuperblockOffset);
  in.read(reinterpret_cast<char*>(sb.data()), std::streamsize(sb.size()));
  BtrfsParams params;
  VolumeProbe probe;
  ASSERT_TRUE(BtrfsProbeSuperblock(sb.data(), kBtrfsSuperblockBytes, &params, probe, kBtrfsSuperblockOffset, kFsOk));
  test::ImageDisk disk(image);
  BtrfsReader reader(disk.device(), params);
  // Must stop the test on null, since the next line reads through the pointer.
  ASSERT_NE(reader.fsTreeRoot, nullptr);
  // Level 0 is a single leaf. The INODE_ITEMs of the 3000 small files alone take 3000 * 160 =
  // 480000 bytes, far more than a 4 KiB leaf holds.
  EXPECT_GE(reader.fsTreeRoot->level, 1);
}

// Mounted at a folder while it lives; unmounted however the test ends.
class Mount {
 public:
  // The options are appended directly after "loop", so a non-empty string has to begin with a
  // comma: ",compress-force=zlib" gives "loop,compress-force=zlib".
  Mount(const fs::path& image, const fs::path& at, const std::string& options, const fs::path& log) : at_(at) {
    fs::create_directories(at);
    mounted_ = Shell("mount -o loop" + options + " '" + image.string() + "' '" + at.string() + "'", log) == 0;
  }
  ~Mount() {
    // Runs on an early return from a failed ASSERT or a skip too, and does nothing if the mount
    // never succeeded.
    if (mounted_) std::system(("umount '" + at_.string() + "'").c_str());
  }
  bool ok() const { return mounted_; }

 private:
  fs::path at_;
  bool mounted_ = false;
};

TEST(BtrfsMadeImages, KernelWrittenExtentsReadBack) {
  if (geteuid() != 0) GTEST_SKIP() << "a loop mount needs root";
  test::TempFolder folder("zova-btrfs-mount");
  const fs::path image = folder / "btrfs.img", mnt = folder / "mnt", stage = folder / "stage", log = folder / "log";
  ASSERT_EQ(Shell("truncate -s 300M '" + image.string() + "'", log), 0);
  ASSERT_EQ(Shell("mkfs.btrfs -q -f '" + image.string() + "'", log), 0);
  Expected expected;
  // Copies a staged file to the same path in the mounted volume, so that the kernel writes its
  // extents.
  const auto copy = [&](const std::string& path) {
    fs::create_directories((mnt / path).parent_path());
    return Shell("cp '" + (stage / path).string() + "' '" + (mnt / path).string() + "'", log) == 0;
  };
  // Compression is chosen by a mount option, so each algorithm gets a mount of its own, released
  // at the end of its round.
  for (const std::string algo : {"zlib", "lzo", "zstd"}) {
    Mount m(image, mnt, ",compress-force=" + algo, log);
    if (!m.ok()) GTEST_SKIP() << "the loop mount failed; see " << log;
    // The seeds are the same for the three algorithms, so their folders hold identical bytes and
    // differ only in how they are stored.
    for (const auto& [name, bytes] : std::map<std::string, Bytes>{
             {"text.txt", Text(300000, 1)}, {"noise.bin", Noise(100000, 2)}, {"small.txt", Text(1500, 3)}}) {
      Write(stage, algo + "/" + name, bytes, expected);
      ASSERT_TRUE(copy(algo + "/" + name));
    }
    ASSERT_EQ(Shell("sync", log), 0);
  }
  {
    // The enclosing block ends before Compare runs, so the image is unmounted before it is read.
    Mount m(image, mnt, "", log);
    ASSERT_TRUE(m.ok());
    Bytes original = Noise(262144, 4);
    Write(stage, "plain/original.bin", original, expected);
    ASSERT_TRUE(copy("plain/original.bin"));
    // --reflink=always fails instead of falling back to an ordinary copy, so the clone is certain
    // to share extents with the original.
    ASSERT_EQ(Shell("sync && cp --reflink=always '" + (mnt / "plain/original.bin").string() + "' '" +
                        (mnt / "plain/clone.bin").string() + "' && sync",
                    log),
              0);
    // Has to be recorded before original is patched below: the clone keeps the old bytes.
    expected["plain/clone.bin"] = original;
    // 8 KiB rewritten in the middle: the original now uses parts of its old extent.
    const Bytes patch = Noise(8192, 5);
    std::copy(patch.begin(), patch.end(), original.begin() + 102400);
    expected["plain/original.bin"] = original;
    WriteFile(stage / "patch.bin", patch);
    // seek_bytes makes the seek count bytes, not blocks of 8192, and notrunc keeps the data behind
    // the patch. The write covers 100 KiB to 108 KiB.
    ASSERT_EQ(Shell("dd if='" + (stage / "patch.bin").string() + "' of='" + (mnt / "plain/original.bin").string() +
                        "' bs=8192 seek=102400 oflag=seek_bytes conv=notrunc status=none && sync",
                    log),
              0);
    // Preallocated beyond what was written, and a sparse file.
    Bytes head = Noise(4096, 6);
    WriteFile(stage / "head.bin", head);
    ASSERT_EQ(Shell("fallocate -l 131072 '" + (mnt / "plain/prealloc.bin").string() + "' && dd if='" +
                        (stage / "head.bin").string() + "' of='" + (mnt / "plain/prealloc.bin").string() +
                        "' conv=notrunc status=none",
                    log),
              0);
    // The 126976 bytes that were allocated but not written must read as zeros.
    head.resize(131072, 0);
    expected["plain/prealloc.bin"] = head;
    Bytes sparse(1048576, 0);
    const Bytes middle = Noise(4096, 7);
    std::copy(middle.begin(), middle.end(), sparse.begin() + 524288);
    WriteFile(stage / "middle.bin", middle);
    // seek counts blocks of bs here: 128 * 4096 = 524288, the offset at which middle was placed
    // above.
    ASSERT_EQ(Shell("truncate -s 1M '" + (mnt / "plain/sparse.bin").string() + "' && dd if='" +
                        (stage / "middle.bin").string() + "' of='" + (mnt / "plain/sparse.bin").string() +
                        "' bs=4096 seek=128 conv=notrunc status=none",
                    log),
              0);
    expected["plain/sparse.bin"] = sparse;
    // A subvolume of 3000 files, its read-only snapshot, then one change.
    ASSERT_EQ(Shell("btrfs subvolume create '" + (mnt / "sub").string() + "'", log), 0);
    // The files are staged first and copied over by one cp, which spares a shell for each of the
    // 3000.
    for (int i = 0; i < 3000; ++i) Write(stage, "sub/f" + std::to_string(i), Text(100 + i % 3000, i), expected);
    ASSERT_EQ(Shell("cp -r '" + (stage / "sub").string() + "/.' '" + (mnt / "sub").string() + "'", log), 0);
    ASSERT_EQ(
        Shell("sync && btrfs subvolume snapshot -r '" + (mnt / "sub").string() + "' '" + (mnt / "snap").string() + "'",
              log),
        0);
    // Taken before sub/f7 changes: snap/f7 must still read as its first 107 bytes while sub/f7
    // becomes 5000 bytes of other text.
    for (int i = 0; i < 3000; ++i) expected["snap/f" + std::to_string(i)] = expected["sub/f" + std::to_string(i)];
    Write(stage, "sub/f7", Text(5000, 77), expected);
    ASSERT_TRUE(copy("sub/f7"));
    ASSERT_EQ(Shell("sync", log), 0);
  }
  // The kinds of extent the kernel wrote are there to be read.
  std::map<std::string, std::string> kinds;
  // Boils a handle down to a short string: "inline" with its compression number, then per extent c
  // with that number, z for zeros and p for any other kind. A 4 KiB write at the head of a
  // preallocated file gives "pz".
  const auto describe = [&](const std::string& path, const BtrfsHandle& h) {
    std::string k = h.IsInline() ? "inline" + std::to_string(h.inlineCompression) : "";
    for (const BtrfsDataExtent& e : h.extents)
      k += e.kind == BtrfsExtentKind::kCompressed ? "c" + std::to_string(e.compression)
           : e.kind == BtrfsExtentKind::kZero     ? "z"
                                                  : "p";
    kinds[path] = k;
  };
  // Fills kinds through describe, so it has to run before the checks below.
  EXPECT_EQ(Compare(image, expected, describe), expected.size());
  // A compressed extent covers at most 128 KiB of a file, so 300000 bytes need at least three; the
  // first two are checked.
  EXPECT_EQ(kinds["zlib/text.txt"].substr(0, 4), "c1c1");
  EXPECT_EQ(kinds["lzo/text.txt"].substr(0, 4), "c2c2");
  EXPECT_EQ(kinds["zstd/text.txt"].substr(0, 4), "c3c3");
  // 1500 bytes fit into the leaf, so there is inline data and no extent follows.
  EXPECT_EQ(kinds["zstd/small.txt"], "inline3");
  EXPECT_EQ(kinds["plain/original.bin"], "ppp");  // the last part starts 108 KiB into the first's extent
  EXPECT_EQ(kinds["plain/clone.bin"], "p");
  EXPECT_EQ(kinds["plain/prealloc.bin"], "pz");
  // The holes on both sides of the 4 KiB in the middle add no entry to extents.
  EXPECT_EQ(kinds["plain/sparse.bin"], "p");
}

}  // namespace
}  // namespace zova
