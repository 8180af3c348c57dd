/*
 * Tests the volume and target checks on fixture images, some with single fields altered on disk to
 * force a refusal. The log test calls the checks directly through a reader; the refusal tests run
 * whole tool commands on an attached scratch copy. Those compare the exact list of messages shown
 * and then the image bytes, so a refusal that still wrote something would fail. The image is
 * altered before attaching and compared after detaching.
 */
#include "fs/ntfs/ntfs_tool_checks.h"

#include <gtest/gtest.h>

#include "base/endian.h"
#include "base/message_ids.h"
#include "fs/ntfs/ntfs_test_reader.h"
#include "fs/ntfs/ntfs_test_write.h"
#include "fs/ntfs/ntfs_tools.h"

namespace zova {
namespace {

using test::ScriptedQuestions;
using test::WriteVolume;

// The area starts at 0x30 and its flags are 14 bytes in, at byte 62 of the page; the in-use list
// is the two bytes before, at 60.
constexpr uint16_t kRestartAreaFlags = 0x30 + 14;  // the DFTT volume's restart area: clients, then flags

// The offset of the first cluster of record n's unnamed $DATA.
int64_t DataStart(const test::NtfsTestVolume& vol, int64_t n) {
  // Gives a byte offset from the start of the volume, which equals the image offset here because
  // the volume is loaded at 0. It speaks only for the first run.
  std::optional<std::vector<uint8_t>> r = vol.Record(n);
  const std::optional<std::vector<uint8_t>> a = test::NtfsTestVolume::FindAttr(*r, kNtfsAttrData, {});
  const NtfsRunList list = NtfsDecodeRunList(NtfsAttrRuns(*a), 0, NtfsAttrHighestVcn(*a));
  return list.runs.front().lcn * vol.clusterSize;
}

TEST(NtfsToolChecks, TheLogFileIsCleanWhenEmptyOrShutDownCleanly) {
  for (const test::NtfsFixture& f : {test::kNtfsImage, test::kDfttNtfs}) {
    test::NtfsTestReader t(f);
    ASSERT_NE(t.reader, nullptr);
    // Each result starts as the opposite of what is expected, so a check that returned true
    // without setting it would be caught.
    bool clean = false;
    EXPECT_TRUE(NtfsLogFileClean(*t.reader, clean)) << f.file;
    EXPECT_TRUE(clean) << f.file;
    bool dirty = true;
    EXPECT_TRUE(NtfsVolumeDirty(*t.reader, dirty)) << f.file;
    EXPECT_FALSE(dirty) << f.file;
  }
  // Windows' volume with its restart areas saying a client still logs.
  WriteVolume v;
  v.Unpack(test::kDfttNtfs);
  std::vector<uint8_t> image = v.Bytes();
  test::NtfsTestVolume vol;
  ASSERT_TRUE(vol.LoadImage(image, 0));
  const int64_t log = DataStart(vol, 2);
  // Both pages are changed, because the newer one decides and an untouched page could still say
  // clean. Both fields are cleared as well, since either alone can mark an area clean. Bytes 60 to
  // 63 lie clear of the sector ends, so the fixups still match.
  for (const int64_t page : {int64_t(0), int64_t(4096)}) {
    StoreLe16(image.data() + log + page + kRestartAreaFlags - 2, 0);  // a client in use
    StoreLe16(image.data() + log + page + kRestartAreaFlags, 0);      // not clean
  }
  v.folder().WriteBytes("vol.img", image);
  test::NtfsTestReader t(v.Image(), 0);
  ASSERT_NE(t.reader, nullptr);
  bool clean = true;
  EXPECT_TRUE(NtfsLogFileClean(*t.reader, clean));
  EXPECT_FALSE(clean);
}

// Keeps the untouched image in before, as the base for edits and for the final comparison. The
// scripted questions answer Yes by default, so a refusal here does not come from a declined
// question.
class NtfsToolRefusals : public ::testing::Test {
 protected:
  void SetUp() override {
    v.Unpack(test::kNtfsImage);
    before = v.Bytes();
  }
  WriteVolume v;
  ScriptedQuestions q;
  std::vector<uint8_t> before;
};

TEST_F(NtfsToolRefusals, ADirtyVolumeIsRefused) {
  std::vector<uint8_t> image = before;
  test::NtfsTestVolume vol;
  ASSERT_TRUE(vol.LoadImage(image, 0));
  // $VOLUME_INFORMATION of record 3 (at 0x70 + 24 in this record): flags.
  std::vector<uint8_t> r = vol.RawRecord(3);
  // Finds where record 3 lies in the image by trying each 1024-byte step; -1 when no step holds
  // it.
  const int64_t at = [&] {
    for (int64_t p = 0; p < int64_t(image.size()); p += 1024)
      if (vol.RecordAt(p) == 3) return p;
    return int64_t(-1);
  }();
  ASSERT_GE(at, 0);
  // Walks the attributes by their lengths up to type 0x70, then adds the value's offset and 10 to
  // reach the flags.
  size_t a = LoadLe16(r.data() + kNtfsFileFirstAttr);
  while (LoadLe32(r.data() + a) != 0x70) a += LoadLe32(r.data() + a + 4);
  const size_t flags = a + LoadLe16(r.data() + a + kNtfsAttrValueOffsetAt) + 10;
  // The last two bytes of a sector hold the update sequence number, so a flag changed there would
  // break the fixup instead of marking the volume dirty.
  ASSERT_NE(flags % 512, 510u);
  image[size_t(at) + flags] |= 1;
  v.folder().WriteBytes("vol.img", image);
  ASSERT_TRUE(v.Attach());
  q.source = u"T:\\x";
  EXPECT_FALSE(test::RunTool(v, [](NtfsReader& rd) { return NtfsCopyFileInCommand(rd, 5, u"\\"); }).ran);
  // Exactly one message: the dirty flag stops the command before the log check or a later step can
  // speak.
  EXPECT_EQ(q.shown, (std::vector<uint16_t>{kMsgVolumeDirty}));
  v.Detach();
  EXPECT_TRUE(v.Bytes() == image);
}

TEST_F(NtfsToolRefusals, SystemFilesAndTheFilesOfExtendAreNotChanged) {
  ASSERT_TRUE(v.Attach());
  v.folder().WriteBytes("x.bin", std::vector<uint8_t>(10, 1));
  q.source = u"T:\\x.bin";
  q.name = u"x.bin";
  // Each case pairs a command with the one message it must show. $MFT has a message of its own;
  // the others share the system file message. The root is refused for repair although it is
  // allowed as a parent for new entries.
  const struct {
    const char* what;
    NtfsToolCommand command;
    uint16_t message;
  } cases[] = {
      {"delete $MFT",
       [](NtfsReader& r) {
         const NtfsDeleteItem item{0, 1, 5, u"$MFT"};
         return NtfsDeleteCommand(r, std::span(&item, 1));
       },
       kMsgCannotDeleteMft},
      {"delete $LogFile",
       [](NtfsReader& r) {
         const NtfsDeleteItem item{2, 2, 5, u"$LogFile"};
         return NtfsDeleteCommand(r, std::span(&item, 1));
       },
       kMsgSystemFile},
      {"delete a file of $Extend",
       [](NtfsReader& r) {
         const NtfsDeleteItem item{24, 1, 11, u"$Quota"};
         return NtfsDeleteCommand(r, std::span(&item, 1));
       },
       kMsgSystemFile},
      {"copy into $Extend", [](NtfsReader& r) { return NtfsCopyFileInCommand(r, 11, u"\\$Extend"); }, kMsgSystemFile},
      {"make a directory in $Extend", [](NtfsReader& r) { return NtfsCreateDirectoryCommand(r, 11, u"\\$Extend"); },
       kMsgSystemFile},
      {"repair the root directory", [](NtfsReader& r) { return NtfsRepairDirectoryCommand(r, 5, u"\\"); },
       kMsgSystemFile},
  };
  for (const auto& c : cases) {
    // The recorder adds up over commands, so it is emptied to judge each case alone.
    q.shown.clear();
    const NtfsToolResult r = test::RunTool(v, c.command);
    EXPECT_FALSE(r.changed) << c.what;
    EXPECT_EQ(q.shown, (std::vector<uint16_t>{c.message})) << c.what;
  }
  v.Detach();
  EXPECT_TRUE(v.Bytes() == before);
}

}  // namespace
}  // namespace zova
