// Reading composite devices:
// - BM_Raid5Intact / BM_Raid5OneMissing: a RAID 5 of four member files,
//   64 KiB stripe, left-symmetric (parity backward, data following it), read
//   whole through DevReadWrite in 1 MiB requests; the second with member 2
//   missing, so that every row of it is rebuilt from the other three. The
//   rate counts data bytes (three quarters of what the members hold).
// - BM_JbodSplit: the four files as a JBOD, the way split images are read.
// - BM_MemberFilesFread: the member files read with fread in the same run.
// bench/compare-raid.sh times dd bs=1M over the member files and prints the
// ratios.
//
// ZOVA_RAID_MEMBERS names a folder that holds m0.img to m3.img of equal
// size (the script's); without it members of ZOVA_RAID_MEMBER_BYTES each
// (default 512 MiB) of pseudo-random bytes are made in a temporary folder.
// The parity is not made consistent, which costs the reader nothing.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "base/dpmi.h"
#include "base/text_reader.h"
#include "device/conv_buffers.h"
#include "device/device.h"
#include "device/run_guarded.h"
#include "device/transfer.h"
#include "host/machine.h"
#include "raid/definition.h"
#include "raid/layer.h"

namespace zova {
namespace {

constexpr uint64_t kDefaultMemberBytes = 512ull << 20;
constexpr uint32_t kRequestBytes = 1u << 20;
constexpr int kMembers = 4;
constexpr int kStripeSectors = 128;  // 64 KiB
constexpr int kLeftSymmetric = 5;
constexpr int kJbodType = -2;
constexpr int kMissingMember = 2;

uint64_t MemberBytes() {
  const char* v = std::getenv("ZOVA_RAID_MEMBER_BYTES");
  const uint64_t n = v && *v ? std::strtoull(v, nullptr, 10) : kDefaultMemberBytes;
  return n - n % (kStripeSectors * 512);
}

class RaidBench {
 public:
  RaidBench() : memberBytes_(MemberBytes()) {
    const char* given = std::getenv("ZOVA_RAID_MEMBERS");
    if (given && *given) {
      dir_ = given;
      memberBytes_ = std::filesystem::file_size(Member(0));
      memberBytes_ -= memberBytes_ % (kStripeSectors * 512);
    } else {
      dir_ = std::filesystem::temp_directory_path() / ("zova-raid-bench-" + std::to_string(::getpid()));
      own_ = true;
      Make();
    }
    std::vector<std::string> words = {"zova", "--headless", "--drive", "T=" + dir_.string()};
    std::vector<const char*> args;
    for (const std::string& w : words) args.push_back(w.c_str());
    MachineOptions options;
    std::string error;
    if (!ParseMachineOptions(int(args.size()), args.data(), options, error)) std::fprintf(stderr, "%s\n", error.c_str());
    machine_ = std::make_unique<Machine>(options);
    DpmiUnitInit();
    ConvBuffersCreate();
    RaidLayerInit();
    buffer_.resize(kRequestBytes);
  }
  ~RaidBench() {
    ConvBuffersFree();
    machine_.reset();
    if (own_) std::filesystem::remove_all(dir_);
  }

  std::filesystem::path Member(int m) const { return dir_ / ("m" + std::to_string(m) + ".img"); }

  void Make() {
    std::filesystem::create_directories(dir_);
    std::vector<uint64_t> chunk(kRequestBytes / 8);
    uint64_t x = 0x9E3779B97F4A7C15ull;
    for (int m = 0; m < kMembers; ++m) {
      std::ofstream out(Member(m), std::ios::binary);
      for (uint64_t at = 0; at < memberBytes_; at += kRequestBytes) {
        for (uint64_t& w : chunk) w = x = x * 6364136223846793005ull + 1442695040888963407ull;
        out.write(reinterpret_cast<const char*>(chunk.data()),
                  std::streamsize(std::min<uint64_t>(kRequestBytes, memberBytes_ - at)));
      }
    }
  }

  DeviceObject* Open(int type, int missing) {
    const std::string sectors = std::to_string(memberBytes_ / 512);
    std::string text = "[RAID]\r\nraidtype=" + std::to_string(type) + "\r\nstripe=" + std::to_string(kStripeSectors) +
                       "\r\nraiddelay=1\r\n";
    for (int m = 0; m < kMembers; ++m) {
      if (m == missing)
        text += "dev=0,\"\",{0,0,0,0}," + std::string("0,") + sectors + "\r\n";
      else
        text += "dev=0:" + sectors + "::2:-1:0:-1:0x0:512:" + sectors + ":\"m" + std::to_string(m) + ".img\"\r\n";
    }
    TextReader reader;
    char line[1025] = {};
    if (!TextReaderInit(&reader, false, 0, 0, '[', 1024, int64_t(text.size()), text.data())) return nullptr;
    RaidReadOptions o;
    o.baseFile = u"T:\\raid.ini";
    o.section = kRaidSection;
    DeviceObject* device = DevOpenRaidFile(reader, line, o);
    TextReaderClose(&reader);
    return device;
  }

  // The data bytes read, 0 when a request failed.
  uint64_t ReadAll(DeviceObject& device) {
    const int64_t size = DevSizeBytes(device);
    uint64_t total = 0;
    DevOpBegin(device);
    for (int64_t at = 0; at < size; at += kRequestBytes) {
      const uint32_t n = uint32_t(std::min<int64_t>(kRequestBytes, size - at));
      uint32_t done = 0;
      if (DevReadWrite(device, buffer_.data(), n, at, &done, kIoNone, 0) != kDevOk) {
        total = 0;
        break;
      }
      total += done;
    }
    DevOpEnd(device);
    return total;
  }

  uint64_t Fread() {
    uint64_t total = 0;
    for (int m = 0; m < kMembers; ++m) {
      std::FILE* f = std::fopen(Member(m).string().c_str(), "rb");
      if (!f) return 0;
      size_t got = 0;
      while ((got = std::fread(buffer_.data(), 1, buffer_.size(), f)) > 0) total += got;
      std::fclose(f);
    }
    return total;
  }

 private:
  uint64_t memberBytes_;
  std::filesystem::path dir_;
  bool own_ = false;
  std::unique_ptr<Machine> machine_;
  std::vector<uint8_t> buffer_;
};

RaidBench& Bench() {
  static RaidBench bench;
  return bench;
}

void ReadSet(benchmark::State& state, int type, int missing) {
  RaidBench& b = Bench();
  b.Fread();  // into the page cache
  uint64_t bytes = 0;
  for (auto _ : state) {
    DeviceObject* device = b.Open(type, missing);
    if (!device) {
      state.SkipWithError("the set does not open");
      return;
    }
    const uint64_t n = b.ReadAll(*device);
    DevClose(device);
    if (n == 0) {
      state.SkipWithError("a read failed");
      return;
    }
    bytes += n;
  }
  state.SetBytesProcessed(int64_t(bytes));
}

void BM_Raid5Intact(benchmark::State& state) { ReadSet(state, kLeftSymmetric, -1); }
void BM_Raid5OneMissing(benchmark::State& state) { ReadSet(state, kLeftSymmetric, kMissingMember); }
void BM_JbodSplit(benchmark::State& state) { ReadSet(state, kJbodType, -1); }

void BM_MemberFilesFread(benchmark::State& state) {
  RaidBench& b = Bench();
  b.Fread();  // into the page cache
  uint64_t bytes = 0;
  for (auto _ : state) bytes += b.Fread();
  state.SetBytesProcessed(int64_t(bytes));
}

BENCHMARK(BM_MemberFilesFread)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Raid5Intact)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Raid5OneMissing)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_JbodSplit)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace zova
