#include "recovery/recovery_destination.h"

#include <gtest/gtest.h>

#include "recovery/recovery_test_support.h"

namespace zova {
namespace {

using test::DirItem;
using test::FileItem;
using test::RecoveryMachine;
using test::ScriptedAsker;
using test::TestRecovery;
using test::TestVolume;

class RecoveryDestinationTest : public ::testing::Test {
 protected:
  RecoveryDestinationTest() { volume_.Attach(machine_.device()); }

  TestVolume volume_{DirItem(u"", {FileItem(u"a", test::Bytes(5))})};
  RecoveryMachine machine_{volume_.Image()};
  ScriptedAsker asker_;
};

TEST_F(RecoveryDestinationTest, FormsOfTheDestination) {
  TestRecovery r(volume_, machine_.device());
  EXPECT_TRUE(r.SetDestination(u"T:\\new\\deeper"));
  EXPECT_EQ(r.run.wide.root, u"T:\\new\\deeper\\");
  EXPECT_TRUE(std::filesystem::is_directory(machine_.t() / "new" / "deeper"));
  r.options.skipDestinationCheck = 1;
  EXPECT_TRUE(r.SetDestination(u"U:"));
  EXPECT_EQ(r.run.wide.root, u"U:");
  EXPECT_FALSE(r.SetDestination(u""));
  EXPECT_FALSE(r.SetDestination(std::u16string(kDestinationUnitsMax + 1, u'x')));
  EXPECT_TRUE(r.SetDestination(u"NULL"));
  EXPECT_TRUE(r.run.wide.root.empty());
  EXPECT_TRUE(r.run.narrow.root.empty());
  EXPECT_EQ(asker_.Count(kMsgCouldNotCreate), 0);
}

TEST_F(RecoveryDestinationTest, TheDifferentDiskQuestionIsAskedOncePerVolumeAndDestination) {
  TestRecovery r(volume_, machine_.device());
  r.options.skipDestinationCheck = 0;
  asker_.questionAnswer = kRecoveryAnswerNo;
  EXPECT_FALSE(r.SetDestination(u"T:\\"));
  asker_.questionAnswer = kRecoveryAnswerYes;
  EXPECT_TRUE(r.SetDestination(u"T:\\"));
  EXPECT_TRUE(r.SetDestination(u"T:\\"));
  EXPECT_EQ(asker_.Count(kMsgDifferentDisk), 2);
  EXPECT_TRUE(r.SetDestination(u"U:\\"));
  EXPECT_EQ(asker_.Count(kMsgDifferentDisk), 3);
}

TEST_F(RecoveryDestinationTest, AFolderOnAnotherHostDiskThanTheImageIsNotRefused) {
  // The image is a plain file beside the destination, held by no loop
  // device: writing there cannot reach its data.
  TestRecovery r(volume_, machine_.device());
  EXPECT_TRUE(r.SetDestination(u"T:\\"));
  EXPECT_EQ(asker_.Count(kMsgDifferentDiskWhy), 0);
}

TEST_F(RecoveryDestinationTest, AFileWhereTheRootShouldBeIsRefused) {
  std::ofstream(machine_.t() / "out") << "x";
  TestRecovery r(volume_, machine_.device());
  EXPECT_FALSE(r.SetDestination(u"T:\\out\\sub"));
  EXPECT_EQ(asker_.messages.back(), kMsgCouldNotCreate);
}

TEST(RecoveryDestinationNoLfnTest, WithoutLongNamesTheUserChoosesSubstitution) {
  TestVolume volume(DirItem(u"", {FileItem(u"Long name.text", test::Bytes(5))}));
  RecoveryMachine machine(volume.Image(), "", false);
  volume.Attach(machine.device());
  ScriptedAsker asker;
  TestRecovery r(volume, machine.device());
  asker.optionsAnswer = 0;  // substitute names
  ASSERT_TRUE(r.SetDestination(u"T:\\"));
  EXPECT_EQ(asker.Count(kMsgLongNamesUnsupported), 1);
  EXPECT_TRUE(r.run.substituteNames);
  r.Walk();
  LrenameBatClose(r.run);
  const auto tree = test::Tree(machine.t());
  EXPECT_EQ(tree.count("00000000.TEX"), 1u);
  EXPECT_NE(machine.ReadT("LRENAME.BAT").find("ren 00000000.TEX \"Long name.text\""), std::string::npos);
}

}  // namespace
}  // namespace zova
