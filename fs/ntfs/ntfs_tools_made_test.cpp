// The NTFS write tools on volumes made at test time by mkntfs: an MFT that
// grows past its allocation and its bitmap, a directory index that splits
// into several levels and shrinks again, a repair of a damaged index and
// one stopped by a full volume, and the refusals of bad input: a full
// volume, runs that leave the volume, clusters the bitmap calls free, an
// index that loops. ntfs-3g's ntfsfix and The Sleuth Kit check each result.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <string>

#include "base/endian.h"
#include "base/message_ids.h"
#include "device/change_levels.h"
#include "fs/common/ntfs_fixup.h"
#include "fs/common/ntfs_record.h"
#include "fs/ntfs/ntfs_attr_read.h"
#include "fs/ntfs/ntfs_clusters.h"
#include "fs/ntfs/ntfs_dir_index.h"
#include "fs/ntfs/ntfs_file_create.h"
#include "fs/ntfs/ntfs_index_edit.h"
#include "fs/ntfs/ntfs_index_node.h"
#include "fs/ntfs/ntfs_mft.h"
#include "fs/ntfs/ntfs_protect.h"
#include "fs/ntfs/ntfs_test_write.h"
#include "fs/ntfs/ntfs_tools.h"
#include "fs/ntfs/ntfs_write_flush.h"
#include "fs/ntfs/ntfs_write_held.h"

namespace zova {
namespace {

using test::ScriptedQuestions;
using test::WriteVolume;

// NTFS gives the root directory this fixed record number.
constexpr uint32_t kRoot = 5;

// A linear congruential generator: the same seed gives the same bytes, so a test can compare
// against content it made earlier. The byte comes from bits 16 to 23, as the lowest bits of such a
// generator repeat after a short period.
std::vector<uint8_t> Random(size_t n, uint32_t seed) {
  std::vector<uint8_t> out(n);
  uint32_t x = seed;
  for (uint8_t& b : out) {
    x = x * 1103515245u + 12345u;
    b = uint8_t(x >> 16);
  }
  return out;
}

// Runs engine steps as one tool run.
NtfsToolResult RunSteps(WriteVolume& v, const std::function<void(NtfsReader&)>& steps) {
  // Reports a change whatever the steps did. A step that fails shows through its own EXPECT or
  // ASSERT, and an ASSERT inside the steps leaves just that lambda, not the test.
  return test::RunTool(v, [&](NtfsReader& r) {
    steps(r);
    return NtfsToolResult{true, true, -1};
  });
}

NtfsAttrTable Open(NtfsReader& r, uint32_t n) {
  NtfsAttrTable t;
  FsStatus s = kFsOk;
  // EXPECT rather than ASSERT, since an ASSERT cannot return from a function that has a value to
  // give back.
  EXPECT_TRUE(NtfsAttrTableOpen(t, r, NtfsRecordRef{-1, n}, s, ReadOptions{}, 0)) << "record " << n;
  return t;
}

// A new empty file named name in directory dir; its record.
int64_t NewFile(NtfsReader& r, uint32_t dir, const std::u16string& name) {
  // The parent is opened anew on each call, so a loop of calls in one run starts each time from
  // the index as the previous flush left it.
  NtfsAttrTable parent = Open(r, dir), file;
  const FsStatus s = NtfsCreateFile(parent, file, name, 0, NtfsNewFileTimes(), 0);
  EXPECT_EQ(s, kFsOk) << std::string(name.begin(), name.end());
  if (s != kFsOk) return -1;
  EXPECT_EQ(NtfsFileFlush(file), kFsOk);
  EXPECT_EQ(NtfsFileFlush(parent), kFsOk);
  return file.baseRecord.number;
}

// Cuts each unit to a char, which is right for the ASCII names used in these tests.
std::string Narrow(const std::u16string& s) { return std::string(s.begin(), s.end()); }

// The names fls lists directly in a directory (by its path prefix).
std::set<std::string> ListedIn(const WriteVolume& v, const std::string& dir) {
  std::set<std::string> out;
  for (const WriteVolume::Listed& l : v.Fls()) {
    // rfind with position 0 tests for a prefix. With dir "big", the path "big/a" gives "a",
    // "bigger/a" fails on the slash, and "big/x/y" is dropped below because its rest still holds a
    // slash.
    if (l.deleted || l.path.rfind(dir + "/", 0) != 0) continue;
    const std::string rest = l.path.substr(dir.size() + 1);
    if (rest.find('/') == std::string::npos) out.insert(rest);
  }
  return out;
}

// The names of the directory's index as its tree gives them, checked to
// come in the volume's collation.
std::vector<std::u16string> TreeNames(NtfsReader& r, uint32_t dir, FsStatus& status) {
  NtfsAttrTable t = Open(r, dir);
  NtfsDirIndexSource source(t);
  NtfsIndexCursor c;
  std::vector<std::u16string> names;
  if (!NtfsIndexOpenDir(c, source, ReadOptions{}, status)) return names;
  // Opening the cursor already stands on the first entry, hence do rather than while. When the
  // walk breaks off, the names read so far are returned and status tells why.
  do {
    const std::optional<std::u16string> n = NtfsIndexEntryName(c.entry);
    if (n) {
      // Strictly less: a name listed twice fails here just as one out of order does.
      EXPECT_TRUE(names.empty() || NtfsNameCompareUpcase(r.upcase, names.back(), *n) < 0);
      names.push_back(*n);
    }
  } while (NtfsIndexNext(c, status));
  return names;
}

std::set<std::string> TreeSet(NtfsReader& r, uint32_t dir) {
  FsStatus s = kFsOk;
  std::set<std::string> out;
  for (const std::u16string& n : TreeNames(r, dir, s)) out.insert(Narrow(n));
  // Besides the names, the walk has to reach its end without an error.
  EXPECT_EQ(s, kFsOk);
  return out;
}

class NtfsMadeToolsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test::HasTool("mkntfs") || !test::HasTool("ntfsfix") || !test::HasTool("fls")) {
      GTEST_SKIP() << "ntfs-3g and sleuthkit are needed (Debian packages ntfs-3g, sleuthkit)";
    }
    ASSERT_TRUE(v.Make("48M", 4096));
    ASSERT_TRUE(v.Attach());
  }
  // Needs the volume detached, since the outside tools read the image file.
  void ExpectClean() {
    std::string report;
    EXPECT_TRUE(v.FsckClean(&report)) << report;
  }
  // Marks every free cluster used (or frees them again): a full volume.
  void Fill(bool set) {
    RunSteps(v, [&](NtfsReader& r) {
      if (!set) {
        // Frees exactly the ranges the last Fill(true) took, so clusters that were in use before
        // it stay in use.
        for (const NtfsClusterRange& c : filled) EXPECT_EQ(NtfsFreeClusters(r, c.end - c.first, c.first), kFsOk);
        return;
      }
      filled.clear();
      NtfsAttrEntry* data = NtfsVolumeBitmapData(r);
      ASSERT_NE(data, nullptr);
      // One bit for a cluster, rounded up to whole bytes: 12289 clusters need 1537 bytes.
      std::vector<uint8_t> bits(size_t((r.clusterBound + 7) / 8), 0);
      TransferCursor c{bits.data(), int32_t(bits.size()), ReadOptions{}, 0, TransferMode::Read};
      ASSERT_EQ(NtfsAttrRead(&r, data, c, 0), kFsOk);
      for (int64_t b = 0; b < r.clusterBound;) {
        if (bits[size_t(b / 8)] & (1u << (b % 8))) {
          ++b;
          continue;
        }
        // Finds the end of the free run, which is exclusive. A first byte of 0xE7 has bits 3 and 4
        // clear, so b = 3 and e = 5, and two clusters are taken from 3 on.
        int64_t e = b;
        while (e < r.clusterBound && !(bits[size_t(e / 8)] & (1u << (e % 8)))) ++e;
        EXPECT_EQ(NtfsBitmapSetRange(r, true, e - b, b), kFsOk);
        filled.push_back({b, e});
        b = e;
      }
    });
  }

  WriteVolume v;
  ScriptedQuestions q;
  // Set by Fill(true) and needed by the Fill(false) that follows it.
  std::vector<NtfsClusterRange> filled;
};

TEST_F(NtfsMadeToolsTest, CopiesGrowTheMftPastItsAllocationAndItsBitmap) {
  constexpr int kFiles = 70;  // 27 records to begin with, 28 allocated, 64 in the $MFT bitmap
  std::vector<std::vector<uint8_t>> contents;
  for (int i = 0; i < kFiles; ++i) {
    contents.push_back(Random(size_t(100 + i), uint32_t(i)));
    v.folder().WriteBytes("f" + std::to_string(i) + ".txt", contents.back());
  }
  // The copies share one held set, so the MFT has to grow again and again on top of growth that is
  // not yet on the disk.
  RunSteps(v, [&](NtfsReader& r) {
    for (int i = 0; i < kFiles; ++i) {
      q.source = test::U16("T:\\f" + std::to_string(i) + ".txt");
      EXPECT_TRUE(NtfsCopyFileInCommand(r, kRoot, u"\\").changed);
    }
  });
  // No question and no error: the names were free and each step succeeded.
  EXPECT_TRUE(q.shown.empty());
  v.Detach();
  ExpectClean();
  for (int i = 0; i < kFiles; ++i) {
    const std::string name = "f" + std::to_string(i) + ".txt";
    ASSERT_EQ(v.CountListed(name), 1) << name;
    EXPECT_EQ(v.IcatMd5(v.Address(name)), test::Md5Of(contents[size_t(i)])) << name;
  }
  const std::string mft = v.Shell("istat vol.img 0");
  // Reads the first "size: " after the attribute's type in istat's text; the 6 skips the label
  // itself.
  const auto sizeOf = [&](const std::string& type) {
    const size_t at = mft.find(type);
    const size_t s = mft.find("size: ", at);
    return std::stoll(mft.substr(s + 6));
  };
  // Records take 1024 bytes, so 28 of them filled the old allocation. The 27 first records and 70
  // copies make 97, which need 13 bytes of bitmap; in steps of 8 bytes that is 16, where 64
  // records fitted in 8.
  EXPECT_GT(sizeOf("$DATA"), 28 * 1024) << mft;
  EXPECT_GE(sizeOf("$BITMAP"), 16) << mft;
  const auto bytes = v.Bytes();
  test::NtfsTestVolume vol;
  ASSERT_TRUE(vol.LoadImage(bytes, 0));
  const auto data = vol.NonResidentData(0, kNtfsAttrData, {});
  const auto mirror = vol.NonResidentData(1, kNtfsAttrData, {});
  ASSERT_TRUE(data && mirror);
  // The mirror is shorter than the MFT, so it is compared over its own length with the start of
  // $DATA.
  EXPECT_TRUE(std::equal(mirror->begin(), mirror->end(), data->begin()));
}

TEST_F(NtfsMadeToolsTest, ARunAfterDiscardedChangesStartsFromTheVolumeAsItReads) {
  // Enough files to grow the MFT: what the reader kept of that growth must
  // go with the discarded changes.
  const int64_t records = v.reader().mftRecordCount;
  // Goes straight to NtfsToolRun, so that the changes are still held afterwards and can be
  // discarded.
  const NtfsToolResult held = NtfsToolRun(v.reader(), [&](NtfsReader& r) {
    for (int i = 0; i < 8; ++i) EXPECT_GE(NewFile(r, kRoot, test::U16("gone " + std::to_string(i))), 0);
    return NtfsToolResult{true, true, -1};
  });
  ASSERT_TRUE(held.ran);
  // The reader does count the growth while it is held; without this the test would prove nothing
  // about dropping it.
  EXPECT_GT(v.reader().mftRecordCount, records);
  EXPECT_TRUE(DevDiscardAllChanges(v.device()));
  const std::vector<uint8_t> content = Random(20000, 77);
  v.folder().WriteBytes("kept.bin", content);
  q.source = u"T:\\kept.bin";
  const NtfsToolResult kept = test::RunTool(v, [](NtfsReader& r) { return NtfsCopyFileInCommand(r, kRoot, u"\\"); });
  ASSERT_TRUE(kept.changed);
  // Records count from 0, so the first one past the old end has the old count as its number. A
  // higher number would mean the reader still counted the discarded records.
  EXPECT_EQ(kept.newRecord, records) << "the next record after the MFT's end as the volume has it";
  const int64_t recordBytes = v.reader().mftRecordSize;
  v.Detach();
  ExpectClean();
  const std::string mft = v.Shell("istat vol.img 0");
  const size_t data = mft.find("size: ", mft.find("$DATA"));
  ASSERT_NE(data, std::string::npos) << mft;
  // One record more than at the start, for kept.bin alone.
  EXPECT_EQ(std::stoll(mft.substr(data + 6)), (records + 1) * recordBytes) << "no trace of the discarded growth";
  EXPECT_EQ(v.CountListed("kept.bin"), 1);
  EXPECT_EQ(v.IcatMd5(v.Address("kept.bin")), test::Md5Of(content));
  // The listing holds deleted entries too, and they are not skipped here: even a leftover of a
  // discarded file would fail.
  for (const WriteVolume::Listed& l : v.Fls()) EXPECT_EQ(l.path.rfind("gone", 0), std::string::npos) << l.path;
}

TEST_F(NtfsMadeToolsTest, ADirectoryIndexSplitsIntoLevelsAndShrinksBack) {
  int64_t dir = -1;
  std::set<std::string> expected;
  std::vector<std::pair<std::u16string, int64_t>> files;
  RunSteps(v, [&](NtfsReader& r) {
    NtfsAttrTable root = Open(r, kRoot), made;
    // The ASSERT leaves the lambda alone; dir then stays -1 and the checks after the run fail.
    ASSERT_EQ(NtfsCreateDirectory(root, made, u"big", 0, NtfsNewFileTimes(), 0), kFsOk);
    dir = made.baseRecord.number;
    for (int i = 0; i < 300; ++i) {
      // Long names now and then: fewer entries to a block, more levels.
      std::string name = "entry " + std::to_string(i * 7919 % 1000);
      // The names come in scattered order: i = 1 gives "entry 919", i = 2 gives "entry 838". As
      // 7919 and 1000 share no factor, 300 values of i give 300 different numbers.
      if (i % 5 == 0) name += std::string(150, char('a' + i % 26));
      const int64_t n = NewFile(r, uint32_t(dir), test::U16(name));
      files.push_back({test::U16(name), n});
      expected.insert(name);
    }
  });
  EXPECT_EQ(TreeSet(v.reader(), uint32_t(dir)), expected);
  v.Detach();
  ExpectClean();
  EXPECT_EQ(ListedIn(v, "big"), expected);

  ASSERT_TRUE(v.Attach());
  RunSteps(v, [&](NtfsReader& r) {
    // Takes entries 0, 3, 6 and so on, 100 of the 300, spread over the whole index so that blocks
    // thin out in many places. The later pass skips the same positions and removes the other 200.
    for (size_t i = 0; i < files.size(); i += 3) {
      NtfsAttrTable f = Open(r, uint32_t(files[i].second));
      EXPECT_EQ(NtfsDeleteFile(f), kFsOk) << Narrow(files[i].first);
      expected.erase(Narrow(files[i].first));
    }
  });
  EXPECT_EQ(TreeSet(v.reader(), uint32_t(dir)), expected);
  v.Detach();
  ExpectClean();
  EXPECT_EQ(ListedIn(v, "big"), expected);

  ASSERT_TRUE(v.Attach());
  RunSteps(v, [&](NtfsReader& r) {
    for (size_t i = 0; i < files.size(); ++i) {
      if (i % 3 == 0) continue;
      NtfsAttrTable f = Open(r, uint32_t(files[i].second));
      EXPECT_EQ(NtfsDeleteFile(f), kFsOk) << Narrow(files[i].first);
    }
  });
  // Emptied by deletions, the index must read as empty without an error, or the delete command
  // would refuse the directory.
  EXPECT_TRUE(TreeSet(v.reader(), uint32_t(dir)).empty());
  // The sequence number is read from the record itself, so the command finds the record as listed
  // and has no reason to ask about it.
  const NtfsDeleteItem item{uint32_t(dir), Open(v.reader(), uint32_t(dir)).baseSequence, kRoot, u"big"};
  EXPECT_TRUE(test::RunTool(v, [&](NtfsReader& r) { return NtfsDeleteCommand(r, std::span(&item, 1)); })
                  .changed);
  v.Detach();
  ExpectClean();
  EXPECT_EQ(v.CountListed("big"), 0);
}

// A directory of many names whose index blocks are all in use.
int64_t BigDirectory(WriteVolume& v, std::set<std::string>& names) {
  int64_t dir = -1;
  RunSteps(v, [&](NtfsReader& r) {
    NtfsAttrTable root = Open(r, kRoot), made;
    ASSERT_EQ(NtfsCreateDirectory(root, made, u"dir", 0, NtfsNewFileTimes(), 0), kFsOk);
    dir = made.baseRecord.number;
    // Enough names for an index of several blocks; the tests that use the directory assert the
    // block or level count they need.
    for (int i = 0; i < 120; ++i) {
      const std::string name = "file number " + std::to_string(i);
      NewFile(r, uint32_t(dir), test::U16(name));
      names.insert(name);
    }
  });
  return dir;
}

// The Sleuth Kit also lists the files whose names point to a directory but
// are missing from its index: the index is read through the engine's walk.
TEST_F(NtfsMadeToolsTest, RepairRebuildsADamagedIndexAndAStoppedRepairLosesNothing) {
  std::set<std::string> names;
  const int64_t dir = BigDirectory(v, names);
  v.Detach();
  // One block of the index is lost.
  const std::string runs = v.Shell("istat vol.img " + std::to_string(dir));
  const size_t at = runs.find("$INDEX_ALLOCATION");
  ASSERT_NE(at, std::string::npos) << runs;
  // The cluster numbers follow the line that names the attribute. Reading stops at the first word
  // that is not a number.
  std::istringstream clusters(runs.substr(runs.find('\n', at) + 1));
  std::vector<int64_t> lcns;
  for (int64_t c; clusters >> c;) lcns.push_back(c);
  // With a single cluster the loss of one block would leave no intact block beside it.
  ASSERT_GE(lcns.size(), 2u);
  std::vector<uint8_t> image = v.Bytes();
  // One index block is one cluster of 4096 bytes here. Zeroing it also wipes its signature, so the
  // walk meets a block it cannot accept.
  std::fill_n(image.begin() + ptrdiff_t(lcns[0] * 4096), 4096, uint8_t(0));
  v.folder().WriteBytes("vol.img", image);
  ASSERT_TRUE(v.Attach());
  FsStatus s = kFsOk;
  const std::vector<std::u16string> damaged = TreeNames(v.reader(), uint32_t(dir), s);
  EXPECT_NE(s, kFsOk);
  EXPECT_LT(damaged.size(), names.size());

  // A full volume stops the repair before the old index is touched.
  Fill(true);
  // With no cluster free, the repair has no room for a new index.
  NtfsToolResult r =
      test::RunTool(v, [&](NtfsReader& rd) { return NtfsRepairDirectoryCommand(rd, uint32_t(dir), u"\\dir"); });
  EXPECT_TRUE(q.Shown(kMsgRepairError));
  Fill(false);
  // Compared with what was readable after the damage, not with the full set: the stopped repair
  // must neither lose more names nor bring some back.
  EXPECT_EQ(TreeNames(v.reader(), uint32_t(dir), s), damaged) << "the old index reads as before";
  v.Detach();
  ExpectClean();

  ASSERT_TRUE(v.Attach());
  // Clears the error of the stopped repair, which would otherwise answer the check for
  // kMsgRepairError below.
  q.shown.clear();
  r = test::RunTool(v, [&](NtfsReader& rd) { return NtfsRepairDirectoryCommand(rd, uint32_t(dir), u"\\dir"); });
  EXPECT_TRUE(r.changed);
  EXPECT_FALSE(q.Shown(kMsgRepairError)) << std::hex << q.StatusOf(kMsgRepairError);
  std::set<std::string> rebuilt;
  for (const std::u16string& n : TreeNames(v.reader(), uint32_t(dir), s)) rebuilt.insert(Narrow(n));
  EXPECT_EQ(s, kFsOk);
  // The names from the lost block are back although the old index no longer held them, so they
  // must have come from the files' own records.
  EXPECT_EQ(rebuilt, names);
  v.Detach();
  ExpectClean();
  EXPECT_EQ(ListedIn(v, "dir"), names);
}

TEST_F(NtfsMadeToolsTest, AFullVolumeRefusesACopyAndTakesTheNewFileBack) {
  int64_t longest = 0;
  const int64_t free = NtfsCountFreeClusters(v.reader(), longest);
  v.Detach();
  // Sixteen clusters more than are free, so the size cannot be met however the space is laid out.
  v.folder().WriteBytes("huge.bin", std::vector<uint8_t>(size_t(free + 16) * 4096, 0x5A));
  // Record 6 is the volume's cluster bitmap. Its checksum before and after shows whether a cluster
  // stayed marked.
  const std::string bitmap = v.IcatMd5("6");
  ASSERT_TRUE(v.Attach());
  q.source = u"T:\\huge.bin";
  const NtfsToolResult r = test::RunTool(v, [](NtfsReader& rd) { return NtfsCopyFileInCommand(rd, kRoot, u"\\"); });
  EXPECT_TRUE(q.Shown(kMsgResizeError));
  EXPECT_EQ(q.StatusOf(kMsgResizeError), kFsNoFreeSpace);
  // The file was made and taken back again; the run still counts as a change.
  EXPECT_TRUE(r.changed);
  v.Detach();
  ExpectClean();
  EXPECT_EQ(v.CountListed("huge.bin"), 0);
  EXPECT_EQ(v.IcatMd5("6"), bitmap) << "no cluster stays taken";
}

// Free space only in runs of 64 clusters between the files ntfs-3g wrote
// until the volume was full (each second one on the disk truncated again,
// by ntfs-3g): a copy larger than every run takes several, and one larger
// than all of them together is refused in words, with nothing left taken.
class NtfsFragmentedCopyTest : public ::testing::Test {
 protected:
  // Files until the volume is full: about 21 on 8 MiB.
  static constexpr int kMinFiles = 12, kMaxFiles = 40;
  // The length of each piece file, 64 * 4096 = 262144 bytes, and so of the hole left where one is
  // truncated.
  static constexpr int64_t kRunClusters = 64;

  void SetUp() override {
    if (!test::HasTool("mkntfs") || !test::HasTool("ntfscp") || !test::HasTool("ntfstruncate") ||
        !test::HasTool("ntfsfix") || !test::HasTool("fls")) {
      GTEST_SKIP() << "ntfs-3g and sleuthkit are needed (Debian packages ntfs-3g, sleuthkit)";
    }
    ASSERT_TRUE(v.Make("8M", 4096));
    // Copies equal pieces in until one no longer fits, sorts the files by their first cluster and
    // truncates the 1st, 3rd, 5th and so on of that order. Sorting by place rather than by name is
    // what leaves a full file between two holes, so that they do not join into one long run.
    const std::string made = v.Shell(
        "head -c " + std::to_string(kRunClusters * 4096) + " /dev/zero | tr '\\0' x > piece && i=0 && "
        "while [ $i -lt " + std::to_string(kMaxFiles) + " ] && ntfscp -q vol.img piece /f$i 2> /dev/null; do "
        "i=$((i+1)); done && [ $i -ge " + std::to_string(kMinFiles) + " ] "
        "&& for n in $(ntfsls -i vol.img | awk '$2 ~ /^f/ {print $1}'); do "
        "echo \"$(istat vol.img $n | awk '/Type: .DATA/ {getline; print $1; exit}') $n\"; done "
        "| sort -n | awk 'NR % 2 == 1 {print $2}' > every-second "
        "&& for n in $(cat every-second); do "
        "ntfstruncate vol.img $n 0x80 0 > /dev/null || exit 1; done && echo ok");
    // The closing "ok" is printed when the whole chain succeeded, so empty output means that some
    // step failed.
    ASSERT_FALSE(made.empty()) << "ntfscp or ntfstruncate failed";
    ASSERT_TRUE(v.Attach());
  }
  // The $DATA runs of a record as istat lists its clusters.
  int Runs(const std::string& address) const {
    const std::string text = v.Shell("istat vol.img " + address);
    const size_t at = text.find("Type: $DATA");
    if (at == std::string::npos) return 0;
    std::istringstream clusters(text.substr(text.find('\n', at) + 1));
    int runs = 0;
    // Starts at -2 so that even cluster 0 opens a run. Clusters 10 11 12 40 41 count at 10 and at
    // 40, which gives 2.
    int64_t last = -2;
    for (int64_t c; clusters >> c; last = c) runs += c != last + 1;
    return runs;
  }
  NtfsToolResult Copy(const std::string& name, const std::vector<uint8_t>& content) {
    // Put where the T: paths of the scripted source lead, as with the other copies.
    v.folder().WriteBytes(name, content);
    q.source = test::U16("T:\\" + name);
    return test::RunTool(v, [](NtfsReader& r) { return NtfsCopyFileInCommand(r, kRoot, u"\\"); });
  }

  WriteVolume v;
  ScriptedQuestions q;
};

TEST_F(NtfsFragmentedCopyTest, ACopyTakesSeveralRunsAndOneTooLargeIsRefusedInWords) {
  int64_t longest = 0;
  const int64_t free = NtfsCountFreeClusters(v.reader(), longest);
  // More than any run holds, well below what is free.
  const int64_t needed = 5 * kRunClusters - 7;
  // At least 12 files with every second one emptied leave 6 * 64 = 384 clusters, enough for the
  // 313 needed. The next check makes sure that no single run could hold them.
  ASSERT_GE(free, kMinFiles / 2 * kRunClusters);
  ASSERT_LT(longest, needed);
  const std::vector<uint8_t> content = Random(size_t(needed) * 4096, 45);
  ASSERT_TRUE(Copy("spread.bin", content).changed);
  EXPECT_TRUE(q.shown.empty()) << std::hex << q.StatusOf(kMsgResizeError);

  // More than all the free clusters.
  int64_t after = 0;
  const int64_t left = NtfsCountFreeClusters(v.reader(), after);
  // A file just made has no clusters yet, so the message must give the whole need, left + 1, and
  // not a difference.
  ASSERT_TRUE(Copy("huge.bin", std::vector<uint8_t>(size_t(left + 1) * 4096, 0x5A)).changed);
  ASSERT_TRUE(q.Shown(kMsgResizeError));
  // The refusal is the last text shown, and its extra line carries the words.
  const std::u16string& words = q.texts.back().line;
  EXPECT_EQ(std::string(words.begin(), words.end()),
            "Not enough free space on the volume: the file needs " + std::to_string(left + 1) + " more clusters, " +
                std::to_string(left) + " are free.");
  // The clusters a partly met request had taken must be free again.
  EXPECT_EQ(NtfsCountFreeClusters(v.reader(), after), left) << "nothing stays taken";
  v.Detach();
  std::string report;
  EXPECT_TRUE(v.FsckClean(&report)) << report;
  const std::string address = v.Address("spread.bin");
  EXPECT_EQ(v.IcatMd5(address), test::Md5Of(content));
  // Read a second time through ntfs-3g, so the run list is decoded by two independent readers.
  EXPECT_EQ(v.Shell("ntfscat vol.img /spread.bin | md5sum | cut -c1-32").substr(0, 32), test::Md5Of(content));
  EXPECT_GE(Runs(address), 2);
  EXPECT_EQ(v.CountListed("huge.bin"), 0);
}

// A copied file whose record is then changed on the disk.
struct Target {
  std::string address;
  std::vector<uint8_t> content;
};

// 40000 bytes are far more than a 1024-byte record holds, so the data lies in clusters and has a
// run list to damage. The volume is left detached, as the image is edited next.
Target CopiedFile(WriteVolume& v, ScriptedQuestions& q) {
  Target t{"", Random(40000, 99)};
  v.folder().WriteBytes("target.bin", t.content);
  q.source = u"T:\\target.bin";
  test::RunTool(v, [](NtfsReader& r) { return NtfsCopyFileInCommand(r, kRoot, u"\\"); });
  v.Detach();
  t.address = v.Address("target.bin");
  return t;
}

// Record n of the image, its fixups applied, changed by edit and protected
// again.
void PatchRecord(WriteVolume& v, int64_t n, const std::function<void(std::vector<uint8_t>&)>& edit) {
  std::vector<uint8_t> image = v.Bytes();
  test::NtfsTestVolume vol;
  ASSERT_TRUE(vol.LoadImage(image, 0));
  const int64_t pos = [&] {
    // Looks through the image in steps of the record size for the place that holds record n, so it
    // needs no knowledge of where the MFT lies.
    for (int64_t p = 0; p < int64_t(image.size()); p += 1024)
      if (vol.RecordAt(p) == n) return p;
    return int64_t(-1);
  }();
  ASSERT_GE(pos, 0);
  std::vector<uint8_t> r(image.begin() + pos, image.begin() + pos + 1024);
  // On disk the last two bytes of each sector are replaced by a check value. They have to be
  // restored before the edit and protected again after it, or the reader would reject the record
  // for its fixups and not for the damage meant.
  ASSERT_TRUE(NtfsApplyFixups(r, kNtfsSigFile, 1024));
  edit(r);
  ASSERT_TRUE(NtfsProtectRecord(r));
  std::copy(r.begin(), r.end(), image.begin() + pos);
  v.folder().WriteBytes("vol.img", image);
}

// The first non-resident $DATA run's LCN field of a record, and its width.
size_t DataRunAt(std::vector<uint8_t>& r) {
  // Steps from attribute to attribute by their lengths, so the record must have a $DATA attribute.
  // The offset returned is that of the first run's header byte, which the length and LCN fields
  // follow.
  size_t a = LoadLe16(r.data() + kNtfsFileFirstAttr);
  while (LoadLe32(r.data() + a) != kNtfsAttrData) a += LoadLe32(r.data() + a + 4);
  return a + LoadLe16(r.data() + a + kNtfsAttrRunsOffsetAt);
}

// The first cluster of record n's unnamed $DATA.
int64_t FirstLcn(const test::NtfsTestVolume& vol, int64_t n) {
  std::optional<std::vector<uint8_t>> r = vol.Record(n);
  EXPECT_TRUE(r.has_value());
  if (!r) return -1;
  const std::optional<std::vector<uint8_t>> a = test::NtfsTestVolume::FindAttr(*r, kNtfsAttrData, {});
  EXPECT_TRUE(a && NtfsAttrIsNonResident(*a));
  if (!a) return -1;
  const NtfsRunList list = NtfsDecodeRunList(NtfsAttrRuns(*a), 0, NtfsAttrHighestVcn(*a));
  // An empty run list gives -1, as a record or attribute that is not found does.
  return list.runs.empty() ? -1 : list.runs.front().lcn;
}

TEST_F(NtfsMadeToolsTest, BadRunsAndBitmapsOfTheTargetAreRefusedBeforeAnyWrite) {
  const Target t = CopiedFile(v, q);
  const uint32_t n = uint32_t(std::stoul(t.address));
  struct Case {
    const char* what;
    std::function<void()> damage;
    FsStatus status;
  } cases[] = {
      {"a run past the volume",
       [&] {
         PatchRecord(v, n, [](std::vector<uint8_t>& r) {
           // The header byte gives the field widths: 0x21 means one length byte followed by two
           // LCN bytes.
           const size_t run = DataRunAt(r);
           const int lengthBytes = r[run] & 0x0F, lcnBytes = r[run] >> 4;
           // Fills the LCN with 0xF0 and a top byte of 0x7F. The clear sign bit keeps the number
           // positive: two bytes give 0x7FF0 = 32752, where 48 MiB hold 12288 clusters of 4096
           // bytes.
           for (int i = 0; i < lcnBytes; ++i) r[run + 1 + size_t(lengthBytes + i)] = i + 1 == lcnBytes ? 0x7F : 0xF0;
         });
       },
       kFsPastRegion},
      {"clusters the bitmap calls free",
       [&] {
         std::vector<uint8_t> image = v.Bytes();
         test::NtfsTestVolume vol;
         ASSERT_TRUE(vol.LoadImage(image, 0));
         const int64_t lcn = FirstLcn(vol, n), bitmapLcn = FirstLcn(vol, 6);
         // Clears the one bit of the file's first cluster: cluster 1003 is bit 3 of byte 125. The
         // file's own run still claims that cluster.
         image[size_t(bitmapLcn * 4096 + lcn / 8)] &= uint8_t(~(1u << (lcn % 8)));
         v.folder().WriteBytes("vol.img", image);
       },
       kFsDamaged},
  };
  // Taken before the first damage and put back after each case, so the second case does not meet
  // the damage of the first.
  const std::vector<uint8_t> sound = v.Bytes();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.damage();
    const std::vector<uint8_t> before = v.Bytes();
    ASSERT_TRUE(v.Attach());
    q.shown.clear();
    // The name given is that of the damaged file, so the copy goes to the existing record.
    q.name = u"target.bin";
    q.answers = {true};  // overwrite, with as many bytes as it has
    test::RunTool(v, [](NtfsReader& r) { return NtfsCopyFileInCommand(r, kRoot, u"\\"); });
    // The size does not change, so the refusal is expected from writing the data and not from the
    // resize.
    EXPECT_TRUE(q.Shown(kMsgWriteError));
    EXPECT_EQ(q.StatusOf(kMsgWriteError), c.status);
    v.Detach();
    const std::vector<uint8_t> after = v.Bytes();
    // The image is compared byte for byte: a refused copy must leave no sector changed, not even
    // in the record or the directory.
    EXPECT_TRUE(after == before) << test::ChangedSectors(before, after).size() << " sectors written";
    v.folder().WriteBytes("vol.img", sound);
  }
}

TEST_F(NtfsMadeToolsTest, AnIndexThatLoopsRefusesTheNewName) {
  std::set<std::string> names;
  const int64_t dir = BigDirectory(v, names);
  FsStatus s = kFsOk;
  ASSERT_EQ(TreeNames(v.reader(), uint32_t(dir), s).size(), names.size());
  // The inner block on the way to the last leaf is made to lead to itself.
  NtfsAttrTable t = Open(v.reader(), uint32_t(dir));
  NtfsDirIndexSource source(t);
  NtfsIndexCursor c;
  // Searching for a name that sorts after each "file number" entry leads the cursor down the right
  // edge of the tree, the way the insertion of that name will take.
  ASSERT_TRUE(NtfsIndexOpenDir(c, source, ReadOptions{}, s, u"zzzz"));
  while (c.comparison == 1) ASSERT_TRUE(NtfsIndexNext(c, s));
  ASSERT_GE(c.levels.size(), 2u) << "the root, an inner block, a leaf";
  // The levels list the blocks passed on the way down. The last of them leads to the leaf, which
  // the check of its end entry confirms below.
  const int64_t vcn = c.levels.back().vcn;
  v.Detach();
  const std::string runs = v.Shell("istat vol.img " + std::to_string(dir));
  std::istringstream clusters(runs.substr(runs.find('\n', runs.find("$INDEX_ALLOCATION")) + 1));
  std::vector<int64_t> lcns;
  for (int64_t l; clusters >> l;) lcns.push_back(l);
  // A block is one cluster, so its VCN is also its position in the list of clusters.
  ASSERT_GT(lcns.size(), size_t(vcn));
  std::vector<uint8_t> image = v.Bytes();
  std::vector<uint8_t> block(image.begin() + lcns[size_t(vcn)] * 4096, image.begin() + lcns[size_t(vcn)] * 4096 + 4096);
  ASSERT_TRUE(NtfsApplyFixups(block, kNtfsSigIndx, 4096));
  // The node header begins with the offset of the first entry, counted from the header itself. The
  // loop then goes from entry to entry by the length at byte 8, up to the end entry.
  size_t e = kNtfsIndxHeader + LoadLe32(block.data() + kNtfsIndxHeader);
  while (NtfsIndexEntryNotLast(std::span<const uint8_t>(block).subspan(e))) e += LoadLe16(block.data() + e + 8);
  const uint16_t length = LoadLe16(block.data() + e + 8);
  // An end entry has 16 bytes and carries no name; the 8 more hold the VCN of the sub-node.
  ASSERT_EQ(length, 24) << "the end entry leads to a sub-node";
  // Overwrites that VCN with the block's own, so a descent past the last name comes back to the
  // same block.
  StoreLe64(block.data() + e + 16, uint64_t(vcn));
  ASSERT_TRUE(NtfsProtectRecord(block));
  std::copy(block.begin(), block.end(), image.begin() + lcns[size_t(vcn)] * 4096);
  v.folder().WriteBytes("vol.img", image);
  ASSERT_TRUE(v.Attach());
  q.answers = {false};  // no: the file is not made without its name
  // result starts as kFsOk, so a run that is refused before its steps would fail the check below
  // and not pass unnoticed.
  const FsStatus made = [&] {
    FsStatus result = kFsOk;
    RunSteps(v, [&](NtfsReader& r) {
      NtfsAttrTable parent = Open(r, uint32_t(dir)), file;
      result = NtfsCreateFile(parent, file, u"zzzz", 0, NtfsNewFileTimes(), 0);
    });
    return result;
  }();
  // The descent has to end with an error instead of going round for ever.
  EXPECT_EQ(made, kFsNotMapped);
  EXPECT_TRUE(q.Shown(kMsgNameNotIndexed));
  v.Detach();
  EXPECT_EQ(v.CountListed("dir/zzzz"), 0);
  const std::vector<uint8_t> after = v.Bytes();
  // Compared in its protected form, so even a rewrite that changed nothing but the fixup values
  // would show.
  EXPECT_TRUE(std::equal(block.begin(), block.end(), after.begin() + lcns[size_t(vcn)] * 4096))
      << "the looping block is left as it was";
}

}  // namespace
}  // namespace zova
