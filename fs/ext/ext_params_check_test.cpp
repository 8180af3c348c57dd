// The parameters check of ext against the fixture images, with the dialog
// and the question answered by script: what is accepted, what is asked, and
// what the dialog's values turn into.
#include <gtest/gtest.h>

#include "fs/common/params_questions_test_support.h"
#include "fs/ext/ext_module.h"
#include "fs/ext/ext_params_edit.h"
#include "fs/ext/ext_test_volume.h"
#include "volume/test_device.h"

namespace zova {
namespace {

using test::ScriptedQuestions;

// Holds a working copy of the fixture's parameters, which a test may spoil before calling Check.
class ExtCheckTest : public testing::Test {
 protected:
  void SetUp() override {
    image_ = folder_.Unpack("local/ext4.img.xz", "ext4.img");
    ASSERT_TRUE(volume_.Open(test::FixtureImage("local/ext4.img.xz"), 0));
    params_ = volume_.params();
    disk_ = std::make_unique<test::ImageDisk>(image_);
    ASSERT_NE(disk_->device(), nullptr);
  }
  // Resets edit_ on each call but keeps params_, so a second Check starts from what the first one
  // and the test left there.
  bool Check(bool showDialog, bool search) {
    edit_ = ParamsEdit();
    edit_.search = search;
    return ExtParamsEdit(nullptr, showDialog, *disk_->device(), module_, params_, edit_);
  }

  // Declared before disk_ so that it is destroyed after it; the disk works on an image inside this
  // folder.
  test::TempFolder folder_{"zova-ext-check"};
  std::filesystem::path image_;
  test::ExtTestVolume volume_;
  ScriptedQuestions ask_;
  ExtModule module_;
  ExtParams params_;
  ParamsEdit edit_;
  std::unique_ptr<test::ImageDisk> disk_;
};

TEST_F(ExtCheckTest, TheFixtureVerifiesAndAHeldVerdictIsKept) {
  ASSERT_TRUE(Check(false, true));
  EXPECT_EQ(params_.verifyVerdict, kCopyValid);
  EXPECT_FALSE(edit_.changed);
  // Unchanged parameters keep the verdict they hold: no second check.
  params_.verifyVerdict = kCopyCorrected;
  // The held verdict differs from the kCopyValid the check gave above, so a second run would show
  // in it.
  ASSERT_TRUE(Check(false, true));
  EXPECT_EQ(params_.verifyVerdict, kCopyCorrected);
}

TEST_F(ExtCheckTest, TypedZerosTakeDefaultsAndBadSizesFailTheCheck) {
  // The script stays set for both Check calls below, so the same typed values meet two different
  // answers.
  ask_.editExt = [](ExtParamsDialogData& d) {
    d.blockSize = 0;
    d.descriptorSize = 16;
    d.is64Bit = 0;
  };
  ask_.answer = ParamsAnswer::kAutoDetect;
  EXPECT_FALSE(Check(true, true)) << "1 KiB blocks are not this volume's";
  // The failed check asks once, and choosing auto-detect makes the edit return false with the
  // search still requested, from position 0.
  EXPECT_EQ(ask_.questions, 1);
  EXPECT_TRUE(edit_.search);
  EXPECT_EQ(edit_.start, 0);

  // The dialog's values reach the record as typed, defaults applied.
  ask_.answer = ParamsAnswer::kContinue;
  // Continuing accepts the same values although they fail. The block size of 0 becomes 1024 and
  // the descriptor size of 16 becomes 32, while the verdict records the failure.
  ASSERT_TRUE(Check(true, true));
  EXPECT_EQ(params_.blockSize, 1024u);
  EXPECT_EQ(params_.descriptorSize, 32u);
  EXPECT_EQ(params_.is64Bit, 0);
  EXPECT_TRUE(edit_.changed);
  EXPECT_EQ(params_.verifyVerdict, kCopyInvalid);
}

TEST_F(ExtCheckTest, NoBlockCountSearchesToTheDeviceEnd) {
  params_.blockCount = 0;
  params_.inodeCount = 0;  // fails the check
  // A held verdict would be kept without a check, and then no question would come up.
  params_.verifyVerdict = kCopyAbsent;
  ask_.answer = ParamsAnswer::kAutoDetect;
  EXPECT_FALSE(Check(false, true));
  // A block count of 0 gives no volume end to stop at, so the search range runs to the end of the
  // device.
  EXPECT_EQ(edit_.end, DevSizeBytes(*disk_->device()));
}

TEST(ExtParamsDialog, FlagsAndSignExtendedFields) {
  ExtParams p{};
  p.incompatFeatures = kExtIncompatMetaGroups | kExtIncompat64Bit;
  p.is64Bit = 1;
  p.inodeCount = 5000;
  ExtParamsDialogData d = ExtParamsToDialog(p);
  EXPECT_EQ(d.metaBg, 1u);
  EXPECT_EQ(d.is64Bit, 1u);
  // Clearing the flag must remove only its own feature bit, so the 64-bit one is expected to
  // remain.
  d.metaBg = 0;
  // Any nonzero flag is stored as 1.
  d.is64Bit = 7;
  // The dialog field has 32 bits and the record's has 64: all ones arrive as -1, not as
  // 4294967295.
  d.descriptorTableBlock = 0xFFFFFFFF;
  ExtParamsFromDialog(d, p);
  EXPECT_EQ(p.incompatFeatures, kExtIncompat64Bit);
  EXPECT_EQ(p.is64Bit, 1);
  EXPECT_EQ(p.descriptorTableBlock, -1);
  EXPECT_EQ(p.inodeCount, 5000);
}

}  // namespace
}  // namespace zova
