// The ext and Btrfs parameters dialogs run headless with queued keys: they
// give back the values they were given and the ones typed.
#include <gtest/gtest.h>

#include <map>

#include "base/msgtext.h"
#include "fs/common/ui/params_questions_ui.h"
#include "ui/dialog_test_support.h"

namespace zova {
namespace {

constexpr uint16_t kKeyBackspace = 0x0E00;
constexpr uint16_t kKeyEnd = 0x4F00;

// Holds only the common half of the titles; the "Btrfs - " in front of it comes from the dialog
// code. Other ids give null.
const void* Lookup(uint32_t id, uint16_t* flags) {
  static const std::map<uint32_t, const char*> texts = {
      {1529, "Open Volume"},
  };
  const auto it = texts.find(id);
  if (it == texts.end()) return nullptr;
  if (flags) *flags |= kMessageFlagUtf8;
  return it->second;
}

class ParamsDialogsTest : public DialogRunTest {
 protected:
  ParamsDialogsTest() { SetMessageTextCallback(Lookup); }
  ~ParamsDialogsTest() override { SetMessageTextCallback(nullptr); }
  // Replaces the text of the focused input by the one given.
  void Type(const char* text) {
    // End puts the cursor behind the text, so the backspaces reach all of it. Twelve are enough
    // for the values replaced here, 16384 being the longest with five digits.
    PostKey(kKeyEnd);
    for (int i = 0; i < 12; ++i) PostKey(kKeyBackspace);
    PostText(text);
  }

  ParamsQuestionsUi questions;
};

// Covers the special cases: levels of -1, a tree address of 0, and two shown rows of which only
// the first is filled, so the second has to come back as zeros.
BtrfsParamsDialogData BtrfsSample() {
  BtrfsParamsDialogData d;
  d.nodeSize = 16384;
  d.leafSize = 16384;
  d.stripeSize = 4096;
  d.chunkTree = 0x1504000;
  d.chunkLevel = 0;
  d.rootTree = 0x1F3C000;
  d.rootLevel = -1;
  d.fsTree = 0;
  d.fsLevel = -1;
  d.totalSize = 125829120;
  d.startOffset = 2048;
  d.startUnit = kParamsStartInBlocks;
  d.rowCount = 2;
  d.rows[0] = {0x1500000, 0x800000, 0x22, 0x1500000, 0x1D00000};
  return d;
}

// Compares the rows that a shows, so a is the side whose rowCount counts; rowCount itself is not
// compared. The index in the message tells which row differs.
void ExpectSame(const BtrfsParamsDialogData& a, const BtrfsParamsDialogData& b) {
  EXPECT_EQ(a.nodeSize, b.nodeSize);
  EXPECT_EQ(a.leafSize, b.leafSize);
  EXPECT_EQ(a.stripeSize, b.stripeSize);
  EXPECT_EQ(a.chunkTree, b.chunkTree);
  EXPECT_EQ(a.chunkLevel, b.chunkLevel);
  EXPECT_EQ(a.rootTree, b.rootTree);
  EXPECT_EQ(a.rootLevel, b.rootLevel);
  EXPECT_EQ(a.fsTree, b.fsTree);
  EXPECT_EQ(a.fsLevel, b.fsLevel);
  EXPECT_EQ(a.totalSize, b.totalSize);
  EXPECT_EQ(a.startOffset, b.startOffset);
  EXPECT_EQ(a.startUnit, b.startUnit);
  for (int i = 0; i < a.rowCount; ++i) {
    EXPECT_EQ(a.rows[i].logical, b.rows[i].logical) << i;
    EXPECT_EQ(a.rows[i].length, b.rows[i].length) << i;
    EXPECT_EQ(a.rows[i].type, b.rows[i].type) << i;
    EXPECT_EQ(a.rows[i].copy1, b.rows[i].copy1) << i;
    EXPECT_EQ(a.rows[i].copy2, b.rows[i].copy2) << i;
  }
}

TEST_F(ParamsDialogsTest, TheBtrfsParametersComeBackAsGivenAndAsTyped) {
  BtrfsParamsDialogData d = BtrfsSample();
  bool shown = false;
  // Checks the title and one label while the dialog is open, then accepts it without an edit. It
  // unhooks itself, so the later runs depend on queued keys alone.
  app.onIdle = [&](View*) {
    const std::vector<std::string> rows = Screen();
    shown = FindRow(rows, "Btrfs - Open Volume") >= 0 && FindRow(rows, "Chunk Tree Addr 0x, Level") >= 0;
    app.onIdle = nullptr;
    PostKey(kKeyEnter);
  };
  ASSERT_TRUE(questions.BtrfsDialog(nullptr, d));
  EXPECT_TRUE(shown);
  // With nothing typed, any difference means that the items, Put and Get calls have fallen out of
  // step.
  ExpectSame(d, BtrfsSample());

  // The focus starts on the node size: past it to the leaf size.
  PostKey(kKeyTab);
  Type("4096");
  PostKey(kKeyEnter);
  ASSERT_TRUE(questions.BtrfsDialog(nullptr, d));
  // d still equals the sample after the first run, so the expected result is the sample with just
  // the leaf size changed from 16384 to 4096.
  BtrfsParamsDialogData want = BtrfsSample();
  want.leafSize = 4096;
  ExpectSame(d, want);

  // Cancelling is tested last, with only the return value checked.
  PostKey(kKeyEsc);
  EXPECT_FALSE(questions.BtrfsDialog(nullptr, d));
}

// Edits one value and checks fields on both sides of it, on both pages, so that a value shifted in
// the record shows up. The fields have different widths, which makes a shift visible in the later
// ones too.
TEST_F(ParamsDialogsTest, TheExtParametersComeBackAsGivenAndAsTyped) {
  ExtParamsDialogData d;
  d.startOffset = 2048;
  d.blockCount = 16384;
  d.blockSize = 4096;
  d.blocksPerGroup = 32768;
  d.inodesPerGroup = 4096;
  d.inodeCount = 4096;
  d.inodeSize = 256;
  d.is64Bit = 1;
  d.descriptorSize = 64;
  d.descriptorTableBlock = 1;
  d.groupsPerFlex = 16;
  d.firstMetaGroup = 0;
  // Past the start offset to the block count.
  PostKey(kKeyTab);
  // Replaces 16384; the start offset before it must stay 2048.
  Type("20000");
  PostKey(kKeyEnter);
  ASSERT_TRUE(questions.ExtDialog(nullptr, d));
  EXPECT_EQ(d.blockCount, 20000);
  EXPECT_EQ(d.startOffset, 2048);
  EXPECT_EQ(d.inodeCount, 4096u);
  EXPECT_EQ(d.is64Bit, 1u);
  EXPECT_EQ(d.descriptorSize, 64u);
  EXPECT_EQ(d.groupsPerFlex, 16u);
}

}  // namespace
}  // namespace zova
