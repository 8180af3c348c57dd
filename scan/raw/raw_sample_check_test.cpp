// The signature test of sample files: real JPEG and PNG files of the
// machine opened as devices; the type they start with, the size end
// detection gives them, and a second file inside.
#include "scan/raw/raw_sample_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "base/crc.h"
#include "scan/raw/raw_scan_module.h"
#include "scan/raw/raw_search.h"
#include "device/device_layer_test_support.h"
#include "device/enumerate.h"
#include "device/test_image_machine.h"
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
  // The sample opened as "Test..." opens it: an image file named by its
  // DOS path.
  RawSampleReport Check(const std::vector<uint8_t>& bytes) {
    const std::string name = "S" + std::to_string(++n_) + ".BIN";
    folder_.WriteBytes(name, bytes);
    test::ImageMachine machine({}, folder_.path().string());
    EXPECT_TRUE(machine.ok());
    test::DeviceLayerUp layer(machine.machine());
    const std::u16string path = u"T:\\" + std::u16string(name.begin(), name.end());
    DeviceDescriptor d;
    DeviceObject* device = nullptr;
    if (DevOpenImageFile(DevInterface::Image, kAccessChoiceAuto, kDevFlagDefaults, d, path.c_str()))
      device = DevOpen(d);
    EXPECT_NE(device, nullptr);
    if (!device) return {};
    // The types being edited: the built-in ones.
    std::unique_ptr<DeviceScanState> types(DeviceScanStateCreate(nullptr));
    RawScanSetup(*types);
    const RawSampleReport r = RawTestSample(*device, RawSearchOf(*types).list, nullptr);
    DevClose(device);
    return r;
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

// The file grown by a comment of length bytes: a tEXt chunk behind a PNG's
// header, a COM segment behind a JPEG's first segment; still a whole valid
// file.
std::vector<uint8_t> WithComment(const std::vector<uint8_t>& file, bool png, size_t length) {
  std::vector<uint8_t> out;
  if (png) {
    constexpr size_t kHeaderEnd = 8 + 25;  // signature and IHDR chunk
    std::vector<uint8_t> chunk = {uint8_t(length >> 24), uint8_t(length >> 16), uint8_t(length >> 8), uint8_t(length),
                                  't', 'E', 'X', 't'};
    for (size_t i = 0; i < length; ++i) chunk.push_back(i == 0 ? 'c' : i == 1 ? 0 : uint8_t('a' + i % 26));
    const uint32_t crc = Crc32(chunk.data() + 4, chunk.size() - 4);
    for (int s = 24; s >= 0; s -= 8) chunk.push_back(uint8_t(crc >> s));
    out.assign(file.begin(), file.begin() + kHeaderEnd);
    out.insert(out.end(), chunk.begin(), chunk.end());
    out.insert(out.end(), file.begin() + kHeaderEnd, file.end());
  } else {
    // Behind the first segment, which names the file's kind.
    const size_t first = 4 + (size_t(file[4]) << 8 | file[5]);
    const size_t n = length + 2;
    out.assign(file.begin(), file.begin() + std::ptrdiff_t(first));
    out.insert(out.end(), {0xFF, 0xFE, uint8_t(n >> 8), uint8_t(n)});
    for (size_t i = 0; i < length; ++i) out.push_back(uint8_t('a' + i % 26));
    out.insert(out.end(), file.begin() + std::ptrdiff_t(first), file.end());
  }
  return out;
}

// Samples as they lie in a folder, not padded: every size modulo 512 is
// found whole, with its end marker, and matches the file's own size.
TEST_F(SampleTest, AnUnpaddedSampleOfEverySizeMatchesItself) {
  struct Case {
    const char* extension;
    std::string magic;
    const char* type;
    bool png;
    size_t step;  // through the lengths of the comment
  };
  const Case cases[] = {{".png", "\x89PNG\r\n\x1A\n", "png", true, 1}, {".jpg", "\xFF\xD8\xFF", "jpeg", false, 13}};
  int ran = 0;
  for (const Case& c : cases) {
    std::vector<uint8_t> file = MachineFile("/usr/share", c.extension, c.magic);
    if (file.empty()) file = MachineFile("/usr/lib", c.extension, c.magic);
    if (file.empty()) continue;
    ++ran;
    std::vector<bool> seen(512, false);
    for (size_t length = c.png ? 0 : 1; length < 512 + 12; length += c.step) {
      const std::vector<uint8_t> sample = WithComment(file, c.png, length);
      if (seen[sample.size() % 512] && c.png) continue;
      seen[sample.size() % 512] = true;
      SCOPED_TRACE(std::string(c.type) + " of " + std::to_string(sample.size()) + " bytes");
      const RawSampleReport r = Check(sample);
      ASSERT_EQ(r.mainName, c.type);
      EXPECT_EQ(r.sampleBytes, int64_t(sample.size()));
      EXPECT_EQ(r.mainEnd.size, int64_t(sample.size())) << "status " << r.mainEnd.status;
      EXPECT_GT(r.mainEnd.status, 0) << "the end marker was found";
    }
    if (c.png) {
      EXPECT_EQ(std::count(seen.begin(), seen.end(), true), 512);
    }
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
