#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "e2e/tmux_session.h"
#include "host/test_temp_folder.h"

namespace zova::e2e {
namespace {

constexpr char kEnded[] = "zova ended with";

// An empty zova.ini in the working folder takes what the first start writes,
// so nothing lands beside the binary.
const std::filesystem::path& WithSettingsFile(const test::TempFolder& folder) {
  std::ofstream(folder.path() / "zova.ini");
  return folder.path();
}

bool WaitForExit(const TmuxSession& s) {
  for (int i = 0; i < 100 && !s.exited(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  return s.exited();
}

// zova on a fixture disk in a shell that reports how it ended, so that the
// test sees the terminal given back.
class MainWindowSession : public ::testing::Test {
 protected:
  MainWindowSession()
      : disk_(folder_.Unpack("local/mbr-disk.img.xz", "mbr-disk.img")),
        session_({"sh", "-c",
                  "cd '" + WithSettingsFile(folder_).string() + "' && '" + ZovaBinary() + "' --disk '" +
                      disk_.string() + "'; echo " + kEnded + " $?"}) {}

  test::TempFolder folder_{"zova-e2e"};
  std::filesystem::path disk_;
  TmuxSession session_;
};

// The first start asks for the language; Enter takes the one offered.
bool AcceptLanguage(TmuxSession& s) {
  if (!s.waitFor("Select Language")) return false;
  s.sendKeys({"Enter"});
  return true;
}

TEST_F(MainWindowSession, CancellingTheLanguageChoiceEndsTheProgram) {
  ASSERT_TRUE(session_.waitFor("Select Language"));
  session_.sendKeys({"Escape"});
  ASSERT_TRUE(WaitForExit(session_));
  EXPECT_TRUE(session_.waitFor(std::string(kEnded) + " 0", std::chrono::seconds(5), true));
}

TEST_F(MainWindowSession, ShowsTheMainWindowOpensAMenuAndQuits) {
  ASSERT_TRUE(session_.started());
  ASSERT_TRUE(AcceptLanguage(session_));
  ASSERT_TRUE(session_.waitFor("Disk  Tools  Windows  Editor  Help"));
  EXPECT_TRUE(session_.waitFor("Select Disk / Task..."));  // the status-line hint

  session_.sendKeys({"M-d"});
  ASSERT_TRUE(session_.waitFor("Construct RAID"));
  EXPECT_TRUE(Shows(session_, "Ctrl+Q"));
  session_.sendKeys({"Escape"});
  session_.sendKeys({"Escape"});

  // Exit from the open Disk menu by its hot key; no device is open, so no question.
  session_.sendKeys({"M-d"});
  ASSERT_TRUE(session_.waitFor("Exit"));
  session_.sendKeys({"M-x"});
  ASSERT_TRUE(WaitForExit(session_));
  EXPECT_TRUE(session_.waitFor(std::string(kEnded) + " 0", std::chrono::seconds(5), true));
  EXPECT_FALSE(Shows(session_, "Disk  Tools  Windows"));  // the program's screen is gone
}

TEST_F(MainWindowSession, CtrlQQuits) {
  ASSERT_TRUE(AcceptLanguage(session_));
  ASSERT_TRUE(session_.waitFor("Disk  Tools  Windows  Editor  Help"));
  session_.sendKeys({"C-q"});
  ASSERT_TRUE(WaitForExit(session_));
  EXPECT_TRUE(session_.waitFor(std::string(kEnded) + " 0", std::chrono::seconds(5), true));
  std::ifstream ini(folder_.path() / "zova.ini");
  const std::string text((std::istreambuf_iterator<char>(ini)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("lngfile="), std::string::npos) << "the choice went to the working folder's zova.ini";
}

TEST_F(MainWindowSession, TheAboutBoxOpensFromTheHelpMenuAndCloses) {
  ASSERT_TRUE(AcceptLanguage(session_));
  ASSERT_TRUE(session_.waitFor("Disk  Tools  Windows  Editor  Help"));
  session_.sendKeys({"M-h"});
  ASSERT_TRUE(session_.waitFor("About ZOVA"));
  session_.sendKeys({"z"});  // its hot key
  ASSERT_TRUE(session_.waitFor("ZOVA Disk Editor and Data Recovery"));
  session_.sendKeys({"Escape"});
  for (int i = 0; i < 50 && Shows(session_, "ZOVA Disk Editor and Data Recovery"); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(Shows(session_, "ZOVA Disk Editor and Data Recovery"));
  session_.sendKeys({"C-q"});
  ASSERT_TRUE(WaitForExit(session_));
  EXPECT_TRUE(session_.waitFor(std::string(kEnded) + " 0", std::chrono::seconds(5), true));
}

}  // namespace
}  // namespace zova::e2e
