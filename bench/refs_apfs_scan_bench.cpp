// The ReFS and APFS scanners' cost per scanned block: BM_RefsScanBlock and
// BM_ApfsScanBlock hand a 4 MiB scan buffer to the scanner's ProcessBlock
// (every 512-byte position tested), filled cyclically from
// ZOVA_REFSSCAN_IMAGE or ZOVA_APFSSCAN_IMAGE when set (a volume image: its
// pages are recognised, and found again on every pass), else zeros.
// BM_ApfsFletcher is the checksum over every 4 KiB block of the buffer,
// what the APFS scanner pays for a block that passes the header tests.
// Bytes/s of the buffer; compare with `dd` of the same image from the page
// cache.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "base/mem.h"
#include "fs/apfs/apfs_object.h"
#include "fs/apfs/scan/apfs_scan_module.h"
#include "fs/refs/scan/refs_scan_module.h"
#include "scan/scan_state.h"

namespace zova {
namespace {

constexpr uint32_t kBufferBytes = 4u << 20;
constexpr uint32_t kApfsBlock = 4096;

std::vector<uint8_t> Filled(const char* variable) {
  std::vector<uint8_t> out(kBufferBytes, 0);
  const char* path = std::getenv(variable);
  if (!path || !*path) return out;
  std::ifstream in(path, std::ios::binary);
  const std::vector<uint8_t> image((std::istreambuf_iterator<char>(in)), {});
  if (image.empty()) return out;
  for (size_t i = 0; i < out.size(); ++i) out[i] = image[i % image.size()];
  return out;
}

template <class Module>
void ScanBlock(benchmark::State& st, const char* variable, ScanModuleBase* (*make)(DeviceScanState&)) {
  const std::vector<uint8_t> data = Filled(variable);
  std::unique_ptr<DeviceScanState> s(DeviceScanStateCreate(nullptr));
  s->sectorBytes = 512;
  s->run.scanBuffer = static_cast<uint8_t*>(MemAlloc(kBufferBytes));
  std::copy(data.begin(), data.end(), s->run.scanBuffer);
  s->run.scanBufferSize = s->run.bufferFilled = kBufferBytes;
  auto* m = static_cast<Module*>(make(*s));
  for (auto _ : st) benchmark::DoNotOptimize(m->ProcessBlock(ScanBufferBlock(*s, kBufferBytes, 0, 0, 0)));
  st.SetBytesProcessed(int64_t(st.iterations()) * kBufferBytes);
  st.counters["nodes"] = m->NodeCount();
  DeviceScanStateFree(*s);
}

void BM_RefsScanBlock(benchmark::State& st) {
  ScanBlock<RefsScanModule>(st, "ZOVA_REFSSCAN_IMAGE", MakeRefsScanModule);
}
BENCHMARK(BM_RefsScanBlock)->Unit(benchmark::kMillisecond);

void BM_ApfsScanBlock(benchmark::State& st) {
  ScanBlock<ApfsScanModule>(st, "ZOVA_APFSSCAN_IMAGE", MakeApfsScanModule);
}
BENCHMARK(BM_ApfsScanBlock)->Unit(benchmark::kMillisecond);

void BM_ApfsFletcher(benchmark::State& st) {
  const std::vector<uint8_t> data = Filled("ZOVA_APFSSCAN_IMAGE");
  for (auto _ : st) {
    int32_t valid = 0;
    for (uint32_t at = 0; at < kBufferBytes; at += kApfsBlock) valid += ApfsVerifyChecksum(data.data() + at, kApfsBlock);
    benchmark::DoNotOptimize(valid);
  }
  st.SetBytesProcessed(int64_t(st.iterations()) * kBufferBytes);
}
BENCHMARK(BM_ApfsFletcher)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zova
