// The NTFS write tools on scratch copies of real volumes, each change
// checked by outside tools: ntfs-3g's ntfsfix finds no problem, The Sleuth
// Kit lists the new name once and reads the copied data back, every other
// stream of the volume reads as before, the bytes that changed belong only
// to what the tool had to touch, $MFTMirr still mirrors $MFT, every record
// and index block written passes its update sequence. The tools only hold
// their changes; the tests apply them as the user does.
#include "fs/ntfs/ntfs_tools.h"

#include <gtest/gtest.h>

#include <map>

#include "base/endian.h"
#include "base/message_ids.h"
#include "device/change_levels.h"
#include "device/device_settings.h"
#include "fs/common/ntfs_fixup.h"
#include "fs/common/ntfs_record.h"
#include "fs/ntfs/ntfs_index_edit.h"
#include "fs/ntfs/ntfs_mft.h"
#include "fs/ntfs/ntfs_test_write.h"
#include "fs/ntfs/ntfs_tool_checks.h"

namespace zova {
namespace {

using test::ScriptedQuestions;
using test::WriteVolume;

constexpr uint32_t kRoot = 5;

// A linear congruential generator modulo 2^32 that keeps just the top byte of each step, since the
// low bits of such a generator repeat after short periods. The same seed gives the same bytes on
// each run, so a failing copy can be reproduced.
std::vector<uint8_t> Random(size_t n, uint32_t seed) {
  std::vector<uint8_t> out(n);
  uint32_t x = seed;
  for (uint8_t& b : out) {
    x = x * 1664525u + 1013904223u;
    b = uint8_t(x >> 24);
  }
  return out;
}

// Takes the part before the first dash: "71-128-1" gives 71. With no dash, find returns npos and
// the whole string is used, so a bare "64" works too. An empty address makes std::stoul throw.
uint32_t RecordOf(const std::string& address) { return uint32_t(std::stoul(address.substr(0, address.find('-')))); }

// Sets the source path but leaves q.name alone, so a name left from an earlier step becomes the
// target name of this copy. Tests use that to copy onto an existing file, and clear it where the
// source's own name is wanted.
NtfsToolResult CopyIn(WriteVolume& v, ScriptedQuestions& q, const std::string& file, uint32_t parent = kRoot) {
  q.source = u"T:\\" + test::U16(file);
  return test::RunTool(v, [&](NtfsReader& r) { return NtfsCopyFileInCommand(r, parent, u"\\"); });
}

// Leaves the folder's name in q.name; clear it before a CopyIn that should keep the name of its
// source file.
NtfsToolResult MakeDir(WriteVolume& v, ScriptedQuestions& q, const std::string& name, uint32_t parent = kRoot) {
  q.name = test::U16(name);
  return test::RunTool(v, [&](NtfsReader& r) { return NtfsCreateDirectoryCommand(r, parent, u"\\"); });
}

// Opens the record first to learn its current sequence number, which goes into the item with the
// record, the parent and the name. The name matters when a record has several: it picks which link
// goes.
NtfsToolResult Delete(WriteVolume& v, const std::string& address, const std::string& name, uint32_t parent = kRoot) {
  NtfsAttrTable t;
  FsStatus s = kFsOk;
  const uint32_t n = RecordOf(address);
  NtfsAttrTableOpen(t, v.reader(), NtfsRecordRef{-1, n}, s, ReadOptions{}, 0);
  const NtfsDeleteItem item{n, t.baseSequence, parent, test::U16(name)};
  return test::RunTool(v, [&](NtfsReader& r) { return NtfsDeleteCommand(r, std::span(&item, 1)); });
}

// What a run was allowed to change: MFT records, and the clusters of other
// streams ("record-type" as ifind names them).
struct Touched {
  // Permission, not expectation: a changed record missing here fails the check, while a listed
  // record that stayed the same passes.
  std::set<int64_t> records;
  // Keys without the attribute id, such as "5-160" for the root's index blocks, "0-176" for the
  // bitmap of $MFT and "6-128" for the data of $Bitmap.
  std::set<std::string> owners;
  std::set<std::string> streams;  // listing addresses that read differently afterwards
};

// The outside checks after a run; before is the image as it was when the
// run began.
void ExpectSound(const WriteVolume& v, const std::vector<uint8_t>& before, const Touched& t, bool fixture) {
  // Needs the machine detached, because outside tools read the image file. Changed sectors are
  // sorted into MFT records and other clusters, then each group is held against what the caller
  // allowed.
  std::string report;
  EXPECT_TRUE(v.FsckClean(&report)) << report;
  const std::vector<uint8_t> after = v.Bytes();
  test::NtfsTestVolume vol;
  ASSERT_TRUE(vol.LoadImage(after, 0));
  std::set<int64_t> records, clusters;
  // Several changed sectors fold into one entry of a set: with clusters of 4096 bytes, sectors 80
  // to 87 all become cluster 10, so ifind runs once for them.
  for (const int64_t s : test::ChangedSectors(before, after)) {
    const int64_t record = vol.RecordAt(s * 512);
    if (record >= 0)
      records.insert(record);
    else
      clusters.insert(s * 512 / vol.clusterSize);
  }
  for (const int64_t r : records) {
    EXPECT_TRUE(t.records.count(r)) << "record " << r << " changed";
    std::vector<uint8_t> raw = vol.RawRecord(r);
    uint32_t size = uint32_t(raw.size());
    EXPECT_TRUE(NtfsCheckFixups(raw, kNtfsSigFile, size)) << "record " << r;
    // The word at kNtfsUsaOffset is the offset of the update sequence array, whose first word is
    // the update sequence number. A tool that raises it has to step over 0 and 0xFFFF when it
    // wraps.
    const uint16_t usn = LoadLe16(raw.data() + LoadLe16(raw.data() + kNtfsUsaOffset));
    EXPECT_TRUE(usn != 0 && usn != 0xFFFF) << "record " << r;
    // A sequence number of 0 is accepted in a free record but not in one in use, where a reference
    // holding 0 would no longer tell an old use of the record from the present one.
    EXPECT_TRUE(!NtfsRecordIsInUse(raw) || NtfsRecordSequenceField(raw) != 0) << "record " << r;
    EXPECT_NE(NtfsRecordSequenceField(raw), 0xFFFF) << "record " << r;
  }
  // $MFTMirr repeats the first four MFT records, so its clusters may change just when one of
  // records 0 to 3 did.
  const bool mirrored = records.count(0) || records.count(1) || records.count(2) || records.count(3);
  for (const int64_t c : clusters) {
    const std::string owner = v.Shell("ifind -d " + std::to_string(c) + " vol.img");
    // Cuts at the second dash: "5-160-4" becomes "5-160". Output without a dash is kept whole, as
    // npos + 1 wraps to 0 and the second search fails as well; it then matches no allowed owner
    // and the cluster is reported.
    const std::string key = owner.substr(0, owner.find('-', owner.find('-') + 1));
    if (key == "1-128") {
      EXPECT_TRUE(mirrored) << "cluster " << c << " of $MFTMirr";
      continue;
    }
    EXPECT_TRUE(t.owners.count(key)) << "cluster " << c << " of " << owner;
    // The length test comes first because size() - 4 would wrap on a shorter string and substr
    // would throw. Type 160 is $INDEX_ALLOCATION, whose blocks carry an update sequence like MFT
    // records do.
    if (key.size() > 4 && key.substr(key.size() - 4) == "-160") {
      std::vector<uint8_t> block = vol.AtBytes(c * vol.clusterSize, vol.indexBlockSize);
      uint32_t size = uint32_t(block.size());
      EXPECT_TRUE(NtfsCheckFixups(block, kNtfsSigIndx, size)) << "index block at cluster " << c;
      const uint16_t usn = LoadLe16(block.data() + LoadLe16(block.data() + kNtfsUsaOffset));
      EXPECT_TRUE(usn != 0 && usn != 0xFFFF) << "index block at cluster " << c;
    }
  }
  const auto mft = vol.NonResidentData(0, kNtfsAttrData, {});
  const auto mirror = vol.NonResidentData(1, kNtfsAttrData, {});
  ASSERT_TRUE(mft && mirror);
  // Compares over the length of the mirror, the shorter of the two streams, so it covers each
  // mirrored record and not the rest of $MFT.
  EXPECT_TRUE(std::equal(mirror->begin(), mirror->end(), mft->begin())) << "$MFTMirr mirrors $MFT";
  // The listing with its digests describes the fixture volume; on another image the comparison
  // below would mean nothing.
  if (!fixture) return;
  for (const test::ListedStream& s : test::NtfsListedStreams(test::kNtfsImage.listing, -1)) {
    const std::string address = std::to_string(s.record) + "-" + std::to_string(s.type) + "-" + std::to_string(s.id);
    const bool mirrorMayDiffer = mirrored || t.records.count(0);
    // These streams change as a result of the run itself: $MFT holds the edited records, $MFTMirr
    // follows its first ones, and $Bitmap changes when clusters are taken or freed. $Bitmap is
    // still compared when the caller did not allow "6-128".
    if (s.record == 0 || (s.record == 1 && mirrorMayDiffer) || (s.record == 6 && t.owners.count("6-128"))) continue;
    if (t.streams.count(address) || s.path == "$BadClus:$Bad") continue;
    EXPECT_EQ(v.IcatMd5(address), s.md5) << s.path;
  }
}

class NtfsToolsTest : public ::testing::Test {
 protected:
  // GTEST_SKIP in SetUp also keeps the test body from running, so a machine without these tools
  // reports skipped tests and not failures.
  void SetUp() override {
    if (!test::HasTool("ntfsfix") || !test::HasTool("fls") || !test::HasTool("ifind")) {
      GTEST_SKIP() << "ntfs-3g and sleuthkit are needed (Debian packages ntfs-3g, sleuthkit)";
    }
  }
  // The fixture volume copied in and attached read-write.
  void Fixture() {
    // The snapshot is taken before attaching, so it is the state that no tool has touched yet.
    v.Unpack(test::kNtfsImage);
    before = v.Bytes();
    ASSERT_TRUE(v.Attach());
  }
  // The image is read by outside tools: the machine lets go of it.
  void Release() { v.Detach(); }

  WriteVolume v;
  ScriptedQuestions q;
  std::vector<uint8_t> before;
};

TEST_F(NtfsToolsTest, CopyResidentAndNonResidentFilesIntoTheRoot) {
  Fixture();
  const std::vector<uint8_t> small = Random(200, 1), big = Random(300000, 2);
  v.folder().WriteBytes("small.txt", small);
  v.folder().WriteBytes("big.bin", big);
  const NtfsToolResult a = CopyIn(v, q, "small.txt");
  EXPECT_TRUE(a.ran && a.changed);
  // The comma operator detaches first and reads the image after that. This second baseline already
  // holds small.txt, so the check at the end judges the copy of big.bin alone.
  const std::vector<uint8_t> between = (Release(), v.Bytes());
  ASSERT_TRUE(v.Attach());
  const NtfsToolResult b = CopyIn(v, q, "big.bin");
  Release();
  // The streamed part is evaluated just when the expectation fails, so front() is not called on an
  // empty list.
  EXPECT_TRUE(q.shown.empty()) << "asked or told " << q.shown.front();
  EXPECT_EQ(q.dialogs, (std::vector<uint16_t>{kMsgCopyTitle, kMsgCopyTitle}));
  EXPECT_EQ(v.CountListed("small.txt"), 1);
  EXPECT_EQ(v.CountListed("big.bin"), 1);
  EXPECT_EQ(v.IcatMd5(v.Address("small.txt")), test::Md5Of(small));
  EXPECT_EQ(v.IcatMd5(v.Address("big.bin")), test::Md5Of(big));
  EXPECT_EQ(RecordOf(v.Address("small.txt")), a.newRecord);
  EXPECT_NE(v.Shell("istat vol.img " + std::to_string(a.newRecord)).find("Resident   size: 200"), std::string::npos)
      << "a small file stays resident";
  // The record of small.txt is left out on purpose: the second copy has no reason to touch it. The
  // data clusters of big.bin are allowed under its new record number.
  Touched t;
  t.records = {0, 5, b.newRecord};
  t.owners = {"0-176", "5-160", "6-128", std::to_string(b.newRecord) + "-128"};
  ExpectSound(v, between, t, true);
}

TEST_F(NtfsToolsTest, CopyOntoAnExistingNameOverwritesOrAppends) {
  Fixture();
  const std::vector<uint8_t> first = Random(9000, 3), second = Random(5000, 4);
  v.folder().WriteBytes("one.bin", first);
  v.folder().WriteBytes("two.bin", second);
  const NtfsToolResult made = CopyIn(v, q, "one.bin");
  ASSERT_TRUE(made.changed);
  // The target name now differs from the source name, so the contents of two.bin go to one.bin.
  // Appending makes 9000 + 5000 = 14000 bytes; the overwrite further down must shrink that to
  // 5000.
  q.name = u"one.bin";
  q.answers = {false, true};  // not overwritten: appended
  CopyIn(v, q, "two.bin");
  EXPECT_EQ(q.shown, (std::vector<uint16_t>{kMsgExists, kMsgAppend}));
  Release();
  std::vector<uint8_t> both = first;
  both.insert(both.end(), second.begin(), second.end());
  EXPECT_EQ(v.IcatMd5(v.Address("one.bin")), test::Md5Of(both));
  ASSERT_TRUE(v.Attach());
  q.answers = {true};  // overwritten: shorter than before
  CopyIn(v, q, "two.bin");
  Release();
  EXPECT_EQ(v.IcatMd5(v.Address("one.bin")), test::Md5Of(second));
  EXPECT_EQ(v.CountListed("one.bin"), 1);
  std::string report;
  EXPECT_TRUE(v.FsckClean(&report)) << report;
}

TEST_F(NtfsToolsTest, CreateADirectoryAndCopyIntoIt) {
  Fixture();
  const NtfsToolResult made = MakeDir(v, q, "New Folder");
  ASSERT_TRUE(made.changed);
  // The first 16 MFT records belong to the file system itself, so a new folder must get a later
  // one.
  ASSERT_GE(made.newRecord, 16);
  const std::vector<uint8_t> content = Random(70000, 5);
  v.folder().WriteBytes("inner.bin", content);
  // Without this the copy would take "New Folder", left by MakeDir, as its target name.
  q.name.clear();
  const std::vector<uint8_t> between = (Release(), v.Bytes());
  ASSERT_TRUE(v.Attach());
  const NtfsToolResult copied = CopyIn(v, q, "inner.bin", uint32_t(made.newRecord));
  Release();
  EXPECT_TRUE(q.shown.empty());
  EXPECT_EQ(q.dialogs, (std::vector<uint16_t>{kMsgMkdirTitle, kMsgCopyTitle}));
  EXPECT_EQ(v.CountListed("New Folder"), 1);
  EXPECT_EQ(v.CountListed("New Folder/inner.bin"), 1);
  EXPECT_EQ(v.IcatMd5(v.Address("New Folder/inner.bin")), test::Md5Of(content));
  // Neither record 5 nor "5-160" is allowed: the root must stay as it is. The new entry goes into
  // the index held in the folder's own record, which is why made.newRecord is listed.
  Touched t;
  t.records = {0, made.newRecord, copied.newRecord};
  t.owners = {"0-176", "6-128", std::to_string(copied.newRecord) + "-128"};
  ExpectSound(v, between, t, true);
}

TEST_F(NtfsToolsTest, DeleteAFileAndAnEmptyFolderButNotAFullOne) {
  Fixture();
  // Looked up before the deletion, as the listing no longer gives the address once the name is
  // gone.
  const std::string fragmented = v.Address("fragmented.bin");
  const NtfsToolResult dir = MakeDir(v, q, "empty dir");
  ASSERT_TRUE(dir.changed);
  const std::vector<uint8_t> between = (Release(), v.Bytes());
  ASSERT_TRUE(v.Attach());
  EXPECT_TRUE(Delete(v, fragmented, "fragmented.bin").changed);
  EXPECT_TRUE(Delete(v, std::to_string(dir.newRecord), "empty dir").changed);
  // Drops the messages of the two successful deletions, so that kMsgNotEmpty below can come from
  // the attempt on docs alone.
  q.shown.clear();
  const std::string docs = "64";
  EXPECT_FALSE(Delete(v, docs, "docs").changed);
  EXPECT_TRUE(q.Shown(kMsgNotEmpty));
  Release();
  EXPECT_EQ(v.CountListed("fragmented.bin"), 0);
  EXPECT_EQ(v.CountListed("empty dir"), 0);
  EXPECT_EQ(v.CountListed("docs/report-2024.md"), 1);
  Touched t;
  // Record 64 is missing, so the refused deletion of docs must leave no trace in it. The owners
  // below name no file data either: freeing the clusters of fragmented.bin may change the bitmap,
  // not their contents.
  t.records = {0, 5, RecordOf(fragmented), dir.newRecord};
  t.owners = {"0-176", "5-160", "6-128"};
  t.streams = {fragmented};
  ExpectSound(v, between, t, true);
}

TEST_F(NtfsToolsTest, DeletingAHardLinkKeepsTheOtherName) {
  Fixture();
  const std::string readme = v.Address("README.TXT");
  // Both names lead to the same record, so the address of README.TXT serves here and the name
  // passed decides which link is removed.
  EXPECT_TRUE(Delete(v, readme, "hardlink-to-readme.txt").changed);
  EXPECT_TRUE(q.Shown(kMsgDeleteAsk));
  Release();
  EXPECT_EQ(v.CountListed("hardlink-to-readme.txt"), 0);
  EXPECT_EQ(v.CountListed("README.TXT"), 1);
  EXPECT_NE(v.Shell("istat vol.img 71").find("Links: 1"), std::string::npos);
  Touched t;
  t.records = {0, 5, 71};
  // With "0-176" and "6-128" left out, neither the MFT bitmap nor $Bitmap may change: record 71
  // and its clusters still belong to README.TXT.
  t.owners = {"5-160"};
  ExpectSound(v, before, t, true);
}

TEST_F(NtfsToolsTest, RepairTheCompressedDirectory) {
  Fixture();
  const NtfsToolResult r =
      test::RunTool(v, [&](NtfsReader& rd) { return NtfsRepairDirectoryCommand(rd, 84, u"\\compressed"); });
  EXPECT_TRUE(r.changed);
  EXPECT_EQ(q.shown, (std::vector<uint16_t>{kMsgRepairAsk}));
  Release();
  EXPECT_EQ(v.CountListed("compressed/compressible.txt"), 1);
  EXPECT_EQ(v.CountListed("compressed/incompressible.bin"), 1);
  Touched t;
  // With no owners allowed, the repair has to fit in the directory's own record; a write to any
  // cluster outside the MFT fails the check.
  t.records = {84};
  ExpectSound(v, before, t, true);
}

TEST_F(NtfsToolsTest, OverwritingCompressedOrSparseFilesIsRefused) {
  Fixture();
  v.folder().WriteBytes("new.bin", Random(4000, 6));
  for (const char* name : {"compressible.txt", "sparse.bin"}) {
    q.name = test::U16(name);
    // Set anew for each file: the overwrite question is answered yes, so the refusal comes from
    // the resize and not from the user.
    q.answers = {true};
    q.shown.clear();
    const uint32_t parent = std::string(name) == "sparse.bin" ? kRoot : 84;
    CopyIn(v, q, "new.bin", parent);
    EXPECT_TRUE(q.Shown(kMsgResizeError) || q.Shown(kMsgWriteError)) << name;
    EXPECT_EQ(q.StatusOf(kMsgResizeError), kFsNotSupported) << name;
  }
  Release();
  const std::vector<uint8_t> after = v.Bytes();
  EXPECT_TRUE(after == before) << test::ChangedSectors(before, after).size() << " sectors changed";
}

TEST_F(NtfsToolsTest, AnUnknownRecordLayoutAsksAndNoLeavesTheVolumeAsItWas) {
  v.Unpack(test::kNtfsImage);
  // Record 0 with its update sequence at 40, fixups still consistent.
  std::vector<uint8_t> image = v.Bytes();
  uint8_t* r0 = image.data() + 4 * 4096;
  StoreLe16(r0 + kNtfsUsaOffset, 40);
  // Six bytes are the update sequence number and one saved word for each of the two 512-byte
  // sectors of a 1024-byte record. The number stays the same, so the sector ends still match it.
  std::copy_n(r0 + 48, 6, r0 + 40);
  v.folder().WriteBytes("vol.img", image);
  ASSERT_TRUE(v.Attach());
  v.folder().WriteBytes("new.bin", Random(100, 7));
  q.answers = {false};
  EXPECT_FALSE(CopyIn(v, q, "new.bin").ran);
  EXPECT_EQ(q.shown, (std::vector<uint16_t>{kMsgNtfsVersion}));
  Release();
  // Compared with the altered image, not with the fixture, because the moved update sequence was
  // put there by the test.
  EXPECT_TRUE(v.Bytes() == image);
}

// Calls NtfsToolRun directly and not through test::RunTool, so the changes stay pending and the
// test can look at them before discarding them.
TEST_F(NtfsToolsTest, ARunIsHeldUntilAppliedAndCanBeDiscardedWhole) {
  Fixture();
  v.folder().WriteBytes("held.bin", Random(50000, 9));
  q.source = u"T:\\held.bin";
  const NtfsToolResult r =
      NtfsToolRun(v.reader(), [](NtfsReader& rd) { return NtfsCopyFileInCommand(rd, kRoot, u"\\"); });
  ASSERT_TRUE(r.ran && r.changed);
  EXPECT_TRUE(v.Pending());
  FsStatus s = kFsOk;
  NtfsAttrTable root;
  ASSERT_TRUE(NtfsAttrTableOpen(root, v.reader(), NtfsRecordRef{-1, kRoot}, s, ReadOptions{}, 0));
  EXPECT_EQ(NtfsIndexLookup(root, u"held.bin", s), r.newRecord) << "the volume as read holds the change";
  EXPECT_TRUE(DevDiscardAllChanges(v.device()));
  Release();
  EXPECT_TRUE(v.Bytes() == before) << "nothing reached the disk";
}

TEST_F(NtfsToolsTest, ACopyTheChangeOverlayCannotHoldIsRefusedBeforeAnyChange) {
  v.Unpack(test::kNtfsImage);
  const uint32_t kept = DevSettings().maxModBytes;
  // Set before Attach and restored right after, so the limit in force when the device is attached
  // is the one that counts. 2 << 20 is 2097152 bytes: large.bin with 3000000 does not fit,
  // small.bin with 100000 does.
  DevSettings().maxModBytes = 2 << 20;
  ASSERT_TRUE(v.Attach());
  DevSettings().maxModBytes = kept;
  const std::vector<uint8_t> small = Random(100000, 10);
  v.folder().WriteBytes("large.bin", Random(3000000, 11));
  v.folder().WriteBytes("small.bin", small);
  const NtfsToolResult refused = CopyIn(v, q, "large.bin");
  EXPECT_FALSE(refused.changed);
  EXPECT_EQ(q.StatusOf(kMsgWriteError), kFsNoMemory);
  // The refusal must come before the first held change, not after part of the file. The next copy
  // shows that the same attached device still accepts work.
  EXPECT_FALSE(v.Pending());
  EXPECT_TRUE(CopyIn(v, q, "small.bin").changed);
  Release();
  EXPECT_EQ(v.CountListed("large.bin"), 0);
  EXPECT_EQ(v.IcatMd5(v.Address("small.bin")), test::Md5Of(small));
}

TEST_F(NtfsToolsTest, ADeviceThatCannotBeWrittenRefusesEveryTool) {
  v.Unpack(test::kNtfsImage);
  before = v.Bytes();
  v.folder().WriteBytes("new.bin", Random(100, 8));
  struct Case {
    const char* what;
    uint16_t options;
    bool readOnlyMode;
  } cases[] = {
      {"writing not allowed in the device's parameters", 0, false},
      {"the global read-only mode", test::kWriteAllowed, true},
  };
  // Declared outside the commands because the delete lambda captures it by reference and the
  // commands run several times below.
  NtfsDeleteItem item{71, 1, kRoot, u"README.TXT"};
  const NtfsToolCommand commands[] = {
      [&](NtfsReader& r) { return NtfsCopyFileInCommand(r, kRoot, u"\\"); },
      [&](NtfsReader& r) { return NtfsCreateDirectoryCommand(r, kRoot, u"\\"); },
      [&](NtfsReader& r) { return NtfsRepairDirectoryCommand(r, 84, u"\\compressed"); },
      [&](NtfsReader& r) { return NtfsDeleteCommand(r, std::span(&item, 1)); },
  };
  q.source = u"T:\\new.bin";
  q.name = u"x";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(v.Attach(true, c.options));
    // Switched on after attaching, so the tools have to look at the setting when they run. It is
    // switched off again below, since it would otherwise carry over into later cases.
    DevSettings().readOnly = c.readOnlyMode;
    for (const NtfsToolCommand& command : commands) EXPECT_FALSE(test::RunTool(v, command).ran);
    EXPECT_FALSE(v.Pending());
    DevSettings().readOnly = false;
    Release();
    EXPECT_TRUE(v.Bytes() == before);
  }
  // A disk attached without ",rw" is refused before a tool starts, even
  // with writing allowed on the device.
  ASSERT_TRUE(v.Attach(false, test::kWriteAllowed));
  for (const NtfsToolCommand& command : commands) EXPECT_FALSE(test::RunTool(v, command).ran);
  EXPECT_FALSE(v.Pending());
  Release();
  EXPECT_TRUE(v.Bytes() == before);
}

}  // namespace
}  // namespace zova
