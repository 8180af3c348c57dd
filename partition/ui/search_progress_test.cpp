// The progress window of the partition code on a device object: the read of
// a long chain of EBRs stops when the user aborts and confirms it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/endian.h"
#include "device/conv_buffers.h"
#include "device/test_open_device.h"
#include "device/ui/device_ui.h"
#include "host/disk_set.h"
#include "host/test_temp_folder.h"
#include "partition/device_part.h"
#include "partition/rebuild.h"
#include "partition/ui/partition_ui.h"
#include "ui/dialog_test_support.h"
#include "ui/progress.h"

namespace zova {
namespace {

constexpr uint32_t kSector = 512;
constexpr uint32_t kEbrs = 20000;
constexpr uint32_t kChainStart = 2;
constexpr uint16_t kKeyY = 0x1500;
constexpr uint64_t kRequestMs = 40;  // a slow disk: the window is polled every few reads

void PutEntry(uint8_t* sector, int slot, uint8_t type, uint32_t start, uint32_t count) {
  uint8_t* e = sector + 446 + 16 * slot;
  e[4] = type;
  StoreLe32(e + 8, start);
  StoreLe32(e + 12, count);
}

// An extended partition whose chain has kEbrs EBRs, each with one logical
// disk of one sector behind it.
std::string ChainImage(const test::TempFolder& folder) {
  const uint32_t sectors = kChainStart + 2 * kEbrs;
  std::vector<uint8_t> bytes(size_t(sectors) * kSector, 0);
  PutEntry(bytes.data(), 0, 0x05, kChainStart, sectors - kChainStart);
  StoreLe16(bytes.data() + 510, 0xAA55);
  for (uint32_t k = 0; k < kEbrs; ++k) {
    uint8_t* ebr = bytes.data() + size_t(kChainStart + 2 * k) * kSector;
    PutEntry(ebr, 0, 0x83, 1, 1);
    if (k + 1 < kEbrs) PutEntry(ebr, 1, 0x05, 2 * (k + 1), 2);
    StoreLe16(ebr + 510, 0xAA55);
  }
  folder.WriteBytes("chain.img", bytes);
  return (folder / "chain.img").string();
}

// The image is made before the machine that reads it.
struct ChainFolder {
  test::TempFolder folder{"zova-chain"};
  std::string image = ChainImage(folder);
};

class SearchProgressTest : private ChainFolder, public DialogRunTest {
 protected:
  SearchProgressTest() : DialogRunTest({"--disk", image}) {
    std::string error;
    Machine& machine = m.machine();
    EXPECT_TRUE(machine.attachDisks(error)) << error;
    machine.setInterruptService(0x13, [this, &machine](RealModeRegs& r) {
      m.advanceMs(kRequestMs);
      const int64_t lba = machine.memory().read32(LinearOf(r.ds, r.si()) + 8);
      if (abortFrom >= 0 && lba >= abortFrom) {
        PostKey(kKeyEsc, 0x1B);  // Abort in the window
        abortFrom = -1;
      }
      BiosDiskService(machine.disks(), machine.memory(), r);
    });
    InstallDeviceUi();
    InstallPartitionUi();
    ConvBuffersCreate();
    dev = test::OpenBiosDisk(0x80);
    if (dev) dev->descriptor.fixedMedia = 1;
  }
  ~SearchProgressTest() override {
    dev.reset();
    ConvBuffersFree();
    RemovePartitionUi();
    RemoveDeviceUi();
  }

  test::DevicePtr dev;
  int64_t abortFrom = -1;  // the first read from this LBA on presses Abort
};

TEST_F(SearchProgressTest, TheReadOfALongChainStopsWhenTheUserAborts) {
  ASSERT_TRUE(dev);
  DeviceObjectPart part(*dev);
  PartitionList* list = DevEnsurePartList(part);
  ASSERT_TRUE(list);
  abortFrom = kChainStart + kEbrs;  // halfway
  app.onIdle = [](View*) { PostKey(kKeyY, 'y'); };  // Yes to the question
  uint8_t abort = 0;
  PartListRebuild(*list, false, abort);
  EXPECT_TRUE(abort);
  EXPECT_FALSE(list->tablesRead);
  const int32_t read = list->model.RecordCount();
  EXPECT_GT(read, int32_t(kEbrs / 4));
  EXPECT_LT(read, int32_t(3 * kEbrs / 2));
  EXPECT_EQ(ProgressCurrent(), nullptr);  // the window closed with the run
  // Read again without a stop, the whole chain is there.
  abort = 0;
  PartListRebuild(*list, false, abort);
  EXPECT_FALSE(abort);
  EXPECT_TRUE(list->tablesRead);
  int logicals = 0;
  for (const PartitionRecord& r : list->model.records) logicals += r.kind == kKindLogical;
  EXPECT_EQ(logicals, int(kEbrs));
}

}  // namespace
}  // namespace zova
