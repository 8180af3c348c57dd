// The copy parameters file named at start-up with "copyautostart=1": it
// resumes a stopped copy unattended only where that cannot write a disk the
// file was not made for.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/strings.h"
#include "copy/copy_engine.h"
#include "copy/copy_params_file.h"
#include "copy/split_image.h"
#include "copy/copy_test_support.h"
#include "copy/ui/copy_command.h"
#include "copy/ui/copy_ui.h"
#include "device/device_layer_test_support.h"
#include "device/display_name.h"
#include "device/enumerate.h"
#include "raid/layer.h"
#include "ui/dialog_test_support.h"

namespace zova {
namespace {

using test::kSs;

constexpr int64_t kSectors = 8192;

struct PresetFiles {
  PresetFiles() {
    source = test::RandomBytes(size_t(kSectors * kSs), 11);
    folder.WriteBytes("src.img", source);
    folder.WriteBytes("dst.img", std::vector<uint8_t>(source.size(), 0));
  }
  test::TempFolder folder;
  std::vector<uint8_t> source;
};

class CopyPresetTest : public PresetFiles, public DialogRunTest {
 protected:
  CopyPresetTest()
      : DialogRunTest({"--disk", (folder / "src.img").string(), "--disk", (folder / "dst.img").string() + ",rw",
                       "--drive", "T=" + folder.path().string()}) {
    InstallCopyUi();
    // As the shell does: the devices the dialog opens are closed with it.
    SetCopyDeviceCloser([](DeviceObject* device) { DevClose(device); });
  }
  ~CopyPresetTest() override {
    SetCopyDeviceCloser(nullptr);
    RemoveCopyUi();
  }

  // The BIOS disk as Select Disk describes it, so that its line opens it again.
  static test::DevicePtr Described(int32_t unit, bool writable) {
    DeviceProber prober;
    DeviceDescriptor d;
    const uint32_t flags = kDevFlagDefaults | (writable ? kDevOptionWriteAllowed : 0);
    if (!prober.DevDescribeUnit(d, DevInterface::Bios, kAccessChoiceAuto, unit, flags)) return nullptr;
    return test::DevicePtr(DevOpen(d));
  }
  // A copy of the source disk to the destination (the disk, or out.img when
  // toFile), stopped early, and its setting saved with copyautostart.
  void StoppedCopy(bool toFile) {
    test::DevicePtr src = Described(0x80, false);
    test::DevicePtr dst = Described(0x81, true);
    ASSERT_TRUE(src && dst);
    CopyParams p;
    test::SourceDevice(p, *src);
    if (toFile) {
      ASSERT_TRUE(test::FileDestination(p, "T:\\out.img"));
    } else {
      p.dstdev = dst.get();
      p.dsttotal = kSectors * kSs;
    }
    ASSERT_TRUE(test::OpenLog(p, "T:\\copy.log"));
    test::StopAtPoll stop(2);
    p.progress = &stop;
    ASSERT_EQ(CopySectorsRun(p), CopyRunEnd::kAborted);
    test::CloseFiles(p);
    p.copylogread = true;
    const int h = DosCreateWide(u"T:\\DEVCOPY.INI", 0);
    ASSERT_GE(h, 0);
    CopyParamsNotStored notStored;
    ASSERT_TRUE(CopyParamsSave(p, u"T:\\DEVCOPY.INI", uint16_t(h), notStored));
    DosCloseHandle(uint16_t(h));
    // The automatic start is a key of hand-written files.
    std::vector<uint8_t> text = test::ReadBytes(folder / "DEVCOPY.INI");
    std::string s(text.begin(), text.end());
    s.insert(s.find("\r\n") + 2, "copyautostart=1\r\n");
    folder.Write("DEVCOPY.INI", s);
  }
  void DropIdentity() {
    const std::vector<uint8_t> text = test::ReadBytes(folder / "DEVCOPY.INI");
    std::string s(text.begin(), text.end());
    const size_t at = s.find("dstidentity=");
    ASSERT_NE(at, std::string::npos);
    s.erase(at, s.find("\r\n", at) + 2 - at);
    folder.Write("DEVCOPY.INI", s);
  }
  bool Run() {
    dialogShown = false;
    app.onIdle = [this](View*) { dialogShown = true; };
    return CopySectorsCommand(nullptr, nullptr, 0, 0, nullptr, 0, 1, "T:\\DEVCOPY.INI");
  }
  // Keeps the screen of every box the command waits on, and gives each its
  // default answer.
  void WatchScreens() {
    app.onIdle = [this](View*) {
      std::string text;
      for (const std::string& row : Screen()) text += row + "\n";
      screens.push_back(text);
      PostKey(kKeyEnter);
      WatchScreens();
    };
  }
  // The value shown after a label, from the last box that shows it.
  std::string Shown(const std::string& label) const {
    for (auto s = screens.rbegin(); s != screens.rend(); ++s) {
      const size_t at = s->rfind(label);
      if (at == std::string::npos) continue;
      const size_t from = s->find_first_not_of(' ', at + label.size());
      return s->substr(from, s->find("  ", from) - from);
    }
    return {};
  }

  test::DeviceLayerUp layer{m.machine()};
  bool dialogShown = false;
  std::vector<std::string> screens;
};

TEST_F(CopyPresetTest, AStoppedCopyToAFileResumesUnattended) {
  StoppedCopy(true);
  EXPECT_TRUE(Run());
  EXPECT_TRUE(test::ReadBytes(folder / "out.img") == source);
}

TEST_F(CopyPresetTest, ADiskTheFileWasMadeForIsResumedUnattended) {
  StoppedCopy(false);
  EXPECT_TRUE(Run());
  EXPECT_TRUE(test::ReadBytes(folder / "dst.img") == source);
}

// The report of a resumed copy counts the whole job, the part the log holds
// as well, in sectors of the source disk.
TEST_F(CopyPresetTest, AResumedCopyReportsTheWholeJob) {
  StoppedCopy(true);
  WatchScreens();
  EXPECT_TRUE(CopySectorsCommand(nullptr, nullptr, 0, 0, nullptr, 0, 1, "T:\\DEVCOPY.INI"));
  ASSERT_FALSE(screens.empty());
  EXPECT_NE(screens.back().find("Total"), std::string::npos) << screens.back();
  EXPECT_EQ(Shown("Source size:"), "8 192 (4.19 MB)") << screens.back();
  EXPECT_EQ(Shown("Successfully read:"), "8 192 (4.19 MB)") << screens.back();
  EXPECT_EQ(Shown("Left:"), "0 (0)") << screens.back();
}

// An unattended resume asks nothing: the log, not the end of the existing
// destination file, says where the copy goes on.
TEST_F(CopyPresetTest, AnUnattendedResumeToAnExistingFileAsksNothing) {
  StoppedCopy(true);
  WatchScreens();
  EXPECT_TRUE(CopySectorsCommand(nullptr, nullptr, 0, 0, nullptr, 0, 1, "T:\\DEVCOPY.INI"));
  ASSERT_EQ(screens.size(), 1u) << screens.front();
  EXPECT_NE(screens[0].find("Copy Sectors"), std::string::npos) << screens[0];  // the report
  EXPECT_TRUE(test::ReadBytes(folder / "out.img") == source);
}

// Without the destination's identity the setting loads, and the dialog asks
// as it always does: nothing more of the disk is written.
TEST_F(CopyPresetTest, ADiskWithoutItsIdentityIsNeverWrittenUnasked) {
  StoppedCopy(false);
  const std::vector<uint8_t> before = test::ReadBytes(folder / "dst.img");
  ASSERT_FALSE(before == source);
  DropIdentity();
  Run();
  EXPECT_TRUE(dialogShown);
  EXPECT_TRUE(test::ReadBytes(folder / "dst.img") == before);
}

// A split image saved as the destination is shown by its own definition
// again when the setting is loaded, not as a set named after the file.
TEST_F(CopyPresetTest, ALoadedSplitImageIsNamedByItsDefinition) {
  RaidLayerInit();  // as the shell starts
  test::DevicePtr src = Described(0x80, false);
  ASSERT_TRUE(src);
  CopyParams p;
  test::SourceDevice(p, *src);
  const SplitPlan plan = SplitImagePlan(p.srcsize, p.srcsize / 4, kSs);
  ASSERT_EQ(plan.parts, 4);
  RaidSet set;
  ASSERT_TRUE(SplitSetBuild(set, u"T:\\image.bin", p.srcsize, plan, kSs));
  test::DevicePtr split(DevOpen(set));
  ASSERT_TRUE(split);
  WStrLCopy(split->raidSet.path, SplitDefinitionName(u"T:\\image.bin").c_str(), kDevPathUnits - 1);
  EXPECT_EQ(SplitImageBase(split->raidSet), u"T:\\image.bx");
  char16_t made[kCopyNameUnits] = {};
  DevDisplayName(split.get(), nullptr, made, kCopyNameUnits, true, false);
  p.dstdev = split.get();
  p.dsttotal = p.srcsize;
  const int h = DosCreateWide(u"T:\\DEVCOPY.INI", 0);
  ASSERT_GE(h, 0);
  CopyParamsNotStored notStored;
  ASSERT_TRUE(CopyParamsSave(p, u"T:\\DEVCOPY.INI", uint16_t(h), notStored));
  DosCloseHandle(uint16_t(h));
  p.dstdev = nullptr;
  p.srcdev = nullptr;
  split.reset();
  app.onIdle = [this](View*) {
    std::string text;
    for (const std::string& row : Screen()) text += row + "\n";
    screens.push_back(text);
    PostKey(kKeyEsc, 0x1B);
    app.onIdle = nullptr;
  };
  CopySectorsCommand(nullptr, nullptr, 0, 0, nullptr, 0, 1, "T:\\DEVCOPY.INI");
  ASSERT_FALSE(screens.empty());
  std::string name(made, made + std::char_traits<char16_t>::length(made));
  EXPECT_NE(screens[0].find("image.ini"), std::string::npos) << "as when it was made: " << name << "\n" << screens[0];
  EXPECT_EQ(screens[0].find("DEVCOPY.INI"), std::string::npos) << screens[0];
}

}  // namespace
}  // namespace zova
