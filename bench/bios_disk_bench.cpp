// Sequential extended reads through int 13h, as the program's scans issue
// them: 64 KiB requests into low memory, with and without a fault map that
// lies elsewhere on the disk.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/disk_set.h"
#include "host/low_memory.h"
#include "host/real_mode_regs.h"

namespace zova {
namespace {

constexpr uint32_t kImageSectors = 128 * 1024;  // 64 MiB
constexpr uint16_t kRequestSectors = 128;
// The packet sits at linear 0x10000 and the data at 0x20000. One request is 128 * 512 = 65536
// bytes, which fills the buffer's segment exactly and stays clear of the packet.
constexpr uint16_t kDapSeg = 0x1000, kBufferSeg = 0x2000;

struct Bench {
  std::filesystem::path dir = std::filesystem::temp_directory_path() / "zova-disk-bench";
  DiskSet disks;
  LowMemory mem;

  explicit Bench(bool faults) {
    std::filesystem::create_directories(dir);
    const std::string image = (dir / "d.img").string();
    std::vector<char> bytes(size_t(kImageSectors) * 512, 0x5A);
    // The temporary stream closes at the end of this statement, so the whole image is on disk
    // before the disk set opens it.
    std::ofstream(image, std::ios::binary).write(bytes.data(), bytes.size());
    DiskSpec spec;
    spec.path = image;
    if (faults) {
      // Ten thousand bad ranges past the part that is read.
      spec.faultFile = (dir / "d.map").string();
      std::ofstream map(spec.faultFile);
      // The ranges start at sector 131072, the first one past the image, and the last starts at
      // 231062, so no read touches them.
      for (uint32_t i = 0; i < 10000; ++i) map << kImageSectors + i * 10 << " 3 unc\n";
    }
    std::string error;
    if (!disks.add(spec, error)) std::fprintf(stderr, "%s\n", error.c_str());
  }
  ~Bench() { std::filesystem::remove_all(dir); }

  // Fills a 16-byte disk address packet and issues function 42h on drive 80h. The packet is
  // written anew each time because the BIOS stores the count it moved there.
  bool read(uint64_t lba) {
    const uint32_t dap = LinearOf(kDapSeg, 0);
    mem.write8(dap, 0x10);
    mem.write16(dap + 2, kRequestSectors);
    mem.write16(dap + 4, 0);
    mem.write16(dap + 6, kBufferSeg);
    mem.write32(dap + 8, uint32_t(lba));
    mem.write32(dap + 12, 0);
    // Zeroed registers leave SI at 0, so DS:SI points at the packet.
    RealModeRegs r{};
    r.setAh(0x42);
    r.setDl(0x80);
    r.ds = kDapSeg;
    BiosDiskService(disks, mem, r);
    return !r.carry();
  }
};

void Run(benchmark::State& state, bool faults) {
  Bench b(faults);
  uint64_t lba = 0;
  for (auto _ : state) {
    if (!b.read(lba)) state.SkipWithError("read failed");
    // The image holds exactly 1024 requests, so the read at 130944 is followed by one at 0 and
    // none crosses the end.
    lba = (lba + kRequestSectors) % kImageSectors;
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kRequestSectors * 512);
}

void BM_ExtendedRead64K(benchmark::State& state) { Run(state, false); }
void BM_ExtendedRead64KWithFaultMap(benchmark::State& state) { Run(state, true); }

BENCHMARK(BM_ExtendedRead64K);
BENCHMARK(BM_ExtendedRead64KWithFaultMap);

}  // namespace
}  // namespace zova
