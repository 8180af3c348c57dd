#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "e2e/tmux_session.h"
#include "host/test_temp_folder.h"

namespace zova::e2e {
namespace {

// zova with one fixture disk; Copy Sectors from its accelerator.
class CopySectorsSession : public ::testing::Test {
 protected:
  CopySectorsSession()
      : disk_(folder_.Unpack("local/fat12.img.xz", "fat12.img")),
        session_(ZovaCommand(Settings().string(), "--disk '" + disk_.string() + "'")) {}

  const std::filesystem::path& Settings() const {
    std::ofstream(folder_.path() / "zova.ini");
    return folder_.path();
  }

  test::TempFolder folder_{"zova-e2e"};
  std::filesystem::path disk_;
  TmuxSession session_;
};

TEST_F(CopySectorsSession, TheDialogOpensFromTheMenuCommandAndCloses) {
  ASSERT_TRUE(session_.waitFor("Select Language"));
  session_.sendKeys({"Enter"});
  ASSERT_TRUE(session_.waitFor("Disk  Tools  Windows  Editor  Help"));
  session_.sendKeys({"C-M-w"});
  ASSERT_TRUE(session_.waitFor("Source and Destination"));
  EXPECT_TRUE(Shows(session_, "Start Sector:"));
  EXPECT_TRUE(Shows(session_, "Destination"));
  session_.sendKeys({"Escape"});
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (Shows(session_, "Source and Destination") && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(Shows(session_, "Source and Destination"));
}

// From the disk editor the dialog proposes the sector under the cursor.
TEST_F(CopySectorsSession, TheEditorsCursorSectorIsTheProposedSource) {
  ASSERT_TRUE(OpenBiosDisks(session_));
  session_.sendKeys({"Tab", "Down", "Enter"});
  ASSERT_TRUE(session_.waitFor("Open Volume"));  // the partitions panel, which the editor replaces
  session_.sendKeys({"C-M-p"});
  ASSERT_TRUE(session_.waitFor("block: 0"));
  for (int i = 0; i < 40 && !Shows(session_, "block: 3"); ++i) {
    session_.sendKeys({"PageDown"});
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_TRUE(session_.waitFor("block: 3"));
  session_.sendKeys({"C-M-w"});
  ASSERT_TRUE(session_.waitFor("Source and Destination"));
  EXPECT_TRUE(Shows(session_, "Start Sector:       3"));
  EXPECT_TRUE(Shows(session_, "End Sector:         3"));
  session_.sendKeys({"Escape"});
}

}  // namespace
}  // namespace zova::e2e
