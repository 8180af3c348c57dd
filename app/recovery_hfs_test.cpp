// Recovery from a real HFS+ image through the program's own volume: HFS+
// keeps its names decomposed, and they are written composed, as the user
// sees them, before the destination's rules apply.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/recovery_shell_test_support.h"
#include "fs/hfs/hfs_facts.h"
#include "fs/hfs/hfs_format.h"
#include "recovery/recovery_messages.h"

namespace zova {
namespace {

namespace fs = std::filesystem;

struct RecoveryHfsTest : test::RecoveryShellTest {
  RecoveryHfsTest() : RecoveryShellTest("local/hfsplus.img.xz") {}
};

TEST_F(RecoveryHfsTest, DecomposedNamesAreWrittenComposed) {
  FsVolume* volume = Open(kFsHfs, kHfsHeaderOffset, kHfsHeaderBytes);
  ASSERT_NE(volume, nullptr);
  front.reportPaths.push_back(u"D:\\rreport.txt");
  RecoverRoot(*volume, [](RecoveryRun& run) { run.options->createReport = 1; });
  // The Latin letters are in the code page; the others are substituted.
  const fs::path file = Output() / "$Root" / "\u00DCn\u00EFc\u00F6d\u00E9 ____ __.txt";
  ASSERT_TRUE(fs::exists(file)) << "composed before the code page took it";
  EXPECT_EQ(test::Md5Of(file), "fb81147abf67db39294d3484dd5c9fa9");
  const std::string report = test::ReadUtf16Ascii(Output() / "rreport.txt");
  EXPECT_EQ(report.find("U_n"), std::string::npos) << "no letter lost its mark\n" << report;
}

}  // namespace
}  // namespace zova
