#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "base/crc.h"
#include "base/endian.h"
#include "partition/copy_state.h"
#include "partition/gpt_header.h"
#include "partition/mbr.h"
#include "partition/test_disk.h"

namespace zova {
namespace {

using test::PutMbrEntry;
using test::PutSignature;

TEST(CopyStates, CompatibleAndBetter) {
  EXPECT_TRUE(CopyStateCompatible(0, 3));
  EXPECT_TRUE(CopyStateCompatible(1, 2));
  EXPECT_TRUE(CopyStateCompatible(4, 4));
  EXPECT_FALSE(CopyStateCompatible(1, 4));
  EXPECT_FALSE(CopyStateCompatible(3, 1));
  // a ranks above b.
  const bool better[5][5] = {
      {false, false, false, false, false},  // 0
      {true, false, true, true, true},      // 1
      {true, false, false, true, true},     // 2
      {false, false, false, false, false},  // 3
      {true, false, false, false, false},   // 4
  };
  for (CopyState a = 0; a <= 4; ++a)
    for (CopyState b = 0; b <= 4; ++b) EXPECT_EQ(CopyStateBetter(a, b), better[a][b]) << a << " " << b;
}

struct Entry {
  uint8_t boot, type;
  uint32_t start, count;
};

std::vector<uint8_t> MbrSector(std::initializer_list<Entry> entries) {
  std::vector<uint8_t> s(512, 0);
  int slot = 0;
  for (const Entry& e : entries) PutMbrEntry(s.data(), slot++, e.boot, e.type, e.start, e.count);
  PutSignature(s.data());
  return s;
}

TEST(MbrCheck, StrictAndLenientModes) {
  struct Case {
    const char* what;
    std::vector<uint8_t> sector;
    bool strict, lenient;
  };
  const Case cases[] = {
      {"four active entries, no overlap",
       MbrSector({{0x80, 7, 2048, 1000}, {0x80, 7, 4096, 1000}, {0x80, 7, 8192, 1000}, {0x80, 7, 16384, 1000}}), true,
       true},
      {"and one overlap of more than 4096 sectors",
       MbrSector({{0x80, 7, 2048, 10000}, {0x80, 7, 4096, 10000}, {0x80, 7, 20000, 1000}, {0x80, 7, 30000, 1000}}),
       false, false},
      {"overlap of 2048 sectors", MbrSector({{0, 7, 2048, 4096}, {0, 7, 4096, 4096}}), false, true},
      {"no used entry", MbrSector({}), false, false},
      {"odd boot indicator", MbrSector({{0x01, 7, 2048, 4096}}), false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(MbrTableCheck(c.sector.data(), false, false), c.strict);
    EXPECT_EQ(MbrTableCheck(c.sector.data(), true, false), c.lenient);
  }
  std::vector<uint8_t> unsigned_ = MbrSector({{0, 7, 2048, 4096}});
  unsigned_[511] = 0;
  EXPECT_FALSE(MbrTableCheck(unsigned_.data(), true, false));
}

TEST(MbrCheck, ChsRequirementAndProtectiveForms) {
  std::vector<uint8_t> s = MbrSector({{0, 7, 2048, 4096}});
  EXPECT_FALSE(MbrTableCheck(s.data(), false, true));  // start CHS sector 0
  s[446 + 1] = 0;                                      // head 0
  s[446 + 2] = 1;                                      // sector 1
  EXPECT_TRUE(MbrTableCheck(s.data(), false, true));

  const auto protective = MbrSector({{0, 0xEE, 1, 0xFFFFFFFF}});
  const auto hybrid = MbrSector({{0, 0xEE, 1, 100}, {0, 0x07, 2048, 100}});
  const auto twoProtective = MbrSector({{0, 0xEE, 1, 100}, {0, 0xEE, 200, 100}});
  EXPECT_TRUE(MbrIsProtective(protective.data()));
  EXPECT_FALSE(MbrIsHybrid(protective.data()));
  EXPECT_TRUE(MbrIsHybrid(hybrid.data()));
  EXPECT_FALSE(MbrIsProtective(hybrid.data()));
  EXPECT_FALSE(MbrIsProtective(twoProtective.data()));
  EXPECT_FALSE(MbrIsHybrid(twoProtective.data()));
}

// An entry with the CHS values of a 255-head, 63-sector disk.
void PutChsEntry(uint8_t* s, int slot, uint32_t start, uint32_t count) {
  PutMbrEntry(s, slot, 0, 0x07, start, count);
  auto chs = [](uint32_t lba, uint8_t* p) {
    const uint32_t c = lba / (255 * 63), h = (lba / 63) % 255, sec = lba % 63 + 1;
    p[0] = uint8_t(h);
    p[1] = uint8_t(sec | ((c >> 2) & 0xC0));
    p[2] = uint8_t(c);
  };
  uint8_t* e = s + 446 + 16 * slot;
  chs(start, e + 1);
  chs(start + count - 1, e + 5);
}

TEST(MbrGeometry, GuessFromCylinderAlignedEntries) {
  std::vector<uint8_t> s(512, 0);
  PutSignature(s.data());
  PutChsEntry(s.data(), 0, 63, 16065 * 10 - 63);
  PutChsEntry(s.data(), 1, 16065 * 10, 16065 * 20);
  uint16_t heads = 0, sectors = 0;
  ASSERT_TRUE(MbrGuessGeometry(s.data(), heads, sectors));
  EXPECT_EQ(heads, 255);
  EXPECT_EQ(sectors, 63);
  // One entry whose CHS start does not fit clears the guess.
  s[446 + 16 + 1] = 7;
  heads = sectors = 0;
  EXPECT_FALSE(MbrGuessGeometry(s.data(), heads, sectors));
  EXPECT_EQ(heads, 0);
}

// A standard header for an LBA with its CRC.
std::vector<uint8_t> Header(int64_t own, int64_t disk, uint32_t ss = 512, uint32_t entries = 128) {
  std::vector<uint8_t> h(ss, 0);
  GptHeaderBuild(h.data(), ss, own, disk);
  StoreLe32(h.data() + gpt_offset::kEntryCount, entries);
  StoreLe32(h.data() + gpt_offset::kHeaderCrc, Crc32(h.data(), kGptHeaderBytes));
  return h;
}

void Reseal(std::vector<uint8_t>& h) {
  StoreLe32(h.data() + gpt_offset::kHeaderCrc, 0);
  StoreLe32(h.data() + gpt_offset::kHeaderCrc, Crc32(h.data(), kGptHeaderBytes));
}

TEST(GptHeader, RatingsOfStandardAndOddHeaders) {
  constexpr int64_t kDisk = 1000000;
  std::vector<uint8_t> h = Header(1, kDisk);
  EXPECT_EQ(GptHeaderCheck(h.data(), h.size(), 512, true, 1, kDisk), kCopyValid);
  std::vector<uint8_t> few = Header(1, kDisk, 512, 64);
  EXPECT_EQ(GptHeaderCheck(few.data(), few.size(), 512, true, 1, kDisk), kCopyCorrected);
  std::vector<uint8_t> backup = Header(kDisk - 1, kDisk);
  EXPECT_EQ(GptHeaderCheck(backup.data(), backup.size(), 512, true, kDisk - 1, kDisk), kCopyValid);

  std::vector<uint8_t> bad = h;
  bad[gpt_offset::kDiskGuid] ^= 1;  // the CRC no longer fits
  EXPECT_EQ(GptHeaderCheck(bad.data(), bad.size(), 512, false, 1, kDisk), kCopyInvalid);
  std::vector<uint8_t> sig = h;
  sig[0] = 'e';
  Reseal(sig);
  EXPECT_EQ(GptHeaderCheck(sig.data(), sig.size(), 512, false, 1, kDisk), kCopyInvalid);
  std::vector<uint8_t> huge = h;
  StoreLe32(huge.data() + gpt_offset::kEntrySize, 8192);
  Reseal(huge);
  EXPECT_EQ(GptHeaderCheck(huge.data(), huge.size(), 512, false, 1, kDisk), kCopyInvalid);
  std::vector<uint8_t> farArray = h;
  StoreLe64(farArray.data() + gpt_offset::kEntryArrayLba, uint64_t(kDisk - 1));
  Reseal(farArray);
  EXPECT_EQ(GptHeaderCheck(farArray.data(), farArray.size(), 512, false, 1, kDisk), kCopyInvalid);
  // A header whose size field exceeds what was read is never trusted.
  EXPECT_EQ(GptHeaderCheck(h.data(), 80, 512, false, 1, kDisk), kCopyInvalid);
}

TEST(GptHeader, MisplacedHeaderIsMovedOnlyInLenientMode) {
  constexpr int64_t kDisk = 1000000;
  std::vector<uint8_t> h = Header(1, kDisk);
  StoreLe64(h.data() + gpt_offset::kOwnLba, 2);
  StoreLe64(h.data() + gpt_offset::kEntryArrayLba, 3);
  Reseal(h);
  std::vector<uint8_t> strict = h;
  EXPECT_EQ(GptHeaderCheck(strict.data(), strict.size(), 512, true, 1, kDisk), kCopyInvalid);
  EXPECT_EQ(GptHeaderCheck(h.data(), h.size(), 512, false, 1, kDisk), kCopyCorrected);
  const GptHeaderFields f = GptHeaderRead(h.data());
  EXPECT_EQ(f.ownLba, 1);
  EXPECT_EQ(f.entryArrayLba, 2);
}

TEST(GptHeader, BuiltHeaders) {
  std::vector<uint8_t> h(512);
  GptHeaderBuild(h.data(), 512, 999999, 1000000);
  GptHeaderFields f = GptHeaderRead(h.data());
  EXPECT_EQ(f.ownLba, 999999);
  EXPECT_EQ(f.alternateLba, 1);
  EXPECT_EQ(f.entryArrayLba, 999967);
  EXPECT_EQ(f.firstUsable, 34);
  EXPECT_EQ(f.lastUsable, 999966);
  EXPECT_EQ(f.entryCount, 128u);
  EXPECT_EQ(f.entrySize, 128u);
  std::vector<uint8_t> big(4096);
  GptHeaderBuild(big.data(), 4096, 1, 1000000);
  f = GptHeaderRead(big.data());
  EXPECT_EQ(f.alternateLba, 999999);
  EXPECT_EQ(f.entryArrayLba, 2);
  EXPECT_EQ(f.firstUsable, 6);  // 1 + 1 + 4 array sectors
  EXPECT_EQ(f.entryCount, 128u);
}

}  // namespace
}  // namespace zova
