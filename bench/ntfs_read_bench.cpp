// The NTFS reader over the volume image named by ZOVA_NTFS_BENCH_IMAGE:
// every stream of every file read through the reader (files/s and MB/s),
// and the fetch of MFT records (ns per record). bench/compare-ntfs-read.sh
// makes a volume of many files and compares with The Sleuth Kit.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_machine.h"
#include "device/device.h"
#include "device/layer.h"
#include "device/transfer.h"
#include "fs/common/ntfs_record.h"
#include "fs/ntfs/ntfs_attr_list.h"
#include "fs/ntfs/ntfs_boot.h"
#include "fs/ntfs/ntfs_mft.h"
#include "fs/ntfs/ntfs_reader.h"

namespace zova {
namespace {

// Upper limit of one read request and also the size of the caller's buffer, so the two must change
// together.
constexpr int32_t kPiece = 64 * 1024;
// NTFS keeps the MFT records below 24 for its own metadata files, so both benchmarks start here.
constexpr int64_t kFirstUserRecord = 24;

// Holds the opened image for the whole run. Each failed step in the constructor returns early and
// leaves reader null, which the benchmarks test before they use it.
class Volume {
 public:
  Volume() {
    const char* image = std::getenv("ZOVA_NTFS_BENCH_IMAGE");
    if (!image) return;
    machine_ = std::make_unique<BenchMachine>(BenchDiskWords(image));
    if (!machine_->ok()) return;
    DevLayerInit();
    device_ = BenchOpenBiosDisk();
    if (!device_) return;
    std::vector<uint8_t> boot(512);
    if (DevReadWrite(*device_, boot.data(), 512, 0, nullptr, kIoNone, 0) != kDevOk) return;
    NtfsParams p;
    NtfsParamsFromBoot(boot, NtfsBootTest(boot, 512, true), kNtfsVerdictNone, p, 0, 0);
    reader = std::make_unique<NtfsReader>(device_, p);
  }
  ~Volume() {
    // The reader was built on device_, so it goes before the device is closed. machine_, a member,
    // outlives this body.
    reader.reset();
    if (device_) DevClose(device_);
    DevLayerDone();
  }

  std::unique_ptr<NtfsReader> reader;

 private:
  std::unique_ptr<BenchMachine> machine_;
  DeviceObject* device_ = nullptr;
};

Volume& TheVolume() {
  // Built on the first call and shared by both benchmarks, so the image is opened once per
  // process.
  static Volume v;
  return v;
}

// Reads every $DATA stream of record n; the streams read, bytes added.
int ReadStreams(NtfsReader& r, int64_t n, std::vector<uint8_t>& buffer, int64_t& bytes) {
  NtfsFileHandle h;
  FsStatus status = kFsOk;
  if (!NtfsAttrTableOpen(h.table, r, NtfsRecordRef{-1, uint32_t(n)}, status, ReadOptions{}, 0)) return 0;
  // An extension record belongs to a base record, and its attributes are reached from there.
  // Skipping it keeps a stream from being counted twice.
  if (!NtfsRecordIsInUse(h.table.record) || !NtfsRecordIsBase(h.table.record)) return 0;
  int streams = 0;
  for (int32_t i = 0; i < int32_t(h.table.entries.size()); ++i) {
    // A continuation entry is a further part of a stream already met, so only the first part
    // starts a read.
    if (h.table.entries[size_t(i)].type != kNtfsAttrData || h.table.entries[size_t(i)].continuation) continue;
    if (!NtfsAttrEnsureLoaded(h.table, i, ReadOptions{}, status)) continue;
    h.stream = i;
    const int64_t size = h.table.entries[size_t(i)].DataSize();
    // A stream of 150,000 bytes is read at 0, 65,536 and 131,072, the last request being 18,928
    // bytes. An empty stream makes no request but still counts.
    for (int64_t pos = 0; pos < size; pos += kPiece) {
      const FsRead got =
          r.FsReaderReadData(&h, int32_t(std::min<int64_t>(kPiece, size - pos)), pos, buffer.data(), ReadOptions{}, 0);
      bytes += got.done;
      // A stream that ends early here is still counted, while bytes holds only what was delivered.
      if (got.done <= 0) break;
    }
    ++streams;
  }
  return streams;
}

void BM_NtfsReadAllStreams(benchmark::State& state) {
  NtfsReader* r = TheVolume().reader.get();
  if (!r || !r->MftDataHead()) return state.SkipWithError("set ZOVA_NTFS_BENCH_IMAGE to an NTFS volume image");
  std::vector<uint8_t> buffer(kPiece);
  int64_t streams = 0, bytes = 0;
  for (auto _ : state)
    for (int64_t n = kFirstUserRecord; n < r->mftRecordCount; ++n) streams += ReadStreams(*r, n, buffer, bytes);
  state.SetBytesProcessed(bytes);
  state.counters["files/s"] = benchmark::Counter(double(streams), benchmark::Counter::kIsRate);
  // streams adds up over all passes, so dividing by the iterations gives the count for one pass.
  state.counters["streams"] = double(streams) / double(state.iterations());
  // The csv report wants the counters of every run.
  state.counters["records"] = double(r->mftRecordCount);
}
BENCHMARK(BM_NtfsReadAllStreams)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_NtfsRecordFetch(benchmark::State& state) {
  NtfsReader* r = TheVolume().reader.get();
  if (!r || !r->MftDataHead()) return state.SkipWithError("set ZOVA_NTFS_BENCH_IMAGE to an NTFS volume image");
  std::vector<uint8_t> record(r->mftRecordSize);
  int64_t n = kFirstUserRecord;
  for (auto _ : state) {
    FsStatus status = kFsOk;
    benchmark::DoNotOptimize(NtfsReadMftRecord(*r, n, record, status, ReadOptions{}, 0));
    // Wraps to the first user record: with 100 records, n runs from 24 to 99 and then starts again
    // at 24.
    if (++n >= r->mftRecordCount) n = kFirstUserRecord;
  }
  state.counters["records"] = double(r->mftRecordCount);
  state.counters["files/s"] = 0;
  state.counters["streams"] = 0;
}
BENCHMARK(BM_NtfsRecordFetch);

}  // namespace
}  // namespace zova
