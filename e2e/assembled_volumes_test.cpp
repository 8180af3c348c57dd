// "[All Found / Virtual FS]" on an HFS+ volume (the fixture) and on ReFS
// volumes of both versions (made by tools/refsgen): the assembled tree and
// its file list show the volume's files, as the plain view did.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>

#include "e2e/tmux_session.h"
#include "host/test_temp_folder.h"
#include "host/test_tools.h"

namespace zova::e2e {
namespace {

namespace fs = std::filesystem;

struct Volume {
  const char* name;
  const char* fixture;  // an image of the fixtures, or
  const char* refsgen;  // the refsgen arguments of a made one
  const char32_t* row;  // what the volume's row in the partitions window shows
  const char* file;     // a file of the root folder
  const char* folder;   // a folder of the root folder
};

void PrintTo(const Volume& v, std::ostream* os) { *os << v.name; }

class AssembledVolumeSession : public ::testing::TestWithParam<Volume> {
 protected:
  // The image; empty when it cannot be made here.
  fs::path Image() {
    const Volume& v = GetParam();
    if (v.fixture) return folder_.Unpack(v.fixture, "disk.img");
    const fs::path tool = fs::path(ZOVA_SOURCE_DIR) / "tools" / "refsgen" / "refsgen.py";
    const fs::path image = folder_ / "disk.img";
    test::RunTool("python3 '" + tool.string() + "' " + v.refsgen + " --out '" + image.string() + "' --manifest '" +
                  (folder_ / "manifest.txt").string() + "'");
    return fs::exists(image) ? image : fs::path();
  }

  test::TempFolder folder_{"zova-e2e-assembled"};
};

TEST_P(AssembledVolumeSession, AllFoundListsTheVolumesFiles) {
  const Volume& v = GetParam();
  const fs::path image = Image();
  if (image.empty()) GTEST_SKIP() << "python3 or tools/refsgen not available";
  std::ofstream(folder_.path() / "zova.ini");
  TmuxSession s(ZovaCommand(folder_.path().string(), "--disk '" + image.string() + "'"), 100, 32);
  ASSERT_TRUE(s.started());
  ASSERT_TRUE(OpenBiosDisks(s));
  s.sendKeys({"Tab", "Enter"});
  ASSERT_TRUE(s.waitFor("Open Volume"));
  ASSERT_TRUE(OpenVolumeOnRow(s, v.row, v.file)) << ScreenText(s);
  ASSERT_TRUE(AssembleAllFound(s)) << ScreenText(s);
  EXPECT_TRUE(s.waitFor(v.file)) << ScreenText(s);
  EXPECT_TRUE(Shows(s, v.folder)) << ScreenText(s);
  EXPECT_TRUE(Shows(s, "$Root")) << ScreenText(s);
  s.sendKeys({"C-q"});
}

INSTANTIATE_TEST_SUITE_P(
    FileSystems, AssembledVolumeSession,
    ::testing::Values(Volume{"Hfs", "local/hfsplus.img.xz", nullptr, U" HFS", "README.TXT", "docs"},
                      Volume{"RefsV1", nullptr, "--version 1 --case basic", U"REFSGEN BASIC", "readme.txt", "docs"},
                      Volume{"RefsV3", nullptr, "--version 3 --cluster 4096 --case basic", U"REFSGEN BASIC",
                             "readme.txt", "docs"}),
    [](const ::testing::TestParamInfo<Volume>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zova::e2e
