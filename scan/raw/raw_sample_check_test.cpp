// The signature test of sample files: real JPEG and PNG files of the
// machine opened as devices; the type they start with, the size end
// detection gives them, and a second file inside.
#include "scan/raw/raw_sample_check.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "scan/raw/raw_scan_module.h"
#include "scan/raw/raw_search.h"
#include "scan/scan_disk_test_support.h"

namespace zova {
namespace {

namespace fs = std::filesystem;

// A file of the machine under the root with the extension and the magic,
// of a useful size; empty when none.
std::vector<uint8_t> MachineFile(const char* root, const std::string& extension, const std::string& magic) {
  std::error_code ec;
  for (fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec), end; it != end;
       it.increment(ec)) {
    if (ec || !it->is_regular_file(ec) || it->path().extension() != extension) continue;
    const auto size = it->file_size(ec);
    if (ec || size < 4096 || size > 200000) continue;
    std::ifstream in(it->path(), std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto same = [](char m, uint8_t b) { return uint8_t(m) == b; };
    if (bytes.size() == size && std::equal(magic.begin(), magic.end(), bytes.begin(), same)) return bytes;
  }
  return {};
}

class SampleTest : public ::testing::Test {
 protected:
  RawSampleReport Check(const std::vector<uint8_t>& bytes) {
    const fs::path path = folder_ / ("sample" + std::to_string(++n_) + ".bin");
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    test::ScanDisk disk(path, folder_);
    EXPECT_NE(disk.device(), nullptr);
    if (!disk.device()) return {};
    // The types being edited: the built-in ones.
    std::unique_ptr<DeviceScanState> types(DeviceScanStateCreate(nullptr));
    RawScanSetup(*types);
    return RawTestSample(*disk.device(), RawSearchOf(*types).list, nullptr);
  }
  test::TempFolder folder_;
  int n_ = 0;
};

TEST_F(SampleTest, AWholeFileIsItsTypeWithItsSizeAndMarker) {
  struct Case {
    const char* extension;
    std::string magic;
    const char* type;
  };
  const Case cases[] = {{".jpg", "\xFF\xD8\xFF", "jpeg"}, {".png", "\x89PNG\r\n\x1A\n", "png"}};
  int ran = 0;
  for (const Case& c : cases) {
    std::vector<uint8_t> file = MachineFile("/usr/share", c.extension, c.magic);
    if (file.empty()) file = MachineFile("/usr/lib", c.extension, c.magic);
    if (file.empty()) continue;
    ++ran;
    // Padded to whole sectors, as a file on a disk ends.
    std::vector<uint8_t> sample = file;
    sample.resize((sample.size() + 511) / 512 * 512, 0);
    const RawSampleReport r = Check(sample);
    EXPECT_EQ(r.mainName, c.type) << c.extension;
    EXPECT_EQ(r.mainEnd.size, int64_t(file.size())) << c.extension;
    EXPECT_GT(r.mainEnd.status, 0) << c.extension << ": the end marker was found";
    EXPECT_EQ(r.sampleBytes, int64_t(sample.size()));

    // A second copy behind the first is listed with its position.
    std::vector<uint8_t> twice = sample;
    twice.insert(twice.end(), sample.begin(), sample.end());
    const RawSampleReport t = Check(twice);
    EXPECT_EQ(t.mainName, c.type);
    EXPECT_NE(t.others.find(std::string(c.type) + "(2) @"), std::string::npos) << t.others;
  }
  if (ran == 0) GTEST_SKIP() << "no JPEG or PNG file on the machine";
}

TEST_F(SampleTest, RandomBytesMatchNothing) {
  std::vector<uint8_t> noise(64 * 1024);
  std::mt19937 random(7);
  for (uint8_t& b : noise) b = uint8_t(random());
  noise[0] = 0x01;  // no signature at the start
  const RawSampleReport r = Check(noise);
  EXPECT_EQ(r.mainType, 0);
  EXPECT_FALSE(r.aborted);
}

}  // namespace
}  // namespace zova
