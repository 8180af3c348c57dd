// The recovery engine copying files out of a volume into a folder of a DOS
// drive with MD5 and SHA-256 on: one 1 GiB file, and 10,000 files of 4 KiB.
// The volume is a raw image whose files lie one after the other (the file
// system's own reading is not what is measured); the image and the folder
// are on the host's temporary file system, read from the page cache.
// bench/compare-recovery.sh sets ZOVA_RECOVERY_BENCH_DIR and compares with
// mcopy -s, md5sum and sha256sum over a FAT32 image of the same files.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "base/codepage.h"
#include "base/codepage_tables.h"
#include "base/dos_call.h"
#include "bench/bench_machine.h"
#include "device/device.h"
#include "device/layer.h"
#include "recovery/lrename_bat.h"
#include "recovery/recovery_copy.h"
#include "recovery/recovery_destination.h"
#include "recovery/recovery_event_policy.h"
#include "recovery/recovery_walk.h"
#include "volume/file_ref.h"
#include "volume/reader.h"

namespace zova {
namespace {

namespace fs = std::filesystem;

// Builds an image of files laid end to end, shows it to the recovery engine through a minimal
// volume, and times complete recoveries of it. Bench prepares the image, the emulated machine and
// the device before timing starts, and each Run makes a fresh volume and recovery run over that
// device. The engine drives BenchVolume through its walk calls; an opened file is a handle with
// one extent, which BenchReader answers from. MakeImage's list fixes both the image layout and
// what the walk reports.
constexpr uint32_t kSector = 512;
constexpr int64_t kLargeBytes = int64_t(1) << 30;
constexpr int32_t kSmallFiles = 10000;
constexpr int64_t kSmallBytes = 4096;

// The files of a volume: one directory level, each file one run.
struct BenchFile {
  std::u16string name;
  // Byte position in the image. Open divides it by the sector size, so it has to be a multiple of
  // 512.
  int64_t offset = 0;
  int64_t size = 0;
};

struct BenchHandle : FsHandle {
  ExtentList runs;
  int64_t size = 0;
};

class BenchReader : public FsReader {
 public:
  explicit BenchReader(DeviceObject* device) : FsReader(device, kFsRaw) {
    // Open counts extents in sectors, so the run source has to use the same unit.
    runSource.unitSize = kSector;
    RunSourceUseExtentLists(runSource);
  }
  int32_t GetBlockSize(FsHandle*) override { return int32_t(kSector); }
  // The cast is unchecked: handles reaching this reader have to be the BenchHandle objects that
  // Open makes. Null means size 0 here and no extents below.
  int64_t GetFileSize(FsHandle* h, bool) override { return h ? static_cast<BenchHandle*>(h)->size : 0; }
  ExtentList* GetExtentList(FsHandle* h) override { return h ? &static_cast<BenchHandle*>(h)->runs : nullptr; }
};

class BenchVolume : public RecoveryVolume {
 public:
  BenchVolume(DeviceObject* device, std::vector<BenchFile> files)
      : device_(device), reader_(device), files_(std::move(files)) {}

  DeviceObject* Device() override { return device_; }
  bool ReadEntry(VfsItemId, int32_t, ItemFileRecord&, RecoveryOptions&) override { return false; }
  // Starts at file 0 and describes it at once. An empty list gives null, because Fill would
  // otherwise index past the end. The Walk returned is released by FreeWalkItem.
  RecoveryWalkItem* WalkEntry(RecoveryOptions&, ItemFileRecord& entry, RecoveryWalkFlags&) override {
    if (files_.empty()) return nullptr;
    auto* w = new Walk;
    Fill(0, entry);
    return w;
  }
  RecoveryWalkItem* WalkNext(RecoveryWalkItem&, ItemFileRecord&, RecoveryWalkFlags&, VfsItemId&) override {
    return nullptr;
  }
  // The walk index doubles as the node number in the id. With a null file only the description is
  // filled in and nothing is opened.
  bool WalkCheckItem(RecoveryOptions&, RecoveryWalkItem& item, bool& failed, VfsItemId& id, FileRef* file,
                     ItemFileRecord& entry) override {
    const size_t k = static_cast<Walk&>(item).index;
    failed = false;
    id = VfsItemId{int32_t(k), kVfsNodeItem};
    Fill(k, entry);
    if (file) Open(k, *file);
    return true;
  }
  bool WalkChild(VfsItemId, RecoveryOptions&, bool, ItemFileRecord&) override { return false; }
  bool WalkEnter(VfsItemId, RecoveryOptions&, bool&, ItemFileRecord&) override { return false; }
  bool NextItem(RecoveryWalkItem& item, ItemFileRecord& entry) override {
    size_t& k = static_cast<Walk&>(item).index;
    // Advances before testing, as WalkEntry has already delivered file 0. With 10,000 files it
    // succeeds 9,999 times; after the failure the index equals the file count and must not be used
    // to look up a file.
    if (++k >= files_.size()) return false;
    Fill(k, entry);
    return true;
  }
  void FreeWalkItem(RecoveryWalkItem* item) override { delete item; }
  bool NextStream(RecoveryOptions&, bool, bool&, ItemFileRecord&) override { return false; }
  bool OpenStream(RecoveryOptions&) override { return false; }
  void SetRecoveryMode(bool) override {}
  bool ForEachPanelItem(RecoveryOptions&, const std::function<bool(VfsItemId)>&) override { return true; }
  bool QuickCount(VfsItemId, RecoveryOptions&, bool, RecoveryQuickCount&) override { return false; }
  void SelectItem(VfsItemId, int32_t) override {}
  const char* StateGlyphs(uint32_t, uint32_t, ArgRecord&) override { return ""; }
  bool HasDosAttributes() override { return true; }
  bool DeliversEncryptedRaw() override { return false; }
  char16_t* CheckedDestination() override { return checked_; }

 private:
  struct Walk : RecoveryWalkItem {
    size_t index = 0;
  };
  void Fill(size_t k, ItemFileRecord& e) const {
    // Clearing the whole record keeps remains of the previous file out of it. The name copy below
    // has no bound of its own; the names made here have at most nine characters.
    e = ItemFileRecord{};
    e.attributes = 0x20;
    e.size = files_[k].size;
    const std::u16string& n = files_[k].name;
    std::copy(n.begin(), n.end(), e.name);
    e.nameLength = int32_t(n.size());
  }
  void Open(size_t k, FileRef& ref) {
    FileRefClose(ref);
    auto* h = new BenchHandle;
    h->size = files_[k].size;
    // One extent, in sectors, with the length rounded up: file 3 of the small set starts at byte
    // 12288 and gets sector 24 and 8 sectors. The exact byte size stays in the handle.
    ExtentListAppend(h->runs, false, kFsOk, 0, files_[k].offset / kSector, (h->size + kSector - 1) / kSector);
    ref.device = device_;
    ref.reader = &reader_;
    ref.handle = h;
  }

  DeviceObject* device_;
  BenchReader reader_;
  std::vector<BenchFile> files_;
  char16_t checked_[kCheckedDestinationUnits] = {};
};

// Writes the files' data (pseudo-random bytes) one after the other; the
// image also holds them as named files under files/ for the comparison.
std::vector<BenchFile> MakeImage(const fs::path& dir, const std::string& kind) {
  std::vector<BenchFile> files;
  if (kind == "large") {
    files.push_back(BenchFile{u"large.bin", 0, kLargeBytes});
  } else {
    for (int32_t i = 0; i < kSmallFiles; ++i) {
      const std::string name = "f" + std::to_string(i) + ".dat";
      files.push_back(BenchFile{std::u16string(name.begin(), name.end()), i * kSmallBytes, kSmallBytes});
    }
  }
  const fs::path image = dir / (kind + ".img");
  const fs::path plain = dir / (kind + "-files");
  // An existing image is taken as it is, without comparing its contents. After a change to the
  // sizes or the generator it has to be deleted by hand, or the list no longer matches it.
  if (fs::exists(image)) return files;
  fs::create_directories(plain);
  std::ofstream out(image, std::ios::binary);
  std::vector<char> chunk(1 << 20);
  // Fixed nonzero seed of a 64-bit xorshift generator: each new image of a kind gets the same
  // bytes, and a zero state would yield nothing but zeros.
  uint64_t x = 88172645463325252ull;
  for (const BenchFile& f : files) {
    std::ofstream copy(plain / std::string(f.name.begin(), f.name.end()), std::ios::binary);
    for (int64_t done = 0; done < f.size;) {
      const size_t n = size_t(std::min<int64_t>(int64_t(chunk.size()), f.size - done));
      for (size_t i = 0; i < n; i += 8) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        // The last word is cut when n is not a multiple of 8, which keeps the copy inside the
        // chunk.
        std::memcpy(chunk.data() + i, &x, std::min<size_t>(8, n - i));
      }
      out.write(chunk.data(), std::streamsize(n));
      copy.write(chunk.data(), std::streamsize(n));
      done += int64_t(n);
    }
  }
  out.write(chunk.data(), kSector);
  return files;
}

class Bench {
 public:
  explicit Bench(const std::string& kind) {
    const char* given = std::getenv("ZOVA_RECOVERY_BENCH_DIR");
    dir_ = given ? fs::path(given) : fs::temp_directory_path() / "zova-recovery-bench";
    fs::create_directories(dir_ / "out");
    files_ = MakeImage(dir_, kind);
    const std::string disk = (dir_ / (kind + ".img")).string();
    const std::string drive = "T=" + (dir_ / "out").string();
    machine_ = std::make_unique<BenchMachine>(std::vector<std::string>{"zova", "--headless", "--disk", disk, "--drive", drive});
    if (!machine_->ok()) std::fprintf(stderr, "%s\n", machine_->error().c_str());
    DevLayerInit();
    CodepageDefaultsInit();
    CurrentCodepage = CodepageIndexOf(850);
    CodepageTablesRebuild();
    device_ = BenchOpenBiosDisk();
  }
  ~Bench() {
    // The device is closed before the layer it was opened under is shut down.
    DevClose(device_);
    DevLayerDone();
  }

  // One recovery of every file into T:\out\ (emptied first).
  int64_t Run() {
    // T: is the out folder, so this is the T:\run set below. The deletion runs inside the timed
    // loop and counts in the result.
    fs::remove_all(dir_ / "out" / "run");
    BenchVolume volume(device_, files_);
    RecoveryOptions options;
    options.skipDestinationCheck = 1;
    options.directoryWalk = 1;
    RecoveryEventPolicy policy;
    RecoveryEventPolicyReset(policy);
    RecoveryRun run;
    // The run keeps pointers to these locals, which therefore have to last until RecoverEngineEnd.
    run.options = &options;
    run.volume = &volume;
    run.eventPolicy = &policy;
    run.digests.md5 = run.digests.sha256 = true;
    // A refused destination ends the pass with 0 bytes before the engine is started, so there is
    // nothing to end.
    if (!RecoverSetDestination(run, u"T:\\run", false, nullptr)) return 0;
    RecoverEngineStart(run, device_);
    RecoverWalkStart(run);
    if (run.walkItem) RecoverWalkLevel(run);
    RecoverEngineEnd(run);
    return run.totals.bytesRecovered;
  }
  int64_t Files() const { return int64_t(files_.size()); }

 private:
  fs::path dir_;
  std::vector<BenchFile> files_;
  std::unique_ptr<BenchMachine> machine_;
  DeviceObject* device_ = nullptr;
};

// Bytes come from the engine's own total, items from the file list, so files left out lower the
// byte figure but not the item figure. Three small passes report 30,000 items.
void RecoverAll(benchmark::State& state, const char* kind) {
  Bench bench(kind);
  int64_t bytes = 0;
  for (auto _ : state) bytes += bench.Run();
  state.SetBytesProcessed(bytes);
  state.SetItemsProcessed(int64_t(state.iterations()) * bench.Files());
}

void BM_RecoverLargeFile(benchmark::State& state) { RecoverAll(state, "large"); }
void BM_RecoverSmallFiles(benchmark::State& state) { RecoverAll(state, "small"); }
BENCHMARK(BM_RecoverLargeFile)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RecoverSmallFiles)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace zova
