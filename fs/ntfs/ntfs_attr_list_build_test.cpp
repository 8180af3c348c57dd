#include "fs/ntfs/ntfs_attr_list_build.h"

#include <gtest/gtest.h>

#include <set>

#include "base/endian.h"
#include "base/message_ids.h"
#include "fs/ntfs/ntfs_attr_list.h"
#include "fs/ntfs/ntfs_attr_read.h"
#include "fs/ntfs/ntfs_mft.h"
#include "fs/ntfs/ntfs_test_write.h"

namespace zova {
namespace {

using test::ScriptedQuestions;
using test::WriteVolume;

// A file whose streams spread over extension records: its record and the
// value of its $ATTRIBUTE_LIST as ntfs-3g wrote it.
struct Spread {
  uint32_t record = 0;
  std::vector<uint8_t> list;
};

Spread MakeSpreadFile(WriteVolume& v) {
  Spread s;
  const std::string streams =
      "printf 'small' > small.txt && ntfscp -q vol.img small.txt small.txt && "
      "for i in $(seq 1 60); do printf 'stream %d %0300d' $i $i > s.txt; "
      "ntfscp -q -N ads$i vol.img s.txt small.txt || exit 1; done; echo ok";
  EXPECT_FALSE(v.Shell(streams).empty());
  EXPECT_TRUE(v.Attach());
  const std::string address = v.Address("small.txt");
  s.record = uint32_t(std::stoul(address));
  NtfsAttrTable t;
  FsStatus st = kFsOk;
  EXPECT_TRUE(NtfsAttrTableOpen(t, v.reader(), NtfsRecordRef{-1, s.record}, st, ReadOptions{}, 0));
  NtfsAttrEntry* list = NtfsAttrOpen(t, kNtfsAttrAttributeList, {}, st, ReadOptions{});
  EXPECT_NE(list, nullptr);
  if (!list) return s;
  s.list.assign(size_t(list->DataSize()), 0);
  TransferCursor c{s.list.data(), int32_t(s.list.size()), ReadOptions{}, 0, TransferMode::Read};
  EXPECT_EQ(NtfsAttrRead(&v.reader(), list, c, 0), kFsOk);
  return s;
}

// The records a list names.
std::vector<uint32_t> RecordsOf(const std::vector<uint8_t>& list) {
  std::set<uint32_t> records;
  for (size_t at = 0; at + kNtfsListMinEntry <= list.size(); at += LoadLe16(list.data() + at + kNtfsListLengthAt))
    records.insert(LoadLe32(list.data() + at + kNtfsListRecordAt));
  return std::vector<uint32_t>(records.begin(), records.end());
}

class NtfsAttrListBuild : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test::HasTool("mkntfs") || !test::HasTool("ntfscp") || !test::HasTool("fls")) {
      GTEST_SKIP() << "ntfs-3g and sleuthkit are needed (Debian packages ntfs-3g, sleuthkit)";
    }
    ASSERT_TRUE(v.Make("48M", 4096));
    spread = MakeSpreadFile(v);
    ASSERT_FALSE(spread.list.empty());
    q.savePath = u"T:\\ATTRLIST.BIN";
  }
  WriteVolume v;
  ScriptedQuestions q;
  Spread spread;
};

TEST_F(NtfsAttrListBuild, TheListOfTheRecordsIsTheOneTheFileHas) {
  const std::vector<uint32_t> records = RecordsOf(spread.list);
  ASSERT_GT(records.size(), 1u) << "the file holds extension records";
  NtfsCreateAttrList(v.reader(), records);
  EXPECT_TRUE(q.shown.empty());
  const std::vector<uint8_t> saved = test::ReadBytes(v.folder() / "ATTRLIST.BIN");
  EXPECT_EQ(saved.size(), spread.list.size());
  EXPECT_TRUE(saved == spread.list) << "names, VCNs, references and ids as NTFS lists them";
}

TEST_F(NtfsAttrListBuild, MoreThanTheListHoldsMakesNone) {
  const std::vector<uint32_t> once = RecordsOf(spread.list);
  std::vector<uint32_t> records;
  for (int i = 0; i < 20; ++i) records.insert(records.end(), once.begin(), once.end());
  NtfsCreateAttrList(v.reader(), records);
  EXPECT_EQ(q.shown, (std::vector<uint16_t>{kMsgTooManyAttributes}));
  EXPECT_FALSE(std::filesystem::exists(v.folder() / "ATTRLIST.BIN"));
}

TEST(NtfsAttrListInsert, EqualEntriesGoBeforeTheOnesThere) {
  std::vector<NtfsAttrListEntry> list;
  NtfsAttrListInsert(list, {kNtfsAttrData, u"", 5000, 30, 1, 4});
  NtfsAttrListInsert(list, {kNtfsAttrData, u"", 0, 20, 1, 3});
  NtfsAttrListInsert(list, {kNtfsAttrStandardInfo, u"", 0, 20, 1, 0});
  NtfsAttrListInsert(list, {kNtfsAttrData, u"", 0, 40, 1, 7});
  ASSERT_EQ(list.size(), 4u);
  EXPECT_EQ(list[0].type, kNtfsAttrStandardInfo);
  EXPECT_EQ(list[1].record, 40u) << "the later of two equal entries first";
  EXPECT_EQ(list[2].record, 20u);
  EXPECT_EQ(list[3].lowestVcn, 5000);
}

}  // namespace
}  // namespace zova
