#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "e2e/tmux_session.h"
#include "host/test_temp_folder.h"

namespace zova::e2e {
namespace {

// An image of an APFS container alone (a dd copy of the partition): the
// partitions window lists its volume under it, the volume opens, and its
// "[All Found / Virtual FS]" row asks how to assemble the virtual file
// system.
class ApfsContainerSession : public ::testing::Test {
 protected:
  ApfsContainerSession()
      : disk_(folder_.Unpack("external/dfvfs/apfs.raw.xz", "apfs.raw")),
        session_(ZovaCommand(WithSettingsFile().string(), "--disk '" + disk_.string() + "'"), 100, 32) {}

  const std::filesystem::path& WithSettingsFile() const {
    std::ofstream(folder_.path() / "zova.ini");
    return folder_.path();
  }

  // The screen's rows, for a failure's message.
  std::string Screen() const {
    std::string text;
    for (const std::string& row : session_.capture()) text += row + "\n";
    return text;
  }

  test::TempFolder folder_{"zova-e2e-apfs"};
  std::filesystem::path disk_;
  TmuxSession session_;
};

TEST_F(ApfsContainerSession, TheVolumeOfABareContainerOpensAndOffersAllFound) {
  ASSERT_TRUE(session_.started());
  ASSERT_TRUE(OpenBiosDisks(session_));
  session_.sendKeys({"Tab", "Enter"});
  ASSERT_TRUE(session_.waitFor("Open Volume"));
  ASSERT_TRUE(session_.waitFor("APFS_NX"));
  ASSERT_TRUE(session_.waitFor("apfs_test"));
  // A key sent while the partition search still runs is not taken.
  const std::u32string cells = Cells("apfs_test");
  for (int tries = 0; tries < 5 && !Shows(session_, "a_directory"); ++tries) {
    ASSERT_TRUE(ClickOn(session_, cells));
    std::this_thread::sleep_for(kPastDoubleClick);
    session_.sendKeys({"Enter"});
    session_.waitFor("a_directory", std::chrono::seconds(3));
  }
  ASSERT_TRUE(Shows(session_, "a_directory"));
  ASSERT_TRUE(Shows(session_, "passwords.txt"));
  session_.sendKeys({"Tab", "Home"});
  ASSERT_TRUE(session_.waitFor("[..]"));
  session_.sendKeys({"Enter"});
  ASSERT_TRUE(session_.waitFor("==> [All Found / Virtual"));
  session_.sendKeys({"Home", "Enter"});
  EXPECT_TRUE(session_.waitFor("Assemble Virtual FS")) << Screen();
  session_.sendKeys({"Escape"});
  EXPECT_TRUE(session_.waitFor("$Root")) << Screen();
  session_.sendKeys({"C-q"});
}

}  // namespace
}  // namespace zova::e2e
