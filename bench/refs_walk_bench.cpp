// The walk of a ReFS volume's tree through the reader, as the volume will
// drive it: every directory table read through its cursor, every file row
// opened into a handle with its extents; BM_RefsWalkData also reads every
// file's data by its extents. The volume is an image named by
// ZOVA_REFS_WALK_IMAGE, opened as BIOS disk 80h, a fresh device object and
// reader per pass. bench/compare-refs-walk.sh makes the images with
// tools/refsgen and prints the times next to dd of the same image.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_machine.h"
#include "device/device.h"
#include "fs/refs/refs_file.h"
#include "fs/refs/refs_module.h"
#include "fs/refs/refs_page_read.h"
#include "fs/refs/refs_rows.h"

namespace zova {
namespace {

// Walks a ReFS directory tree from its root with a stack of object ids, opens the file rows it
// meets and, when asked, reads their data. The RefsWalk constructor probes the volume once and
// keeps its parameters; each Run builds its own device and reader from them. Directory pushes
// subdirectories onto the pending list that Run drains, and adds files and bytes to the counts.
// Walk holds one static RefsWalk shared by both benchmarks, so the probing is neither repeated nor
// timed.
struct WalkCounts {
  int64_t directories = 0;
  int64_t files = 0;
  int64_t bytes = 0;
};

class RefsWalk {
 public:
  RefsWalk() {
    const char* image = std::getenv("ZOVA_REFS_WALK_IMAGE");
    if (!image || !*image) return;
    machine_ = std::make_unique<BenchMachine>(BenchDiskWords(image));
    if (!machine_->ok()) return;
    DeviceObject* device = BenchOpenBiosDisk();
    if (!device) return;
    std::vector<uint8_t> boot(512);
    RefsDeviceSource source(device);
    VolumeProbe probe;
    CopyState c0 = kCopyAbsent;
    CopyState c1 = kCopyAbsent;
    // The order matters: the probe needs the boot sector just read, and the verification needs the
    // params_ the probe fills. The result stays false if one of them fails.
    found_ = source.Read(0, boot.data(), 512) == kFsOk &&
             RefsProbeBoot(true, true, boot.data(), 512, 512, 0, probe, &params_, kDevOk) &&
             RefsVerifyParams(source, params_, c0, c1);
    DevClose(device);
  }
  bool ok() const { return found_; }

  WalkCounts Run(bool data) {
    WalkCounts n;
    DeviceObject* device = BenchOpenBiosDisk();
    if (!device) return n;
    {
      // The inner scope ends the reader before the device it works on is closed.
      RefsReader reader(device, params_);
      std::vector<uint64_t> pending = {kRefsTableRootDir};
      while (!pending.empty()) {
        const uint64_t id = pending.back();
        pending.pop_back();
        // Counted before the lookup, so a directory whose table is not found is still included.
        ++n.directories;
        Directory(reader, id, data, pending, n);
      }
    }
    DevClose(device);
    return n;
  }

 private:
  void Directory(RefsReader& reader, uint64_t id, bool data, std::vector<uint64_t>& pending, WalkCounts& n) {
    const RefsTables& t = reader.tables();
    FsStatus s = kFsOk;
    const uint64_t root = RefsReaderLookupObject(t, s, id);
    // Leaves before the context is set up, so there is nothing to release; the code after the
    // setup runs on to RefsContainerCtxDone.
    if (root == 0) return;
    RefsContainerCtx ctx;
    RefsContainerCtxInit(ctx, &t, t.containerRoot.get(), reader.source(), t.params);
    RefsCursor c;
    if (c.Open(reader.source(), t.params, s, RefsReaderReadPage(t, &ctx, -2, s, kRefsNoPosition, root, id), &ctx) &&
        c.FirstLeaf(true)) {
      do {
        RefsDirRow info;
        // In a do-while loop, continue goes to the condition, so a skipped row still advances the
        // cursor.
        if (RefsParseDirRow(t.params.version3, c.row(), nullptr, 0, false, info) < 0 || info.isLink) continue;
        if (info.isSubdirectory) {
          pending.push_back(info.objectId);
          continue;
        }
        RefsFileHandle h;
        RefsOpenRequest q;
        q.ctx = &ctx;
        q.rowIndex = c.rowIndex();
        q.parentId = id;
        if (!RefsFileOpenFromRow(h, reader, q, *c.page())) continue;
        ++n.files;
        if (data) n.bytes += ReadData(reader, h);
      } while (c.NextRow(false) || c.NextLeaf());
    }
    RefsContainerCtxDone(ctx);
  }

  int64_t ReadData(RefsReader& reader, const RefsFileHandle& h) {
    const uint64_t unit = RefsExtentUnit(reader.params());
    uint64_t left = h.fileSize;
    int64_t read = 0;
    for (const ExtentEntry& e : h.extents.items) {
      // Cuts the slack after the end of the file: with 4096-byte units, 10,000 bytes in a
      // three-unit extent read 10,000 and not 12,288. Extents past the end get 0 and are passed
      // over.
      uint64_t bytes = std::min<uint64_t>(uint64_t(e.Length()) * unit, left);
      int64_t at = reader.params().volumeStart + e.devPos * int64_t(unit);
      while (bytes > 0) {
        // Pieces are limited to the 1 MiB buffer, so an extent of 2.5 MiB takes three reads.
        const uint32_t piece = uint32_t(std::min<uint64_t>(bytes, buffer_.size()));
        reader.source().Read(at, buffer_.data(), piece);
        at += piece;
        bytes -= piece;
        left -= piece;
        read += piece;
      }
    }
    return read;
  }

  std::unique_ptr<BenchMachine> machine_;
  RefsParams params_;
  bool found_ = false;
  std::vector<uint8_t> buffer_ = std::vector<uint8_t>(1 << 20);
};

void Walk(benchmark::State& state, bool data) {
  static RefsWalk walk;
  if (!walk.ok()) {
    state.SkipWithError("set ZOVA_REFS_WALK_IMAGE to a ReFS image");
    return;
  }
  WalkCounts n;
  // Each pass overwrites the counts, so the counters show one pass and not the sum.
  for (auto _ : state) n = walk.Run(data);
  state.counters["files"] = double(n.files);
  state.counters["directories"] = double(n.directories);
  state.counters["bytes"] = double(n.bytes);
}

void BM_RefsWalkTree(benchmark::State& state) { Walk(state, false); }
void BM_RefsWalkData(benchmark::State& state) { Walk(state, true); }
BENCHMARK(BM_RefsWalkTree)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RefsWalkData)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zova
