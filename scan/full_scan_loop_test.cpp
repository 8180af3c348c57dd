#include "scan/full_scan_loop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "device/device_layer_test_support.h"
#include "device/io_hooks.h"
#include "device/status.h"
#include "scan/scan_disk_test_support.h"
#include "scan/scan_settings.h"

namespace zova {
namespace {

using test::JumpingOrder;
using test::Pieces;
using test::PiecesOf;
using test::ScanSetup;

TEST(FullScanLoopTest, TenBlocksComeInPassOrder) {
  test::TempFolder folder;
  folder.WriteBytes("ten.img", std::vector<uint8_t>(80 * 512, 0x5A));
  test::ScanDisk disk(folder / "ten.img", folder);
  ASSERT_NE(disk.device(), nullptr);
  DeviceScanState* s = test::StartScan(disk.device(), {0, -1, 8, 0, 0, false});
  ProbeScanModule* probe = test::AddActiveProbe(*s, kFsKindA);
  ASSERT_TRUE(test::RunToStop(*s));
  std::vector<int64_t> order;
  for (const auto& [first, end] : PiecesOf(probe->blocks, 512)) order.push_back(first / 8);
  EXPECT_EQ(order, (std::vector<int64_t>{0, 8, 4, 2, 6, 1, 3, 5, 7, 9}));
  EXPECT_TRUE(ScanStateRangeDone(*s));
  EXPECT_EQ(s->run.scannedSectors, 80);
  EXPECT_TRUE(s->modules.moduleStates[kFsKindA] & kModuleFinished);
  for (const auto& b : probe->blocks) EXPECT_EQ(b.skipped, 0u);
}

// Every block of the range once, in the pass order, over images made by
// real tools, for block sizes the "volumeseachblock=" setting allows, ranges
// that start and end off the grid, buffers smaller than a block and reads
// beyond each block.
TEST(FullScanLoopTest, FixtureImagesAreReadOnceInPassOrder) {
  struct Range {
    int64_t first;
    int64_t endBack;  // sectors left out at the end
  };
  for (const char* fixture : {"local/fat12.img.xz", "local/hfsplus.img.xz", "local/ntfs.img.xz"}) {
    test::TempFolder folder;
    const auto image = folder.Unpack(fixture, "disk.img");
    test::ScanDisk disk(image, folder);
    ASSERT_NE(disk.device(), nullptr) << fixture;
    const int64_t sectors = int64_t(std::filesystem::file_size(image) / 512);
    for (uint32_t blockBytes : {4096u, 65536u, 1u << 20, 4u << 20}) {
      const uint32_t b = blockBytes / 512;
      for (const Range r : {Range{0, 0}, Range{63, 0}, Range{b + 3, 5}, Range{1, 1}}) {
        for (const bool small : {false, true}) {
          const int64_t end = sectors - r.endBack;
          if (r.first >= end) continue;
          ScanSetup setup{r.first, end, b, 0, small ? 16u : 0u, false};
          // A small buffer: a third of a block with 3 sectors of overlap.
          if (small) setup.bufferBytes = std::max<uint32_t>(blockBytes / 3 / 512 * 512, 2048);
          if (small) setup.overlapSectors = 3;
          DeviceScanState* s = test::StartScan(disk.device(), setup);
          ProbeScanModule* probe = test::AddActiveProbe(*s, kFsKindB);
          const std::string what = std::string(fixture) + " block " + std::to_string(blockBytes) + " range " +
                                   std::to_string(r.first) + "-" + std::to_string(end) + (small ? " small" : "");
          ASSERT_TRUE(test::RunToStop(*s)) << what;
          EXPECT_EQ(PiecesOf(probe->blocks, 512), JumpingOrder(r.first, end, b)) << what;
          EXPECT_EQ(s->run.scannedSectors, end - r.first) << what;
        }
      }
    }
    // The linear scan: one run from the first sector to the end.
    DeviceScanState* s = test::StartScan(disk.device(), {5, -1, 128, 4096, 8, true});
    ProbeScanModule* probe = test::AddActiveProbe(*s, kScanKindRaw);
    ASSERT_TRUE(test::RunToStop(*s));
    EXPECT_EQ(PiecesOf(probe->blocks, 512), (Pieces{{5, sectors}})) << fixture;
  }
}

TEST(FullScanLoopTest, AFourGibibyteSparseImageIsReadOnce) {
  test::TempFolder folder;
  const auto image = folder / "sparse.img";
  { std::ofstream(image.string()).close(); }
  std::filesystem::resize_file(image, uint64_t(4) << 30);
  test::ScanDisk disk(image, folder);
  ASSERT_NE(disk.device(), nullptr);
  const int64_t sectors = int64_t(4) << 21;
  DeviceScanState* s = test::StartScan(disk.device(), {0, -1, 8192, 0, 0, false});
  ProbeScanModule* probe = test::AddActiveProbe(*s, kFsKindD);
  ASSERT_TRUE(test::RunToStop(*s));
  EXPECT_EQ(PiecesOf(probe->blocks, 512), JumpingOrder(0, sectors, 8192));
  EXPECT_EQ(s->run.scannedBytes, int64_t(4) << 30);
}

// A log may hold any grid the reader lets through, one that no scan made:
// the scan still ends and hands over only sectors of its range.
TEST(FullScanLoopTest, AnyLoadedGridEndsInsideTheRange) {
  test::TempFolder folder;
  folder.WriteBytes("d.img", std::vector<uint8_t>(1000 * 512, 3));
  test::ScanDisk disk(folder / "d.img", folder);
  std::mt19937_64 random(4747);
  auto any = [&](int64_t bound) { return int64_t(random() % uint64_t(bound)); };
  int64_t handed = 0;
  for (int round = 0; round < 400; ++round) {
    const int64_t first = any(900), end = first + 1 + any(1100 - first);
    DeviceScanState* s = test::StartScan(disk.device(), {first, end, uint32_t(1 + any(300)), 0, uint32_t(any(9)), false});
    const int64_t wild = int64_t(1) << any(47);  // the reader takes up to 2^46
    s->run.jumpStep = any(3) == 0 ? wild : any(5000);
    s->run.passShift = any(3) == 0 ? wild : any(5000);
    s->run.scanPosition = any(3) == 0 ? wild : any(1200);
    s->run.passFirst = any(1200);
    s->run.scanFlags = any(4) == 0 ? kScanFlagLinear : 0;
    if (any(2)) test::GiveBuffers(*s, uint32_t(512 * (1 + any(40))));
    ProbeScanModule* probe = test::AddActiveProbe(*s, kScanKindRaw);
    ASSERT_TRUE(test::RunToStop(*s, 200000)) << "round " << round;
    for (const auto& b : probe->blocks) {
      handed += (b.valid + b.skipped) / 512;
      ASSERT_GE(b.sector, first) << "round " << round;
      ASSERT_LE(b.sector + (b.valid + b.skipped) / 512, std::min<int64_t>(end, 1000)) << "round " << round;
    }
  }
  EXPECT_GT(handed, 400 * 100) << "most grids read something";
}

TEST(FullScanLoopTest, ALongBlockEndsTheStepWhenAnEventWaits) {
  struct Events : FullScanWindowHooks {
    bool EventWaiting() override { return ++asked % 2 == 1; }
    int asked = 0;
  } events;
  SetFullScanWindowHooks(&events);
  test::TempFolder folder;
  folder.WriteBytes("d.img", std::vector<uint8_t>(256 * 512, 1));
  test::ScanDisk disk(folder / "d.img", folder);
  DeviceScanState* s = test::StartScan(disk.device(), {0, -1, 128, 16 * 512, 0, true});
  s->run.stepActive = true;
  ProbeScanModule* probe = test::AddActiveProbe(*s, kScanKindRaw);
  FullScanStep(*s);
  EXPECT_EQ(probe->blocks.size(), 1u);  // one sub-read, then the event
  EXPECT_EQ(s->run.scanPosition, 16);
  ASSERT_TRUE(test::RunToStop(*s));
  EXPECT_EQ(PiecesOf(probe->blocks, 512), (Pieces{{0, 256}}));
  SetFullScanWindowHooks(nullptr);
}

TEST(FullScanLoopTest, StopsThatTheStepMakesItself) {
  test::TempFolder folder;
  folder.WriteBytes("d.img", std::vector<uint8_t>(64 * 512, 1));
  test::ScanDisk disk(folder / "d.img", folder);
  {
    // A module that has more to do takes the step instead of a read.
    struct Busy : ProbeScanModule {
      using ProbeScanModule::ProbeScanModule;
      bool ProcessBlock(const ScanBlock& b) override {
        if (b.between && b.sector == 0 && calcPending) return --work > 0 || (calcPending = false);
        return ProbeScanModule::ProcessBlock(b);
      }
      int work = 3;
    };
    DeviceScanState* s = test::StartScan(disk.device(), {0, -1, 8, 0, 0, false});
    auto* busy = static_cast<Busy*>(ScanModuleInit(std::make_unique<Busy>(*s, kFsKindB)));
    busy->active = true;
    busy->calcPending = true;
    FullScanStep(*s);
    FullScanStep(*s);
    EXPECT_TRUE(busy->blocks.empty());
    FullScanStep(*s);  // the last piece of work ends with false: the read follows
    EXPECT_EQ(busy->blocks.size(), 1u);
  }
  {
    // Memory: the modules' use at the limit stops the scan once.
    struct Hungry : ProbeScanModule {
      using ProbeScanModule::ProbeScanModule;
      int64_t MemoryUsage(bool) override { return kScanMemoryLimit; }
    };
    DeviceScanState* s = test::StartScan(disk.device(), {0, -1, 8, 0, 0, false});
    auto* hungry = static_cast<Hungry*>(ScanModuleInit(std::make_unique<Hungry>(*s, kFsKindB)));
    hungry->active = true;
    s->modules.memoryMeasuredAt = uint32_t(-1);
    FullScanStep(*s);
    EXPECT_EQ(s->run.runState, ScanRunState::kStopPending);
    EXPECT_TRUE(s->modules.memoryStopDone);
    s->run.runState = ScanRunState::kRunning;
    FullScanStep(*s);  // asked once: the scan goes on
    EXPECT_EQ(hungry->blocks.size(), 1u);
  }
  {
    DeviceScanState* s = test::StartScan(disk.device(), {0, -1, 8, 0, 0, false});
    s->run.readEnabled = false;
    FullScanStep(*s);
    EXPECT_EQ(s->run.runState, ScanRunState::kStopPending);
    s = test::StartScan(disk.device(), {0, -1, 8, 0, 0, false});
    MemFreeAndNil(s->run.scanBuffer);
    FullScanStep(*s);
    EXPECT_EQ(s->run.runState, ScanRunState::kStopPending);
  }
}

// The read flags skip the rest of a bad piece: the unreadable sectors and
// what the device layer gave up with them arrive as skipped bytes behind the
// valid ones, and the scan goes on with the next block.
TEST(FullScanLoopTest, UnreadableSectorsArriveAsSkippedBytes) {
  test::TempFolder folder;
  folder.WriteBytes("d.img", std::vector<uint8_t>(128 * 512, 1));
  const std::string faults = "20 4 unc\n";
  folder.WriteBytes("faults.txt", std::vector<uint8_t>(faults.begin(), faults.end()));
  test::ImageMachine machine({(folder / "d.img").string() + ",faults=" + (folder / "faults.txt").string()},
                             folder.path().string());
  test::DeviceLayerUp layer;
  test::DevicePtr device = test::OpenBiosDisk(0x80);
  ASSERT_NE(device, nullptr);
  DeviceScanState* s = test::StartScan(device.get(), {0, -1, 64, 0, 0, true});
  ProbeScanModule* raw = test::AddActiveProbe(*s, kScanKindRaw);
  ProbeScanModule* fat = test::AddActiveProbe(*s, kFsKindB);
  ASSERT_TRUE(test::RunToStop(*s));
  std::vector<char> seen(128, '.');
  int64_t next = 0;
  for (const auto& b : raw->blocks) {
    EXPECT_EQ(b.sector, next);
    for (int64_t x = 0; x < b.valid / 512; ++x) seen[size_t(b.sector + x)] = 'v';
    for (int64_t x = 0; x < b.skipped / 512; ++x) seen[size_t(b.sector + b.valid / 512 + x)] = 's';
    next = b.sector + (b.valid + b.skipped) / 512;
  }
  EXPECT_EQ(next, 128);
  const std::string map(seen.begin(), seen.end());
  EXPECT_EQ(map.substr(0, 24), std::string(20, 'v') + "ssss") << map;
  EXPECT_EQ(map.substr(64), std::string(64, 'v')) << map;
  // A buffer of nothing but unreadable sectors goes to the raw module only.
  for (const auto& b : fat->blocks) EXPECT_GT(b.valid, 0u);
}

// Compares what it is handed with the image, and counts how often each
// sector came as valid bytes.
class BytesProbe : public ScanModuleBase {
 public:
  BytesProbe(DeviceScanState& state, const std::vector<uint8_t>& image)
      : ScanModuleBase(state, kScanKindRaw), validOf(image.size() / 512, 0), image_(image) {}
  bool ProcessBlock(const ScanBlock& b) override {
    const uint32_t valid = b.valid;
    const int64_t sector = b.sector;
    if (valid == 0) return false;
    const size_t at = size_t(sector) * 512;
    if (at + valid > image_.size() || !std::equal(b.data, b.data + valid, image_.begin() + at)) ++wrong;
    for (size_t x = size_t(sector); x < size_t(sector) + valid / 512 && x < validOf.size(); ++x) ++validOf[x];
    if (b.sectorBytes != 512 || b.filled > b.capacity) ++wrong;
    // The overlap a scanner may read on into: sectors that differ from the
    // image are noted.
    for (uint32_t o = valid / 512 * 512; o + 512 <= b.Readable(); o += 512) {
      ++overlapSectors;
      if (at + o + 512 > image_.size() || !std::equal(b.data + o, b.data + o + 512, image_.begin() + (at + o)))
        overlapWrongAt.push_back(int64_t(sector) + o / 512);
    }
    return false;
  }

  int wrong = 0;
  std::vector<int> validOf;
  int64_t overlapSectors = 0;
  std::vector<int64_t> overlapWrongAt;

 private:
  const std::vector<uint8_t>& image_;
};

// Over an image made by a real tool with bad sectors inside a read-ahead
// window, at the start of one and in the overlap behind a block: the
// scanner is handed the image's own bytes and no bad sector as valid (nor
// a bad sector's place in the readable overlap with other bytes than
// the image's), jumping or linear, and the scan reaches the end of the
// disk.
TEST(FullScanLoopTest, ScannersAreHandedTheImageBytesAroundBadSectors) {
  test::TempFolder folder;
  const auto image = folder.Unpack("local/ntfs.img.xz", "disk.img");
  std::ifstream in(image, std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_EQ(bytes.size(), 16384u * 512);
  const std::vector<std::pair<int64_t, int64_t>> bad = {{100, 2}, {8192, 1}, {12290, 4}};
  std::string faults;
  for (const auto& [first, n] : bad) faults += std::to_string(first) + " " + std::to_string(n) + " unc\n";
  folder.WriteBytes("faults.txt", std::vector<uint8_t>(faults.begin(), faults.end()));
  test::ImageMachine machine({image.string() + ",faults=" + (folder / "faults.txt").string()},
                             folder.path().string());
  test::DeviceLayerUp layer;
  for (const uint32_t blockSectors : {2048u, 8192u}) {
    for (const bool linear : {false, true}) {
      const std::string what = std::to_string(blockSectors) + (linear ? " linear" : " jumping");
      test::DevicePtr device = test::OpenBiosDisk(0x80);
      ASSERT_NE(device, nullptr);
      DeviceScanState* s = test::StartScan(device.get(), {0, -1, blockSectors, 0, 8, linear});
      auto* probe = static_cast<BytesProbe*>(ScanModuleInit(std::make_unique<BytesProbe>(*s, bytes)));
      probe->active = true;
      s->modules.selectedModules |= 1u << kScanKindRaw;
      ASSERT_TRUE(test::RunToStop(*s)) << what;
      EXPECT_EQ(probe->wrong, 0) << what;
      for (const auto& [first, n] : bad)
        for (int64_t x = first; x < first + n; ++x) EXPECT_EQ(probe->validOf[size_t(x)], 0) << what << " " << x;
      EXPECT_GT(probe->validOf.back(), 0) << what;
      // The larger block fills the whole buffer: no overlap then.
      if (blockSectors == 2048u) {
        EXPECT_GT(probe->overlapSectors, 0) << what;
      }
      for (const int64_t x : probe->overlapWrongAt) {
        const bool isBad = std::any_of(bad.begin(), bad.end(), [x](const auto& r) {
          return x >= r.first && x < r.first + r.second;
        });
        EXPECT_TRUE(isBad) << what << " overlap sector " << x;
      }
    }
  }
}

// A bytes probe that examines on a worker, as the real scanners do, and
// records the pieces in the order it was handed them.
class SideBySideProbe : public BytesProbe {
 public:
  using BytesProbe::BytesProbe;
  BlockExamination NextBlockExamination() const override { return BlockExamination::kSideBySide; }
  bool ProcessBlock(const ScanBlock& b) override {
    inside.fetch_add(1);
    // Long enough that a read of the next piece meets it still at work.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    if (!b.between) pieces.push_back({b.sector, b.valid, b.skipped, b.runStart});
    const bool more = BytesProbe::ProcessBlock(b);
    inside.fetch_sub(1);
    return more;
  }

  std::atomic<int> inside{0};
  std::vector<ProbeScanModule::Block> pieces;
};

SideBySideProbe* g_examining = nullptr;
int g_uiCalls = 0;
int g_uiCallsDuringExamination = 0;

void NoteUiCall() {
  ++g_uiCalls;
  if (g_examining && g_examining->inside.load() != 0) ++g_uiCallsDuringExamination;
}

// While the workers examine a piece the loop reads the next one: the pieces
// and their bytes are those the scan on one thread is handed, around bad
// sectors too, and the device engine's calls into the user interface (its
// error report on the status line, its dialog) come only once the workers
// have finished.
TEST(FullScanLoopTest, ReadingAheadOfTheWorkersChangesNoPiece) {
  test::TempFolder folder;
  const auto image = folder.Unpack("local/ntfs.img.xz", "disk.img");
  std::ifstream in(image, std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_EQ(bytes.size(), 16384u * 512);
  const std::vector<std::pair<int64_t, int64_t>> bad = {{100, 2}, {2047, 2}, {8192, 1}, {12290, 4}};
  std::string faults;
  for (const auto& [first, n] : bad) faults += std::to_string(first) + " " + std::to_string(n) + " unc\n";
  folder.WriteBytes("faults.txt", std::vector<uint8_t>(faults.begin(), faults.end()));
  test::ImageMachine machine({image.string() + ",faults=" + (folder / "faults.txt").string()},
                             folder.path().string());
  static const DevIoHooks kHooks = {
      [] {
        NoteUiCall();
        return false;
      },
      [](DeviceObject&) { NoteUiCall(); }, [](DeviceObject&) { NoteUiCall(); }, [](DeviceObject&) { NoteUiCall(); },
      [](DeviceObject&) { NoteUiCall(); }, [](DeviceObject&, bool) { NoteUiCall(); },
      [](DeviceObject&, bool) { NoteUiCall(); },
  };
  SetDevIoHooks(&kHooks);
  SetDevStatusLineSink([](const char16_t*) { NoteUiCall(); });
  const ScanSettings saved = ScanSettingsInForce();
  DevLayerInit();
  for (const uint32_t blockSectors : {2048u, 8192u}) {
    for (const bool linear : {false, true}) {
      std::vector<ProbeScanModule::Block> serial;
      for (const int32_t threads : {1, 3}) {
        const std::string what =
            std::to_string(blockSectors) + (linear ? " linear, " : " jumping, ") + std::to_string(threads);
        ScanSettingsInForce().scanThreads = threads;
        test::DevicePtr device = test::OpenBiosDisk(0x80);
        ASSERT_NE(device, nullptr);
        DeviceScanState* s = test::StartScan(device.get(), {0, -1, blockSectors, 0, 8, linear});
        auto* probe = static_cast<SideBySideProbe*>(ScanModuleInit(std::make_unique<SideBySideProbe>(*s, bytes)));
        probe->active = true;
        s->modules.selectedModules |= 1u << kScanKindRaw;
        g_examining = probe;
        g_uiCalls = g_uiCallsDuringExamination = 0;
        ASSERT_TRUE(test::RunToStop(*s)) << what;
        g_examining = nullptr;
        EXPECT_EQ(probe->wrong, 0) << what;
        EXPECT_GT(g_uiCalls, 0) << what << ": the bad sectors were reported";
        EXPECT_EQ(g_uiCallsDuringExamination, 0) << what;
        for (const auto& [first, n] : bad)
          for (int64_t x = first; x < first + n; ++x) EXPECT_EQ(probe->validOf[size_t(x)], 0) << what << " " << x;
        if (threads == 1) {
          serial = probe->pieces;
          continue;
        }
        ASSERT_EQ(probe->pieces.size(), serial.size()) << what;
        for (size_t i = 0; i < serial.size(); ++i) {
          const auto& a = serial[i];
          const auto& b = probe->pieces[i];
          EXPECT_TRUE(a.sector == b.sector && a.valid == b.valid && a.skipped == b.skipped && a.runStart == b.runStart)
              << what << ", piece " << i << ": " << b.sector << "+" << b.valid << "/" << b.skipped << " instead of "
              << a.sector << "+" << a.valid << "/" << a.skipped;
        }
      }
    }
  }
  DevLayerDone();
  ScanSettingsInForce() = saved;
  SetDevStatusLineSink(nullptr);
  SetDevIoHooks(nullptr);
}

}  // namespace
}  // namespace zova
