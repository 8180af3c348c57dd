// Packet streams carved from random filler: an MPEG-2 program stream whose
// packs all carry a system header and that ends in a program end code, a
// BDAV transport stream (192-byte packets with rising arrival stamps) that
// ends where the next found file starts, and, where ffmpeg is installed, a
// program stream from a real muxer. Each must come out with its exact bytes
// and be listed once.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "scan/raw/raw_carve_test_support.h"
#include "scan/raw/raw_scan_module.h"
#include "scan/scan_disk_test_support.h"

namespace zova {
namespace {

using Bytes = std::vector<uint8_t>;

constexpr int64_t kPack = 2048;
constexpr int64_t kBdavPacket = 192;
constexpr int32_t kPatEvery = 8;  // 8 packets of 192 bytes are 3 whole sectors

// An MPEG-2 pack header with system clock reference base and a mux rate.
void PackHeader(Bytes& out, uint64_t base) {
  const uint32_t ext = 0, rate = 25200;
  const uint8_t h[14] = {0,
                         0,
                         1,
                         0xBA,
                         uint8_t(0x44 | ((base >> 27) & 0x38) | ((base >> 28) & 0x03)),
                         uint8_t(base >> 20),
                         uint8_t(((base >> 12) & 0xF8) | 0x04 | ((base >> 13) & 0x03)),
                         uint8_t(base >> 5),
                         uint8_t(((base << 3) & 0xF8) | 0x04 | ((ext >> 7) & 0x03)),
                         uint8_t(((ext << 1) & 0xFE) | 0x01),
                         uint8_t(rate >> 14),
                         uint8_t(rate >> 6),
                         uint8_t(((rate << 2) & 0xFC) | 0x03),
                         0xF8};
  out.insert(out.end(), h, h + sizeof h);
}

// packs packs of 2048 bytes, each a pack header with a rising clock, a
// system header and one video packet, then the program end code.
Bytes ProgramStream(int32_t packs, std::mt19937& rng) {
  Bytes out;
  for (int32_t p = 0; p < packs; ++p) {
    const size_t at = out.size();
    PackHeader(out, 90000 + uint64_t(p) * 1800);
    const uint8_t system[18] = {0, 0, 1, 0xBB, 0, 12, 0x80, 0xC4, 0xE1, 0x04, 0xE1, 0xFF, 0xE0, 0xE0, 0xE8, 0xC0, 0xC0, 0x20};
    out.insert(out.end(), system, system + sizeof system);
    const size_t payload = kPack - (out.size() - at) - 9;
    const uint16_t length = uint16_t(payload + 3);
    const uint8_t pes[9] = {0, 0, 1, 0xE0, uint8_t(length >> 8), uint8_t(length), 0x81, 0x00, 0x00};
    out.insert(out.end(), pes, pes + sizeof pes);
    for (size_t k = 0; k < payload; ++k) out.push_back(uint8_t(rng()));
  }
  const uint8_t end[4] = {0, 0, 1, 0xB9};
  out.insert(out.end(), end, end + sizeof end);
  return out;
}

uint32_t Crc32Mpeg(const uint8_t* p, size_t n) {
  uint32_t crc = 0xFFFFFFFF;
  for (size_t i = 0; i < n; ++i) {
    crc ^= uint32_t(p[i]) << 24;
    for (int b = 0; b < 8; ++b) crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
  }
  return crc;
}

// A BDAV stream as camcorders write it: every eighth packet a program
// association table (a network entry and one program), the others video,
// each behind a 4-byte arrival stamp that rises by the packet's time.
Bytes BdavStream(int32_t packets, std::mt19937& rng) {
  Bytes out;
  uint32_t stamp = 1000000;
  uint8_t continuity = 0;
  for (int32_t k = 0; k < packets; ++k) {
    stamp += 4060;
    const uint8_t head[4] = {uint8_t((stamp >> 24) & 0x3F), uint8_t(stamp >> 16), uint8_t(stamp >> 8), uint8_t(stamp)};
    out.insert(out.end(), head, head + 4);
    const size_t at = out.size();
    if (k % kPatEvery == 0) {
      const uint8_t pat[21] = {0x47, 0x40, 0x00, uint8_t(0x10 | (continuity++ & 0xF)), 0x00, 0x00, 0xB0, 0x11,
                               0x00, 0x01, 0xC1, 0x00, 0x00, 0x00, 0x00, 0xE0, 0x1F, 0x00, 0x01, 0xF1, 0x00};
      out.insert(out.end(), pat, pat + sizeof pat);
      const uint32_t crc = Crc32Mpeg(pat + 5, sizeof pat - 5);
      for (int s = 24; s >= 0; s -= 8) out.push_back(uint8_t(crc >> s));
      out.resize(at + 188, 0xFF);
    } else {
      const uint8_t video[4] = {0x47, 0x10, 0x11, uint8_t(0x10 | (k & 0xF))};
      out.insert(out.end(), video, video + 4);
      for (int i = 0; i < 184; ++i) out.push_back(uint8_t(rng()));
    }
  }
  return out;
}

// The streams planted one after another at 1 MiB in 8 MiB of random bytes.
struct Planted {
  std::string what;
  int64_t start = 0;
  int64_t size = 0;
};

class StreamImage {
 public:
  explicit StreamImage(const std::vector<std::pair<std::string, Bytes>>& streams) : image_(8 << 20) {
    std::mt19937 rng(74);
    for (uint8_t& b : image_) b = uint8_t(rng());
    int64_t at = 1 << 20;
    for (const auto& [what, bytes] : streams) {
      std::copy(bytes.begin(), bytes.end(), image_.begin() + at);
      planted_.push_back({what, at, int64_t(bytes.size())});
      at += (int64_t(bytes.size()) + 511) / 512 * 512;
    }
    std::ofstream((folder_ / "streams.img").string(), std::ios::binary)
        .write(reinterpret_cast<const char*>(image_.data()), std::streamsize(image_.size()));
  }

  std::map<int64_t, test::Carved> Carve() {
    test::ScanDisk disk(folder_ / "streams.img", folder_);
    EXPECT_NE(disk.device(), nullptr);
    if (!disk.device()) return {};
    test::ScanSetup setup;
    setup.linear = true;
    setup.blockSectors = 2048;
    setup.overlapSectors = 8;
    DeviceScanState* s = test::StartScan(disk.device(), setup);
    RawScanModule* raw = RawScanSetup(*s);
    EXPECT_NE(raw, nullptr);
    if (!raw) return {};
    raw->active = true;
    s->modules.selectedModules |= 1u << kScanKindRaw;
    EXPECT_TRUE(test::RunToStop(*s));
    return test::CarvedFiles(*s);
  }

  void ExpectExact() {
    const std::map<int64_t, test::Carved> carved = Carve();
    for (const Planted& p : planted_) {
      SCOPED_TRACE(p.what);
      auto it = carved.find(p.start);
      ASSERT_NE(it, carved.end()) << "not found at " << p.start;
      EXPECT_EQ(it->second.size, p.size) << it->second.name << " status " << it->second.status;
      EXPECT_EQ(test::Md5Hex(image_, p.start, it->second.size), test::Md5Hex(image_, p.start, p.size));
      for (auto in = carved.upper_bound(p.start); in != carved.end() && in->first < p.start + p.size; ++in)
        ADD_FAILURE() << in->second.name << " of " << in->second.size << " listed at " << in->first << " inside";
    }
  }

  const std::vector<Planted>& planted() const { return planted_; }

 private:
  test::TempFolder folder_;
  Bytes image_;
  std::vector<Planted> planted_;
};

TEST(RawStreamCarve, ProgramStreamEndsAtItsEndCode) {
  std::mt19937 rng(1);
  StreamImage image({{"mpeg program stream", ProgramStream(300, rng)}});
  ASSERT_EQ(image.planted()[0].size, 614404);
  const std::map<int64_t, test::Carved> carved = image.Carve();
  auto it = carved.find(1 << 20);
  ASSERT_NE(it, carved.end());
  EXPECT_EQ(it->second.name, "mpeg-C");
  EXPECT_EQ(it->second.size, 614404);
  EXPECT_GT(it->second.status, 0) << "the program end code ends it";
  image.ExpectExact();
}

TEST(RawStreamCarve, TransportStreamEndsWhereTheNextFileStarts) {
  std::mt19937 rng(2);
  // 32 packets make whole sectors; the program stream behind gives the end.
  StreamImage image({{"bdav transport stream", BdavStream(32 * 40, rng)}, {"mpeg program stream", ProgramStream(20, rng)}});
  const std::map<int64_t, test::Carved> carved = image.Carve();
  auto it = carved.find(1 << 20);
  ASSERT_NE(it, carved.end());
  EXPECT_EQ(it->second.name, "mts");
  image.ExpectExact();
}

// A counter that starts again is a second stream.
TEST(RawStreamCarve, ARestartedCounterIsASecondStream) {
  std::mt19937 rng(3);
  Bytes first = BdavStream(32 * 10, rng);
  StreamImage image({{"first", first}, {"second", BdavStream(32 * 10, rng)}, {"end", ProgramStream(4, rng)}});
  image.ExpectExact();
}

TEST(RawStreamCarve, ARealMuxersProgramStream) {
  test::TempFolder folder;
  const std::string out = (folder / "ps.mpg").string();
  const std::string command = "ffmpeg -hide_banner -loglevel error -f lavfi -i testsrc=size=320x240:rate=25 -f lavfi "
                              "-i sine=frequency=440 -t 3 -c:v mpeg2video -b:v 800k -c:a mp2 -f vob '" + out +
                              "' >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0) GTEST_SKIP() << "ffmpeg is not installed";
  const Bytes ps = test::ReadBytes(folder / "ps.mpg");
  ASSERT_GT(ps.size(), 100000u);
  ASSERT_EQ(ps.size() % kPack, 0u);
  std::mt19937 rng(4);
  StreamImage image({{"ffmpeg program stream", ps}, {"bdav transport stream", BdavStream(32 * 8, rng)},
                     {"mpeg program stream", ProgramStream(8, rng)}});
  image.ExpectExact();
}

}  // namespace
}  // namespace zova
