#include "tools/fsdump/fsdump.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/digest.h"
#include "base/endian.h"
#include "device/device.h"
#include "fs/apfs/apfs_facts.h"
#include "fs/refs/refs_facts.h"
#include "host/test_temp_folder.h"
#include "partition/part_types.h"
#include "volume/sector_range_reader.h"
#include "volume/test_device.h"

namespace zova {
namespace {

bool Parse(std::vector<const char*> words, FsDumpOptions& o) {
  words.insert(words.begin(), "fsdump");
  std::string error;
  return ParseFsDumpArgs(int(words.size()), words.data(), o, error);
}

TEST(FsDumpArgsTest, CommandLines) {
  FsDumpOptions o;
  ASSERT_TRUE(Parse({"disk.img", "-o", "2048", "-b", "4096", "--all", "list"}, o));
  EXPECT_EQ(o.image, "disk.img");
  EXPECT_EQ(o.startSector, 2048);
  EXPECT_EQ(o.sectorBytes, 4096u);
  EXPECT_TRUE(o.all);
  EXPECT_EQ(o.command, FsDumpCommand::List);
  ASSERT_TRUE(Parse({"disk.img", "cat", "/dir/a b.txt:stream"}, o));
  EXPECT_EQ(o.command, FsDumpCommand::Cat);
  EXPECT_EQ(o.path, "/dir/a b.txt:stream");
  // The same options object was parsed with --all before, so this also shows that a new parse
  // clears earlier flags.
  EXPECT_FALSE(o.all);
  ASSERT_TRUE(Parse({"disk.img", "list", "--all"}, o));
  EXPECT_TRUE(o.all);
  // Covers a missing command, path or value, numbers that are no number, negative or too large for
  // 64 bits, a repeated command, -o after the command (where --all is accepted), and an image name
  // that is empty or has a comma.
  const std::vector<std::vector<const char*>> bad = {
      {"disk.img"}, {"disk.img", "cat"}, {"disk.img", "-o"}, {"disk.img", "-o", "x", "list"},
      {"disk.img", "-o", "-1", "list"}, {"disk.img", "-o", "99999999999999999999", "list"},
      {"disk.img", "list", "list"}, {"disk.img", "list", "-o", "5"}, {"a,rw", "list"}, {"", "list"},
  };
  for (const auto& words : bad) EXPECT_FALSE(Parse(words, o)) << words.size();
}

class FsDumpDataTest : public ::testing::Test {
 protected:
  test::PatternDisk disk{64 * 1024};

  // The sectors 10..19 of the disk as the data of an item.
  DumpItem Item(bool folder) {
    DumpItem item;
    item.folder = folder;
    item.state = '*';
    item.size = 5120;
    item.path = "/dir/file.bin";
    DeviceObject* device = disk.device();
    // Captures the device pointer by value: the item may be copied and outlive this call, but not
    // the fixture's disk.
    item.open = [device](FileRef& ref) {
      FileRefInitSectors(ref, device, nullptr, 512);
      auto* range = AsSectorRange(ref.handle);
      // Start and size are in bytes and blockCount in blocks of 512, so the three must agree: 10 *
      // 512 = 5120 is both the offset and the length, and makes 10 blocks.
      range->start = 10 * 512;
      range->size = 5120;
      range->blockCount = 10;
      return true;
    };
    return item;
  }
};

TEST_F(FsDumpDataTest, LinesCarryTheMd5OfTheData) {
  const std::vector<uint8_t> data = test::PatternBytes(10 * 512, 5120);
  uint8_t digest[kMd5DigestSize];
  Md5Buffer(data.data(), data.size(), digest);
  char hex[2 * kMd5DigestSize + 1];
  // The limit of 3 is two digits and a null. Each round overwrites the null of the one before, and
  // the last stays as the end of the text.
  for (size_t i = 0; i < kMd5DigestSize; ++i) std::snprintf(hex + 2 * i, 3, "%02x", digest[i]);
  EXPECT_EQ(ItemLine(Item(false)), std::string("r\t*\t5120\t") + hex + "\t/dir/file.bin");
  // A folder gets "-" although its data could be opened.
  EXPECT_EQ(ItemLine(Item(true)), "d\t*\t5120\t-\t/dir/file.bin");
  DumpItem closed = Item(false);
  closed.open = [](FileRef&) { return false; };
  EXPECT_EQ(ItemLine(closed), "r\t*\t5120\t-\t/dir/file.bin");
}

std::string Md5Text(const std::vector<uint8_t>& data) {
  uint8_t digest[kMd5DigestSize];
  Md5Buffer(data.data(), data.size(), digest);
  char hex[2 * kMd5DigestSize + 1];
  for (size_t i = 0; i < kMd5DigestSize; ++i) std::snprintf(hex + 2 * i, 3, "%02x", digest[i]);
  return hex;
}

// The holes of a sparse file: a short run of zeros is hashed as it is, one
// longer than 64 MiB as its length, marked.
TEST(FsDumpMd5Test, LongRunsOfZerosEnterTheHashAsTheirLength) {
  const test::TempFolder folder("zova-fsdump");
  constexpr int64_t kBytes = int64_t(66) << 20;
  std::ofstream(folder / "zeros.img").close();
  // Growing the empty file gives 66 MiB that read as zeros without any being written.
  std::filesystem::resize_file(folder / "zeros.img", uint64_t(kBytes));
  test::ImageDisk disk(folder / "zeros.img");
  ASSERT_NE(disk.device(), nullptr);
  // Hashes the first size bytes of the image through a fresh reference, closed again before the
  // next call. The size must be a multiple of 512 for the block count to match it.
  const auto md5Of = [&](int64_t size) {
    FileRef ref;
    FileRefInitSectors(ref, disk.device(), nullptr, 512);
    auto* range = AsSectorRange(ref.handle);
    range->size = size;
    range->blockCount = size / 512;
    const std::string md5 = DataMd5(ref);
    FileRefClose(ref);
    return md5;
  };
  EXPECT_EQ(md5Of(int64_t(3) << 20), Md5Text(std::vector<uint8_t>(size_t(3) << 20, 0)));
  std::vector<uint8_t> length(8);
  // Above the 64 MiB limit, what is hashed is the length itself, 69206016, as eight little-endian
  // bytes. The "~" sets the result apart from an MD5 of the data.
  StoreLe64(length.data(), uint64_t(kBytes));
  EXPECT_EQ(md5Of(kBytes), "~" + Md5Text(length));
}

TEST_F(FsDumpDataTest, AnUnreadableItemHasNoMd5AndCatCopiesTheData) {
  DumpItem item = Item(false);
  FileRef ref;
  ASSERT_TRUE(item.open(ref));
  std::FILE* out = std::tmpfile();
  ASSERT_NE(out, nullptr);
  EXPECT_TRUE(CopyData(ref, out));
  std::rewind(out);
  // Larger than the item, so that a copy running past its 5120 bytes would show in the count.
  std::vector<uint8_t> got(6000);
  EXPECT_EQ(std::fread(got.data(), 1, got.size(), out), 5120u);
  got.resize(5120);
  EXPECT_EQ(got, test::PatternBytes(10 * 512, 5120));
  std::fclose(out);
  // Past the device's end the reads fail.
  AsSectorRange(ref.handle)->start = 64 * 1024 - 512;
  // The range now begins 512 bytes before the end of the disk, so its first sector can be read and
  // the other nine cannot. The result is "-", not the hash of the part that was read.
  EXPECT_EQ(DataMd5(ref), "-");
  FileRefClose(ref);
}

TEST_F(FsDumpDataTest, NoModuleRecognisesAnything) {
  DumpVolume volume;
  // Also shows that a failed probe leaves the volume without a module.
  EXPECT_FALSE(ProbeVolume(*disk.device(), 0, volume));
  EXPECT_EQ(volume.module, nullptr);
}

// A stand-in module whose boot record needs 2048 bytes: "ZOVATEST" at its
// byte 1500. It is registered in the ReFS slot for the probe alone (the
// module table fills every slot when fsdump runs) and its reader is one no
// volume class takes.
class WideModule : public FsModule {
 public:
  // The size of the record that ProbeBootRecord fills, which must match the eight bytes it copies.
  WideModule() { paramsSize = 8; }
  bool ProbeBootRecord(const uint8_t* b, uint32_t count, void* record, VolumeProbe& p, int, uint32_t,
                       int64_t position, DevStatus) override {
    ++probes;
    // Set before the refusal, so a caller that offered too little learns how much to read. The
    // count is tested first, which keeps the comparison at byte 1500 inside the buffer.
    p.bytesNeeded = 2048;
    if (count < 2048 || std::memcmp(b + 1500, "ZOVATEST", 8) != 0) return false;
    p.fsType = kFsRefs;
    // The position is where the boot record lies; taking off the header offset of the type gives
    // the start of the volume.
    p.start = position - FsHeaderOffsetOf(kFsRefs);
    std::memcpy(record, b + 1500, 8);
    return true;
  }
  // A reader of a type no volume class takes (the APFS container's).
  std::unique_ptr<FsReader> CreateReader(DeviceObject& device, const void*) override {
    auto reader = std::make_unique<SectorRangeReader>(&device);
    reader->type = kFsApfsContainer;
    return reader;
  }
  int probes = 0;
};

std::string Text(std::FILE* f) {
  std::rewind(f);
  std::string s;
  for (int c; (c = std::fgetc(f)) != EOF;) s += char(c);
  return s;
}

TEST(FsDumpRunTest, AModuleOpensTheVolumeUpToTheTree) {
  test::TempFolder folder;
  std::vector<uint8_t> image(256 * 1024, 0);
  // The volume starts at sector 8, so the mark lies at byte 4096 + 1500 = 5596.
  std::memcpy(image.data() + 8 * 512 + 1500, "ZOVATEST", 8);
  folder.WriteBytes("ext.img", image);
  {
    test::ImageDisk disk(folder / "ext.img");
    ASSERT_NE(disk.device(), nullptr);
    FsModule* before = FsModuleOf(kFsRefs);
    WideModule module;
    FsModuleRegister(kFsRefs, &module);
    DumpVolume volume;
    const bool found = ProbeVolume(*disk.device(), 8 * 512, volume);
    // Restored before the assertion can leave the block, since the module is local to it.
    FsModuleRegister(kFsRefs, before);
    ASSERT_TRUE(found);
    EXPECT_EQ(volume.module, &module);
    EXPECT_EQ(module.probes, 2);  // asked again with the bytes it wanted
    volume.reader = module.CreateReader(*disk.device(), volume.params.data());
    // The reader is made, but its type leads to no volume class, so the walk reports failure. The
    // volume is declared after the disk and the module and is thus destroyed before them.
    EXPECT_FALSE(WalkVolumeTree(volume, false, [](DumpItem&&) {}));
  }
  const std::string path = (folder / "ext.img").string();
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  const char* at0[] = {"fsdump", path.c_str(), "cat", "/x"};
  EXPECT_EQ(FsDumpMain(4, at0, out, err), kFsDumpFailed);
  EXPECT_NE(Text(err).find("no file system recognised"), std::string::npos);
  std::fclose(out);
  std::fclose(err);
}

}  // namespace
}  // namespace zova
