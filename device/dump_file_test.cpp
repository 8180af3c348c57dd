/*
 * Tests the dump format alone, then the whole round of saving and loading dumps on a disk image
 * opened as a BIOS disk. The fixture unpacks a fresh image for each test and keeps a copy of its
 * bytes, against which later contents are compared. Changes and loaded records are held in the
 * device until ApplyChanges writes them, so a test can look at the device view and at the image
 * file separately. Questions the code would put to the user go to a hook that records them and
 * answers at once.
 */
#include "device/dump_file.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <functional>
#include <string>
#include <vector>

#include "base/crc.h"
#include "base/endian.h"
#include "device/apply_changes.h"
#include "device/change_levels.h"
#include "device/change_questions.h"
#include "device/device_settings.h"
#include "device/dump_load.h"
#include "device/dump_write.h"
#include "device/test_image_machine.h"
#include "device/test_open_device.h"
#include "device/transfer.h"
#include "device/write_paths.h"

namespace zova {
namespace {

using test::DevicePtr;
using test::ImageMachine;
using test::kWriteAllowed;
using test::OpenBiosDisk;
using test::TempFolder;

constexpr uint32_t kSs = 512;
constexpr int32_t kLoadSet = 300;

// Stands in for the user. The state is static because the hook is a static function without an
// object, so SetUp has to clear it for each test.
struct Asked {
  static inline std::vector<std::string> texts;  // message id or text, then the reason
  static inline int32_t answer = kAnswerNo;
  static int32_t Answer(DevQuestion& q) {
    // A message number takes precedence over a text; the reasons follow behind " / ", so a test
    // can compare just the start.
    std::string t = q.message ? std::to_string(q.message)
                              : std::string(reinterpret_cast<const char*>(q.messageText));
    if (q.reason) t += " / " + std::to_string(q.reason);
    if (q.reasonText) t += std::string(" / ") + reinterpret_cast<const char*>(q.reasonText);
    texts.push_back(t);
    // A notice that can only be closed returns cancel; real questions get the preset answer, which
    // SetUp makes no.
    return q.closeOnly ? kAnswerCancel : answer;
  }
};

// Copies 15 characters and a closing zero, so the caller's array needs at least 16 elements. Drive
// T: is the temporary folder, where the tests find the file again.
bool PathTo(const DumpPathRequest&, char16_t* path) {
  const std::u16string p = u"T:\\ROLLBACK.DAT";
  std::copy(p.begin(), p.end(), path);
  path[p.size()] = 0;
  return true;
}

class DumpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Asked::texts.clear();
    Asked::answer = kAnswerNo;
    SetDevAskHook(Asked::Answer);
    image = folder.Unpack("local/fat16.img.xz", "disk.img");
    ASSERT_FALSE(image.empty());
    // Taken before the machine opens the image, as the reference for Original and for the
    // comparisons of the whole file.
    bytes = test::ReadBytes(image);
    machine = std::make_unique<ImageMachine>(std::vector<std::string>{image.string() + ",rw"},
                                             folder.path().string());
    ASSERT_TRUE(machine->ok());
    dev = OpenBiosDisk(0x80, kWriteAllowed);
    ASSERT_TRUE(dev);
  }
  void TearDown() override {
    // The device is closed while the hooks are still set and the machine still exists.
    dev.reset();
    SetDevAskHook(nullptr);
    SetDumpPathHook(nullptr);
    // The settings are global and would otherwise carry over into the next test.
    DevSettings() = DeviceSettings{};
  }
  // The write stays held in the device; the image file does not change until the changes are
  // applied.
  void Change(int64_t at, const std::string& text) {
    ASSERT_EQ(DevWriteVirtual(*dev, reinterpret_cast<const uint8_t*>(text.data()), uint32_t(text.size()), 0, 0, at),
              kDevOk);
  }
  // Reads through the device, so held changes show up in the result, unlike in Original, which
  // comes from the saved bytes.
  std::string Sector(int64_t sector, DevIoFlags flags = {}) {
    std::string out(kSs, '\0');
    EXPECT_EQ(DevReadWriteSectors(*dev, reinterpret_cast<uint8_t*>(out.data()), kSs, sector, nullptr, nullptr, flags,
                                  0),
              kDevOk);
    return out;
  }
  std::string Original(int64_t sector) const {
    return std::string(bytes.begin() + sector * kSs, bytes.begin() + (sector + 1) * kSs);
  }
  // A dump of two runs (sector 7, sectors 20 and 21) holding a pattern.
  std::vector<uint8_t> ValidDump() const {
    // The fill byte is 0x40 plus the first sector of the run: 0x47 for sector 7, and 0x54 for both
    // 20 and 21.
    DumpFileHeader h;
    h.flags = kDumpFlagChanges;
    h.totalSectors = uint64_t(dev->geometry.totalSectors);
    h.bytesPerSector = kSs;
    std::vector<uint8_t> records;
    uint32_t crc = 0;
    for (const auto& [sector, count] : {std::pair<int64_t, uint32_t>{7, 1}, {20, 2}}) {
      DumpRecordHeader r{kDumpRecordUnconfirmed | kDumpRecordChanges, count * kSs, sector * kSs};
      const auto head = DumpRecordBytes(r);
      std::vector<uint8_t> data(count * kSs, uint8_t(0x40 + sector));
      // The checksum runs on from record to record, header before data, in the order in which the
      // bytes stand in the file.
      crc = Crc32Update(Crc32Update(crc, head.data(), head.size()), data.data(), data.size());
      records.insert(records.end(), head.begin(), head.end());
      records.insert(records.end(), data.begin(), data.end());
      ++h.recordCount;
    }
    h.crc = crc;
    // The header is turned into bytes last, because the count and the CRC are known only after the
    // loop.
    const auto head = DumpHeaderBytes(h);
    std::vector<uint8_t> file(head.begin(), head.end());
    file.insert(file.end(), records.begin(), records.end());
    return file;
  }
  bool Load(const std::vector<uint8_t>& file) {
    folder.WriteBytes("load.dat", file);
    return LoadSavedDump(*dev, u"T:\\LOAD.DAT", kLoadSet);
  }

  // Members are destroyed in reverse order, so the device goes before the machine and the folder
  // with the image goes last.
  TempFolder folder;
  std::filesystem::path image;
  std::vector<uint8_t> bytes;
  std::unique_ptr<ImageMachine> machine;
  DevicePtr dev;
};

TEST(DumpFormatTest, HeadersAndRecordsRoundTripAndTheEarlierFormIsRead) {
  DumpFileHeader h;
  h.totalSectors = 0x123456789A;
  h.identity = 0xCAFEF00D;
  h.flags = kDumpFlagIdentity;
  // A sector size other than 0 also keeps this version 1 header from being taken for the 52-byte
  // form.
  h.bytesPerSector = 4096;
  h.recordCount = 3;
  h.crc = 0x01020304;
  const auto b = DumpHeaderBytes(h);
  EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "DBKP");
  EXPECT_EQ(DumpHeaderSize(b), kDumpHeaderBytes);
  const DumpFileHeader back = DumpHeaderParse(b);
  EXPECT_EQ(back.totalSectors, h.totalSectors);
  EXPECT_EQ(back.identity, h.identity);
  EXPECT_EQ(back.bytesPerSector, 4096u);
  EXPECT_EQ(back.recordCount, 3u);
  EXPECT_EQ(back.crc, h.crc);
  // The 52-byte form (of rollback data): version 1 with zeros where the
  // 40-byte form has the sector size and count; its fields from 20 on sit
  // 12 bytes later.
  std::vector<uint8_t> longForm(kDumpLongHeaderBytes, 0);
  StoreLe32(longForm.data(), kDumpMagic);
  StoreLe32(longForm.data() + 4, 1);
  // The offsets are 28 + 12 for the sector size and 32 + 12 for the count.
  StoreLe32(longForm.data() + 40, 512);
  StoreLe32(longForm.data() + 44, 9);
  EXPECT_EQ(DumpHeaderSize(std::span<const uint8_t, kDumpHeaderBytes>(longForm.data(), kDumpHeaderBytes)),
            kDumpLongHeaderBytes);
  const DumpFileHeader old = DumpHeaderParse(longForm);
  EXPECT_EQ(old.flags, 0u);
  EXPECT_EQ(old.bytesPerSector, 512u);
  EXPECT_EQ(old.recordCount, 9u);

  struct Case {
    uint32_t length;
    int64_t position;
    DumpRecordCheck want;
  } cases[] = {
      {1024, 512, DumpRecordCheck::kOk},
      {0, 512, DumpRecordCheck::kEmpty},
      {700, 512, DumpRecordCheck::kNotWholeSectors},
      {512, 100, DumpRecordCheck::kNotWholeSectors},
      {512, 99 * 512, DumpRecordCheck::kOk},            // the last sector
      {1024, 99 * 512, DumpRecordCheck::kOutsideDevice},  // one past the end
      {0xFFFFFE00, 0, DumpRecordCheck::kOutsideDevice},
      {512, -512, DumpRecordCheck::kOutsideDevice},
      {512, INT64_MAX - 511, DumpRecordCheck::kOutsideDevice},
  };
  // The device has 100 sectors of 512 bytes. 0xFFFFFE00 is 8,388,607 whole sectors, and INT64_MAX
  // - 511 is a multiple of 512, so both get past the alignment test and must fail on the range.
  for (const Case& c : cases) {
    const DumpRecordHeader r{kDumpRecordReadError, c.length, c.position};
    const DumpRecordHeader parsed = DumpRecordParse(DumpRecordBytes(r));
    EXPECT_EQ(parsed.flags, r.flags);
    EXPECT_EQ(parsed.position, c.position);
    EXPECT_EQ(DumpRecordValidate(parsed, 512, 100), c.want) << c.length << "@" << c.position;
  }
}

// Apply Changes with rollback saves what the device holds under the changes
// first; loading that file and writing it puts the device back.
TEST_F(DumpTest, ARollbackFileSavedBeforeAWriteUndoesTheWrite) {
  // The first change covers part of sector 3 and the second fills sectors 40 to 42, which makes
  // two separate runs of 1 and 3 sectors.
  Change(3 * kSs + 10, "changed boot area");
  Change(40 * kSs, std::string(3 * kSs, 'x'));
  bool failed = false;
  // No path hook is set yet, so the rollback file has nowhere to go. The call returns false but
  // leaves the failure flag clear.
  EXPECT_FALSE(ApplyChanges(*dev, true, &failed, 0)) << "no place for the rollback file: nothing is written";
  EXPECT_FALSE(failed);
  EXPECT_TRUE(test::ReadBytes(image) == bytes);

  SetDumpPathHook(PathTo);
  ASSERT_TRUE(ApplyChanges(*dev, true, &failed, 0));
  EXPECT_NE(test::ReadBytes(image), bytes);
  const std::vector<uint8_t> file = test::ReadBytes(folder / "ROLLBACK.DAT");
  ASSERT_GE(file.size(), kDumpHeaderBytes);
  const DumpFileHeader h = DumpHeaderParse(std::span<const uint8_t>(file.data(), kDumpHeaderBytes));
  EXPECT_EQ(h.magic, kDumpMagic);
  EXPECT_EQ(h.flags & kDumpFlagChanges, 0u) << "rollback data";
  EXPECT_EQ(h.bytesPerSector, kSs);
  EXPECT_EQ(h.totalSectors, uint64_t(dev->geometry.totalSectors));
  EXPECT_EQ(h.recordCount, 2u);
  EXPECT_EQ(h.crc, Crc32(file.data() + kDumpHeaderBytes, file.size() - kDumpHeaderBytes));
  // 40 + 2 * 32 + 4 * 512 = 2,152 bytes: rollback data is saved in whole sectors, although the
  // first change was only 17 bytes long.
  EXPECT_EQ(file.size(), kDumpHeaderBytes + 2 * kDumpRecordHeaderBytes + 4 * kSs);
  EXPECT_EQ(std::u16string(DumpLastPath()), u"T:\\ROLLBACK.DAT");

  ASSERT_TRUE(LoadSavedDump(*dev, u"T:\\ROLLBACK.DAT", kLoadSet));
  EXPECT_TRUE(Asked::texts.empty()) << Asked::texts.front();
  // The load alone already shows the old contents through the device; the image gets them back
  // with the ApplyChanges below.
  EXPECT_EQ(Sector(3), Original(3));
  ASSERT_TRUE(ApplyChanges(*dev, false, &failed, kLoadSet));
  EXPECT_TRUE(test::ReadBytes(image) == bytes);
}

// Every way a file can be wrong for the device: refused, or asked about, and
// nothing of it stored unless it loads.
TEST_F(DumpTest, AFileThatDoesNotFitTheDeviceIsRefusedOrAskedAbout) {
  const auto at = [](std::vector<uint8_t>& f, size_t offset, uint32_t v) { StoreLe32(f.data() + offset, v); };
  // The first record header starts at 40, the second at 40 + 32 + 512 = 584.
  constexpr size_t kFirst = kDumpHeaderBytes;                               // first record header
  constexpr size_t kSecond = kFirst + kDumpRecordHeaderBytes + kSs;        // second record header
  struct Case {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> spoil;
    std::string asked;  // the first question or notice, "" none
    bool loaded;
  } cases[] = {
      {"sound", [](std::vector<uint8_t>&) {}, "", true},
      {"one data byte changed", [](std::vector<uint8_t>& f) { f[kSecond + kDumpRecordHeaderBytes + 5] ^= 1; },
       "File dump error.\rDo you wish to continue anyway?", false},
      {"length not whole sectors", [&](std::vector<uint8_t>& f) { at(f, kFirst + 4, 700); },
       "A record of the dump does not fit the device.", false},
      {"record past the device",
       [&](std::vector<uint8_t>& f) { StoreLe64(f.data() + kSecond + 8, uint64_t(1) << 40); },
       "A record of the dump does not fit the device.", false},
      {"a 4 GiB record", [&](std::vector<uint8_t>& f) { at(f, kSecond + 4, 0xFFFFFE00); },
       "A record of the dump does not fit the device.", false},
      {"never closed", [&](std::vector<uint8_t>& f) { at(f, 32, 0), at(f, 36, 0); }, "1653", false},
      {"other sector size", [&](std::vector<uint8_t>& f) { at(f, 28, 4096); }, "1653", false},
      {"cut in the last record", [](std::vector<uint8_t>& f) { f.resize(f.size() - 100); }, "1653", false},
      {"other capacity", [&](std::vector<uint8_t>& f) { at(f, 8, 12345); }, "3241", false},
      {"other device", [&](std::vector<uint8_t>& f) { at(f, 16, 1), at(f, 20, kDumpFlagChanges | kDumpFlagIdentity); },
       "3240", false},
      {"a garbage magic", [&](std::vector<uint8_t>& f) { at(f, 0, 0x12345678); }, "1653", false},
  };
  // Edits to the file header leave the CRC valid, as it covers only the records. Edits to a
  // record's length or position break it too, yet the misfit is expected as the first message, so
  // the fit has to be judged before the checksum.
  for (const Case& c : cases) {
    Asked::texts.clear();
    std::vector<uint8_t> file = ValidDump();
    c.spoil(file);
    EXPECT_EQ(Load(file), c.loaded) << c.name;
    EXPECT_EQ(Asked::texts.empty() ? "" : Asked::texts.front().substr(0, c.asked.size()), c.asked) << c.name;
    // Both sides are truth values: sector 7 must equal the original exactly when the file was
    // refused.
    EXPECT_EQ(Sector(7) == Original(7), !c.loaded) << c.name;
    EXPECT_EQ(Sector(21) == std::string(kSs, char(0x40 + 20)), c.loaded) << c.name;
    // Drops what a successful load left behind, so that each case starts from the unchanged
    // device.
    DevHeldChangesCancel(*dev, kLoadSet);
    DevDiscardAllChanges(*dev);
  }
  EXPECT_TRUE(test::ReadBytes(image) == bytes) << "loading never writes the device";
}

// A record that holds what a failed read returned is never laid on the
// device as data: it is skipped, and the user told.
TEST_F(DumpTest, RecordsOfFailedReadsAreSkippedAndReported) {
  std::vector<uint8_t> file = ValidDump();
  // Replaces the flags of the first record, the one for sector 7, and leaves its data in place.
  StoreLe32(file.data() + kDumpHeaderBytes, kDumpRecordReadError);
  // The CRC covers the record headers too.
  StoreLe32(file.data() + 36, Crc32(file.data() + kDumpHeaderBytes, file.size() - kDumpHeaderBytes));
  ASSERT_TRUE(Load(file));
  EXPECT_EQ(Sector(7), Original(7));
  // The second record still loads: one unreadable record does not stop the others.
  EXPECT_EQ(Sector(20), std::string(kSs, char(0x40 + 20)));
  // Exactly one notice appears, and the load succeeds even though the preset answer is no.
  ASSERT_EQ(Asked::texts.size(), 1u);
  EXPECT_NE(Asked::texts[0].find("could not be read"), std::string::npos);
  // The load is one undo level of its own set.
  DevHeldChangesCancel(*dev, kLoadSet);
}

// The load reports its progress between records; an abort in the store pass
// takes back what was already laid on the device.
TEST_F(DumpTest, AStoppedLoadKeepsNothing) {
  // The first load runs to its end to show that the progress never falls and finishes at 100. Its
  // result is then discarded, so the stopped load starts from a clean device.
  folder.WriteBytes("load.dat", ValidDump());
  std::vector<int32_t> seen;
  ASSERT_TRUE(LoadSavedDump(*dev, u"T:\\LOAD.DAT", kLoadSet, [&](int32_t percent) {
    seen.push_back(percent);
    return true;
  }));
  ASSERT_FALSE(seen.empty());
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
  EXPECT_EQ(seen.back(), 100);
  DevHeldChangesCancel(*dev, kLoadSet);
  DevDiscardAllChanges(*dev);

  // Counts only the reports above 50 percent, since the comparison in front of it short-circuits.
  // The first such report lets the load go on and the second stops it.
  int calls = 0;
  // Stopped after the first record was stored.
  const auto stopSecond = [&](int32_t percent) { return percent <= 50 || ++calls < 2; };
  EXPECT_FALSE(LoadSavedDump(*dev, u"T:\\LOAD.DAT", kLoadSet, stopSecond));
  EXPECT_EQ(calls, 2);
  // Sector 7 must read as before although its record came first in the file.
  EXPECT_EQ(Sector(7), Original(7));
  EXPECT_EQ(Sector(20), Original(20));
}

TEST_F(DumpTest, TheOldestFormRestoresOnlyThePartitionTable) {
  DumpFileHeader h;
  // A magic and version of 0 select the oldest form; the CRC stays 0, and the load must still
  // succeed.
  h.magic = 0;
  h.version = 0;
  h.recordCount = 1;
  const auto head = DumpHeaderBytes(h);
  std::vector<uint8_t> file(head.begin(), head.end());
  std::vector<uint8_t> record(kDumpV0RecordBytes, 0x77);
  // Sector number 0 overwrites the first 8 filler bytes; the 0x77 bytes behind them serve as the
  // partition table and as the unused rest.
  StoreLe64(record.data(), 0);
  file.insert(file.end(), record.begin(), record.end());
  ASSERT_TRUE(Load(file)) << (Asked::texts.empty() ? "" : Asked::texts.front());
  const std::string s = Sector(0);
  // The boot code area reads as zeros and not as 0x77, so none of the unused record bytes reached
  // the sector.
  EXPECT_EQ(s.substr(0, 446), std::string(446, '\0'));
  EXPECT_EQ(s.substr(446, 64), std::string(64, '\x77'));
  EXPECT_EQ(s.substr(510), "\x55\xAA");
  DevHeldChangesCancel(*dev, kLoadSet);
}

}  // namespace
}  // namespace zova
