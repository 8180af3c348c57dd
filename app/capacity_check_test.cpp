#include "app/capacity_check.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "ui/dialog.h"
#include "ui/item_dialog.h"

namespace zova {
namespace {

// Answers from a script and notes what was asked: message ids, and "W"
// followed by the window's dialog flags.
class ScriptedAsker : public CapacityAsker {
 public:
  explicit ScriptedAsker(std::deque<int32_t> answers = {}) : answers_(std::move(answers)) {}
  int32_t Message(View*, TextArg message, uint32_t) override {
    asked.push_back(std::to_string(message));
    return Next();
  }
  int32_t Window(View*, ItemRecord* items, int32_t count) override {
    char flags[16];
    std::snprintf(flags, sizeof flags, "W%X", unsigned(items[0].flags));
    asked.push_back(flags);
    rows = 0;
    for (int32_t i = 0; i < count; ++i) rows += items[i].type == kItemStaticText;
    return Next();
  }
  std::vector<std::string> asked;
  int rows = 0;

 private:
  int32_t Next() {
    if (answers_.empty()) return kCmdCancel;
    const int32_t a = answers_.front();
    answers_.pop_front();
    return a;
  }
  std::deque<int32_t> answers_;
};

DeviceDescriptor HardDisk(int64_t total, uint32_t bps = 512) {
  DeviceDescriptor d;
  d.interface = DevInterface::Bios;
  d.isPhysicalDevice = 1;
  d.fixedMedia = 1;
  d.accessMethod = DevAccessMethod::BiosExtended;
  d.backendUnit = kFirstHardDiskDrive;
  d.geometry.totalSectors = total;
  d.geometry.bytesPerSector = bps;
  d.geometry.heads = 255;
  d.geometry.sectorsPerTrack = 63;
  d.geometry.cylinders = total / (255 * 63);
  return d;
}

DeviceDescriptor CdDrive(uint32_t bps, bool raw) {
  DeviceDescriptor d = HardDisk(300000, bps);
  d.accessMethod = DevAccessMethod::Mscdex;
  d.fixedMedia = 0;
  if (raw) d.options |= kDevOptionRawCd;
  return d;
}

DeviceDescriptor Image(int64_t total, int64_t fileSectors) {
  DeviceDescriptor d = HardDisk(total);
  d.isPhysicalDevice = 0;
  d.interface = DevInterface::Image;
  d.accessMethod = DevAccessMethod::ImageFile;
  d.fixedMedia = -1;
  d.capacity.totalSectors = fileSectors;
  d.capacity.bytesPerSector = 512;
  return d;
}

using Asked = std::vector<std::string>;

struct RefusalCase {
  const char* name;
  DeviceDescriptor device;
  bool described;
  std::deque<int32_t> answers;
  bool result;
  Asked asked;
};

TEST(CapacityCheckTest, RefusalsAndQuestionsComeInTheirOrder) {
  DeviceDescriptor noTotal = HardDisk(0);
  DeviceDescriptor noTotalKnownCapacity = HardDisk(0);
  noTotalKnownCapacity.capacity.totalSectors = 1000;
  DeviceDescriptor noHeads = HardDisk(1000);
  noHeads.geometry.heads = 0;
  DeviceDescriptor tooLarge = HardDisk(0x7FFF000000000000 / 4096 + 1, 4096);
  const RefusalCase cases[] = {
      {"not described", HardDisk(1000), false, {}, false, {"1060"}},
      {"no total, nothing reported", noTotal, true, {}, false, {"1060"}},
      {"no total, capacity known", noTotalKnownCapacity, true, {}, false, {"1055"}},
      {"no heads", noHeads, true, {}, false, {"1060"}},
      {"byte size past the limit", tooLarge, true, {}, false, {"1060"}},
      {"bps 0", HardDisk(1000, 0), true, {}, false, {"1056"}},
      {"bps past 65536", HardDisk(1000, 65537), true, {}, false, {"1056"}},
      {"raw CD at 2048", CdDrive(2048, true), true, {}, false, {"1056"}},
      {"raw CD at 2352 asks", CdDrive(2352, true), true, {kCmdNo}, false, {"1067"}},
      {"CD at 2048 passes", CdDrive(2048, false), true, {}, true, {}},
      {"disk at 4096 passes", HardDisk(1000000, 4096), true, {}, true, {}},
      {"disk at 520 asks, No", HardDisk(1000000, 520), true, {kCmdNo}, false, {"1067"}},
      {"disk at 520 asks, Yes", HardDisk(1000000, 520), true, {kCmdYes}, true, {"1067"}},
      {"disk at 64 asks", HardDisk(1000000, 64), true, {kCmdCancel}, false, {"1067"}},
  };
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.name);
    DeviceDescriptor d = c.device;
    ScriptedAsker asker(c.answers);
    EXPECT_EQ(DeviceCapacityCheck(nullptr, c.described, d, asker), c.result);
    EXPECT_EQ(asker.asked, c.asked);
  }
}

TEST(CapacityCheckTest, ATotalBelowTheGeometryIsRaisedOnlyWithYes) {
  DeviceDescriptor d = HardDisk(1000000);
  d.geometry.cylinders = 1000;
  d.geometry.heads = 16;
  d.geometry.sectorsPerTrack = 63;
  ScriptedAsker no({kCmdNo});
  DeviceDescriptor refused = d;
  EXPECT_FALSE(DeviceCapacityCheck(nullptr, true, refused, no));
  EXPECT_EQ(refused.geometry.totalSectors, 1000000);

  ScriptedAsker yes({kCmdYes});
  EXPECT_TRUE(DeviceCapacityCheck(nullptr, true, d, yes));
  EXPECT_EQ(yes.asked, Asked({"1057"}));
  EXPECT_EQ(d.geometry.totalSectors, 1008000);
  EXPECT_EQ(d.geometry.cylinders, 1000);
}

TEST(CapacityCheckTest, AGeometryWhoseProductPassesTheLimitIsRefused) {
  DeviceDescriptor d = HardDisk(1000000);
  d.geometry.cylinders = INT64_MAX / 2;
  ScriptedAsker asker({kCmdYes});
  EXPECT_FALSE(DeviceCapacityCheck(nullptr, true, d, asker));
  EXPECT_EQ(asker.asked, Asked({"1055"}));
  EXPECT_EQ(d.geometry.totalSectors, 1000000);
}

TEST(CapacityCheckTest, CylindersFollowTheTotal) {
  // Removable: raised without a question.
  DeviceDescriptor removable = HardDisk(1000000);
  removable.fixedMedia = 0;
  removable.geometry.cylinders = 10;
  ScriptedAsker silent;
  EXPECT_TRUE(DeviceCapacityCheck(nullptr, true, removable, silent));
  EXPECT_TRUE(silent.asked.empty());
  EXPECT_EQ(removable.geometry.cylinders, 1000000 / (255 * 63));

  // Fixed: asked, and No keeps the value but still opens.
  DeviceDescriptor fixed = HardDisk(1000000);
  fixed.geometry.cylinders = 10;
  ScriptedAsker no({kCmdNo});
  EXPECT_TRUE(DeviceCapacityCheck(nullptr, true, fixed, no));
  EXPECT_EQ(no.asked, Asked({"1058"}));
  EXPECT_EQ(fixed.geometry.cylinders, 10);
}

struct WindowCase {
  const char* name;
  DeviceDescriptor device;
  uint32_t warnings;
  std::deque<int32_t> answers;
  bool result;
  Asked asked;
  int rows;
};

TEST(CapacityCheckTest, TheCapacityWindowShowsWhatDiffers) {
  DeviceDescriptor allUnknown = HardDisk(1000000);
  DeviceDescriptor sameReports = HardDisk(1000000);
  sameReports.identification.totalSectors = 1000000;
  sameReports.capacity.totalSectors = 1000000;
  sameReports.capacity.bytesPerSector = 512;
  DeviceDescriptor imageSameSize = Image(1000000, 1000000);
  imageSameSize.identification.totalSectors = 5;
  DeviceDescriptor biggerIdentify = HardDisk(1000000);
  biggerIdentify.identification.totalSectors = 2000000;
  biggerIdentify.identification.bytesPerSector = 512;
  DeviceDescriptor smallerBios = HardDisk(1000000);
  smallerBios.capacity.totalSectors = 500000;
  smallerBios.capacity.bytesPerSector = 512;
  DeviceDescriptor otherBps = HardDisk(1000000);
  otherBps.identification.bytesPerSector = 4096;
  DeviceDescriptor imageSmallerFile = Image(1000000, 400000);

  const WindowCase cases[] = {
      {"nothing known", allUnknown, 0, {}, true, {}, 0},
      {"reports agree", sameReports, 0, {}, true, {}, 0},
      {"image of the selected size", imageSameSize, 0, {}, true, {}, 0},
      {"identify reports more", biggerIdentify, kCapacityNotEntire, {kCmdOk}, true, {"W401"}, 3},
      {"BIOS reports less, No", smallerBios, kCapacityAddressing | kCapacityReturnProper, {kCmdNo}, false,
       {"W311"}, 2},
      {"BIOS reports less, Yes", smallerBios, kCapacityAddressing | kCapacityReturnProper, {kCmdYes}, true,
       {"W311"}, 2},
      {"identify has another sector size", otherBps, kCapacityAddressing, {kCmdCancel}, true, {"W401"}, 3},
      {"image smaller than selected", imageSmallerFile, kCapacityAddressing | kCapacityReturnProper, {kCmdNo},
       false, {"W311"}, 2},
  };
  for (const WindowCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CapacityWarnings(c.device), c.warnings);
    DeviceDescriptor d = c.device;
    ScriptedAsker asker(c.answers);
    EXPECT_EQ(DeviceCapacityCheck(nullptr, true, d, asker), c.result);
    EXPECT_EQ(asker.asked, c.asked);
    EXPECT_EQ(asker.rows, c.rows);
  }
}

TEST(CapacityCheckTest, AnInformationWindowWhenNothingIsWrong) {
  // An image whose file size is unknown, whose identify block names another
  // sector size: the sizes are shown, but an image has no sector size of
  // its own to get wrong.
  DeviceDescriptor d = Image(1000000, 0);
  d.capacity.bytesPerSector = 0;
  d.identification.bytesPerSector = 4096;
  EXPECT_EQ(CapacityWarnings(d), 0u);
  EXPECT_TRUE(CapacityWindowNeeded(d));
  ScriptedAsker asker({kCmdOk});
  EXPECT_TRUE(DeviceCapacityCheck(nullptr, true, d, asker));
  EXPECT_EQ(asker.asked, Asked({"W404"}));
}

}  // namespace
}  // namespace zova
