// Sequential reading of one image file the two ways the program reads one:
// through the DOS file API (int 21h 3Fh in transfer-buffer chunks) and
// through int 13h extended reads of 64 KiB into a conventional buffer, each
// copied out to the program as the device layer does. Both fill the same
// 1 MiB program buffer over and over.
//
// ZOVA_DOS_READ_IMAGE names the image (bench/compare-dos-read.sh sets it and
// times dd on the same file); without it a sparse 1 GiB image is made in a
// temporary folder. Either way the image is read once before the passes, so
// that every pass reads from the page cache.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "base/dos_call.h"
#include "base/dos_file.h"
#include "base/dos_open.h"
#include "base/dpmi.h"
#include "base/realmode.h"
#include "host/machine.h"

namespace zova {
namespace {

constexpr uint64_t kDefaultImageBytes = 1ull << 30;
constexpr uint32_t kProgramBufferBytes = 1u << 20;
constexpr uint32_t kSectorBytes = 512;
constexpr uint16_t kRequestSectors = 128;  // 64 KiB, the most one request carries
constexpr uint32_t kRequestBytes = kRequestSectors * kSectorBytes;
constexpr uint16_t kDapParagraphs = 1;
constexpr uint8_t kFirstHardDisk = 0x80;

class ReadBench {
 public:
  ReadBench() {
    if (const char* given = std::getenv("ZOVA_DOS_READ_IMAGE")) {
      image_ = std::filesystem::absolute(given);
    } else {
      dir_ = std::filesystem::temp_directory_path() / "zova-dos-read-bench";
      std::filesystem::create_directories(dir_);
      image_ = dir_ / "disk.img";
      std::ofstream(image_, std::ios::binary).close();
      std::filesystem::resize_file(image_, kDefaultImageBytes);
    }
    bytes_ = std::filesystem::file_size(image_);
    preRead();
    const std::string disk = image_.string();
    const std::string drive = "T=" + image_.parent_path().string();
    std::vector<const char*> args = {"zova", "--headless", "--disk", disk.c_str(), "--drive", drive.c_str()};
    MachineOptions options;
    std::string error;
    if (!ParseMachineOptions(int(args.size()), args.data(), options, error)) {
      std::fprintf(stderr, "%s\n", error.c_str());
      return;
    }
    machine_ = std::make_unique<Machine>(options);
    if (!machine_->attachDisks(error)) std::fprintf(stderr, "%s\n", error.c_str());
    DpmiUnitInit();
    dosPath_ = "T:\\" + image_.filename().string();
  }
  ~ReadBench() {
    machine_.reset();
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
  }

  uint64_t bytes() const { return bytes_; }
  const std::string& dosPath() const { return dosPath_; }
  uint8_t* programBuffer() { return programBuffer_.data(); }

 private:
  void preRead() const {
    std::ifstream in(image_, std::ios::binary);
    std::vector<char> chunk(kProgramBufferBytes);
    while (in.read(chunk.data(), std::streamsize(chunk.size())) || in.gcount() > 0) {
    }
  }

  std::filesystem::path dir_;
  std::filesystem::path image_;
  uint64_t bytes_ = 0;
  std::unique_ptr<Machine> machine_;
  std::string dosPath_;
  std::vector<uint8_t> programBuffer_ = std::vector<uint8_t>(kProgramBufferBytes);
};

ReadBench& Bench() {
  static ReadBench bench;
  return bench;
}

uint64_t ReadThroughDosFile(ReadBench& b) {
  const int handle = DosOpenRead(b.dosPath().c_str(), kDosModeRead);
  if (handle == kDosNoHandle) return 0;
  uint64_t total = 0;
  uint32_t got = 0;
  while (DosReadHandle(uint16_t(handle), b.programBuffer(), kProgramBufferBytes, &got) && got > 0) {
    total += got;
    if (got < kProgramBufferBytes) break;
  }
  DosCloseHandle(uint16_t(handle));
  return total;
}

// The DAP in its own paragraph, the 64 KiB of data in the block behind it.
uint64_t ReadThroughInt13(ReadBench& b, uint16_t dapSegment) {
  const uint16_t dataSegment = dapSegment + kDapParagraphs;
  const uint64_t sectors = b.bytes() / kSectorBytes;
  uint64_t total = 0;
  for (uint64_t lba = 0; lba < sectors; lba += kRequestSectors) {
    const uint16_t count = uint16_t(std::min<uint64_t>(kRequestSectors, sectors - lba));
    uint8_t dap[16] = {0x10, 0, uint8_t(count), uint8_t(count >> 8), 0, 0, uint8_t(dataSegment),
                       uint8_t(dataSegment >> 8)};
    for (int i = 0; i < 8; ++i) dap[8 + i] = uint8_t(lba >> (8 * i));
    if (!RealMemWrite(dap, RealAddress(dapSegment, 0), sizeof dap)) return 0;
    RealModeRegs r{};
    r.setAh(0x42);
    r.setDl(kFirstHardDisk);
    r.ds = dapSegment;
    if (!RealModeIntr(0x13, r) || r.carry()) return 0;
    const uint32_t n = uint32_t(count) * kSectorBytes;
    if (!RealMemRead(RealAddress(dataSegment, 0), b.programBuffer() + total % kProgramBufferBytes, n)) return 0;
    total += n;
  }
  return total;
}

void Finish(benchmark::State& state, uint64_t lastPass, uint64_t expected) {
  if (lastPass != expected) state.SkipWithError("the image was not read to its end");
  state.SetBytesProcessed(int64_t(state.iterations() * expected));
}

void BM_DosFileRead(benchmark::State& state) {
  ReadBench& b = Bench();
  uint64_t total = 0;
  for (auto _ : state) total = ReadThroughDosFile(b);
  Finish(state, total, b.bytes());
}

void BM_Int13ExtendedRead(benchmark::State& state) {
  ReadBench& b = Bench();
  const uint32_t block = DosMemAlloc(kDapParagraphs + kRequestBytes / 16);
  if (block == 0) {
    state.SkipWithError("no conventional memory for the request");
    return;
  }
  uint64_t total = 0;
  for (auto _ : state) total = ReadThroughInt13(b, uint16_t(block));
  DosMemFree(uint16_t(block >> 16));
  // Whole sectors only: a partial sector at the end is not on the disk.
  Finish(state, total, b.bytes() / kSectorBytes * kSectorBytes);
}

BENCHMARK(BM_DosFileRead)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Int13ExtendedRead)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
}  // namespace zova
