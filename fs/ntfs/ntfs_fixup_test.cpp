/*
 * Checks the update sequence code on records taken from NTFS images, first as stored and then
 * damaged in known ways. Three functions are set against each other: NtfsCheckFixups judges the
 * stored form, NtfsApplyFixups restores the stride ends, and NtfsNormalizeRecordHeader also
 * repairs header fields and reports what it found as bits. Each damage case works on its own copy,
 * so the cases do not affect one another.
 */
#include "fs/common/ntfs_fixup.h"

#include <gtest/gtest.h>

#include "fs/common/ntfs_record.h"
#include "fs/ntfs/ntfs_test_image.h"

namespace zova {
namespace {

using test::NtfsTestVolume;

// A missing fixture is recorded as a failure without ending the test, so the static empty volume
// keeps the returned reference valid. Callers see it by its recordSize of 0.
const NtfsTestVolume& Volume(const test::NtfsFixture& fixture) {
  const NtfsTestVolume* v = test::NtfsTestVolumeOf(fixture);
  if (!v) ADD_FAILURE() << "fixture missing: " << fixture.file;
  static const NtfsTestVolume empty;
  return v ? *v : empty;
}

TEST(NtfsFixups, EveryRecordOfTheImagesIsSoundAndBothRepairsAgree) {
  for (const test::NtfsFixture& fixture : test::kAllNtfsFixtures) {
    const NtfsTestVolume* v = test::NtfsTestVolumeOf(fixture);
    ASSERT_NE(v, nullptr) << fixture.file;
    int files = 0;
    for (int64_t n = 0; n < v->recordCount; ++n) {
      const std::vector<uint8_t> raw = v->RawRecord(n);
      if (NtfsRecordSignature(raw) != kNtfsSigFile) continue;
      ++files;
      // Goes in as the bytes at hand and comes back as the size the update sequence covers.
      uint32_t covered = uint32_t(raw.size());
      EXPECT_TRUE(NtfsCheckFixups(raw, kNtfsSigFile, covered)) << fixture.file << " record " << n;
      EXPECT_EQ(covered, v->recordSize);
      EXPECT_EQ(NtfsRecordUsaSize(raw, 0), v->recordSize);
      std::vector<uint8_t> applied = raw, normalized = raw;
      ASSERT_TRUE(NtfsApplyFixups(applied, kNtfsSigFile, v->recordSize)) << fixture.file << " record " << n;
      // No bits means that a sound record needs no repair, so both functions must end with the
      // same bytes.
      EXPECT_EQ(NtfsNormalizeRecordHeader(normalized, kNtfsSigFile, 0), 0u) << fixture.file << " record " << n;
      EXPECT_EQ(applied, normalized);
      const std::vector<uint8_t> once = applied;
      EXPECT_TRUE(NtfsApplyFixups(applied, kNtfsSigFile, v->recordSize));
      EXPECT_EQ(applied, once) << "applying twice changed record " << n;
    }
    // Guards against a pass in which no record carried the FILE signature and nothing was checked.
    EXPECT_GE(files, 16) << fixture.file;
  }
}

// A record of ntfs.img as stored, to be damaged by the cases below.
std::vector<uint8_t> StoredRecord(int64_t n) {
  const NtfsTestVolume& v = Volume(test::kNtfsImage);
  return v.recordSize ? v.RawRecord(n) : std::vector<uint8_t>(1024, 0);
}

TEST(NtfsFixups, HeaderRepairs) {
  struct Case {
    const char* what;
    void (*damage)(std::vector<uint8_t>&);
    // 0 leaves the size to be found from the record's own header.
    uint32_t recordSize;
    // Compared for equality, so a repair that reports one bit too many fails as well.
    uint32_t bits;
    uint16_t usaOffset, usaCount, firstAttr;
    uint32_t allocated;
  };
  // A 1024-byte record has two strides of 512, so its array holds 1 + 2 = 3 words. From offset 48
  // it ends at 54, and rounding up to a multiple of 8 puts the first attribute at 56. A caller's
  // size of 512 leaves one stride and 2 words. A first attribute at 58 is misaligned; 80 is
  // aligned but too far, and both go back to 56.
  const Case cases[] = {
      {"sound", [](std::vector<uint8_t>&) {}, 0, 0, 48, 3, 56, 1024},
      {"offset 0, first attribute 0x38", [](std::vector<uint8_t>& r) { StoreLe16(r.data() + kNtfsUsaOffset, 0); }, 0,
       kNtfsHeaderUsaOffsetFixed, 48, 3, 56, 1024},
      {"offset 0, first attribute 0x30",
       [](std::vector<uint8_t>& r) {
         StoreLe16(r.data() + kNtfsUsaOffset, 0);
         // With the first attribute at 48, the 6-byte array is placed to end there, at 48 - 6 =
         // 42. This record's array is really at 48, so the stride ends no longer match the number
         // read.
         StoreLe16(r.data() + kNtfsFileFirstAttr, 0x30);
       },
       0, kNtfsHeaderUsaOffsetFixed | kNtfsHeaderStrideMismatch, 42, 3, 0x30, 1024},
      {"bytes allocated 0, array count 3",
       [](std::vector<uint8_t>& r) { StoreLe32(r.data() + kNtfsFileBytesAllocated, 0); }, 0, kNtfsHeaderSizeFixed, 48,
       3, 56, 1024},
      {"bytes allocated 0, array count 0: the FILE default",
       [](std::vector<uint8_t>& r) {
         StoreLe32(r.data() + kNtfsFileBytesAllocated, 0);
         // With neither an allocation nor a count to go by, 1024 is taken and the count becomes 3
         // again.
         StoreLe16(r.data() + kNtfsUsaCount, 0);
       },
       0, kNtfsHeaderSizeFixed | kNtfsHeaderUsaCountFixed, 48, 3, 56, 1024},
      {"caller's size differs", [](std::vector<uint8_t>&) {}, 512, kNtfsHeaderSizeFixed | kNtfsHeaderUsaCountFixed, 48,
       2, 56, 512},
      {"array count wrong", [](std::vector<uint8_t>& r) { StoreLe16(r.data() + kNtfsUsaCount, 9); }, 0,
       kNtfsHeaderUsaCountFixed, 48, 3, 56, 1024},
      {"torn second stride", [](std::vector<uint8_t>& r) { r[1022] ^= 0x55; }, 0, kNtfsHeaderStrideMismatch, 48, 3, 56,
       1024},
      {"first attribute misaligned", [](std::vector<uint8_t>& r) { StoreLe16(r.data() + kNtfsFileFirstAttr, 58); }, 0,
       kNtfsHeaderFirstAttrFixed, 48, 3, 56, 1024},
      {"first attribute too far", [](std::vector<uint8_t>& r) { StoreLe16(r.data() + kNtfsFileFirstAttr, 80); }, 0,
       kNtfsHeaderFirstAttrFixed, 48, 3, 56, 1024},
      {"signature", [](std::vector<uint8_t>& r) { r[0] = 'B'; }, 0, kNtfsHeaderBadSignature, 48, 3, 56, 1024},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> r = StoredRecord(0);
    c.damage(r);
    EXPECT_EQ(NtfsNormalizeRecordHeader(r, kNtfsSigFile, c.recordSize), c.bits) << c.what;
    EXPECT_EQ(LoadLe16(r.data() + kNtfsUsaOffset), c.usaOffset) << c.what;
    EXPECT_EQ(LoadLe16(r.data() + kNtfsUsaCount), c.usaCount) << c.what;
    EXPECT_EQ(LoadLe16(r.data() + kNtfsFileFirstAttr), c.firstAttr) << c.what;
    EXPECT_EQ(LoadLe32(r.data() + kNtfsFileBytesAllocated), c.allocated) << c.what;
  }
}

TEST(NtfsFixups, TornStrideIsLeftAsFound) {
  std::vector<uint8_t> r = StoredRecord(0);
  r[1022] = 0x12;
  r[1023] = 0x34;
  EXPECT_EQ(NtfsNormalizeRecordHeader(r, kNtfsSigFile, 1024), kNtfsHeaderStrideMismatch);
  // Bytes 0x12, 0x34 read as little-endian 0x3412, so the torn end was not overwritten from the
  // array.
  EXPECT_EQ(LoadLe16(r.data() + 1022), 0x3412);
  // Offset 48 holds the update sequence number, which a stored stride carries in its last word. A
  // different word at 510 shows that the first stride has its own bytes back.
  EXPECT_NE(LoadLe16(r.data() + 510), LoadLe16(r.data() + 48)) << "the sound stride is restored";
}

TEST(NtfsFixups, BufferShorterThanTheRecordIsNeverOverrun) {
  // The sizes stop before the array at 48, one byte short of the first stride, inside the second,
  // and one byte short of the whole record.
  for (size_t size : {size_t(0), size_t(40), size_t(48), size_t(511), size_t(600), size_t(1023)}) {
    const std::vector<uint8_t> stored = StoredRecord(0);
    // A vector of just this size puts any access past the end outside its elements, which a
    // shorter view of the full record would not.
    std::vector<uint8_t> r(stored.begin(), stored.begin() + ptrdiff_t(size));
    const uint32_t bits = NtfsNormalizeRecordHeader(r, kNtfsSigFile, 0);
    EXPECT_TRUE(bits & kNtfsHeaderShortBuffer) << size;
    EXPECT_FALSE(NtfsApplyFixups(r, kNtfsSigFile, 1024)) << size;
    // Claims the full 1024 bytes although r holds fewer, so the check must go by the buffer as
    // well.
    uint32_t available = 1024;
    EXPECT_FALSE(NtfsCheckFixups(r, kNtfsSigFile, available)) << size;
  }
}

TEST(NtfsFixups, ApplyRefusesInconsistentSequences) {
  struct Case {
    const char* what;
    void (*damage)(std::vector<uint8_t>&);
    uint32_t size;
    bool ok;
  };
  // A count of 3 stands for 1024 bytes, so sizes 512 and 0 contradict it. An array at 1020 would
  // end at 1020 + 6 = 1026, past the record.
  const Case cases[] = {
      {"sound", [](std::vector<uint8_t>&) {}, 1024, true},
      {"other signature", [](std::vector<uint8_t>& r) { r[0] = 'X'; }, 1024, false},
      {"size not the array's", [](std::vector<uint8_t>&) {}, 512, false},
      {"size 0", [](std::vector<uint8_t>&) {}, 0, false},
      {"count 0", [](std::vector<uint8_t>& r) { StoreLe16(r.data() + kNtfsUsaCount, 0); }, 1024, false},
      {"array past the record", [](std::vector<uint8_t>& r) { StoreLe16(r.data() + kNtfsUsaOffset, 1020); }, 1024,
       false},
      {"torn stride in use",
       [](std::vector<uint8_t>& r) {
         r[510] ^= 1;
         // Raising the used size to 600 brings the stride end at 510 into the used part, so the
         // tear is refused. The next case has the same tear without this store and is accepted.
         StoreLe32(r.data() + kNtfsFileBytesInUse, 600);
       },
       1024, false},
      {"torn stride past bytes in use, strides after it not fixed", [](std::vector<uint8_t>& r) { r[510] ^= 1; }, 1024,
       true},
      {"torn stride past bytes in use", [](std::vector<uint8_t>& r) { r[1022] ^= 1; }, 1024, true},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> r = StoredRecord(0);
    c.damage(r);
    EXPECT_EQ(NtfsApplyFixups(r, kNtfsSigFile, c.size), c.ok) << c.what;
  }
}

TEST(NtfsFixups, RestoredStridesStayAndFailTheCheck) {
  std::vector<uint8_t> r = StoredRecord(0);
  ASSERT_TRUE(NtfsApplyFixups(r, kNtfsSigFile, 1024));
  const std::vector<uint8_t> restored = r;
  EXPECT_TRUE(NtfsApplyFixups(r, kNtfsSigFile, 1024));
  EXPECT_EQ(r, restored);
  uint32_t available = 1024;
  // The stride ends now hold data and not the sequence number. Applying again is harmless, but a
  // check has to come before the first apply.
  EXPECT_FALSE(NtfsCheckFixups(r, kNtfsSigFile, available));
}

TEST(NtfsFixups, TornIndexBlockIsToleratedOnlyPastItsEntries) {
  const NtfsTestVolume& v = Volume(test::kNtfsImage);
  ASSERT_GT(v.recordSize, 0u);
  // Record 5 is the root directory, and its index blocks lie in the $I30 allocation.
  const std::optional<std::vector<uint8_t>> alloc = v.NonResidentData(5, kNtfsAttrIndexAllocation, kNtfsNameI30);
  ASSERT_TRUE(alloc);
  const std::vector<uint8_t> block(alloc->begin(), alloc->begin() + v.indexBlockSize);
  EXPECT_EQ(NtfsRecordUsaSize(block, kNtfsSigIndx), v.indexBlockSize);
  // The stored length counts from the index header, so the header's offset is added to get a
  // position in the block.
  const uint32_t used = (LoadLe32(block.data() + kNtfsIndxIndexLength) & 0xFFFF) + kNtfsIndxHeader;
  // The last stride's check word sits at indexBlockSize - 2; only while the entries end before it
  // is a tear there harmless.
  ASSERT_LT(used, v.indexBlockSize - 2) << "the root block must leave its last stride unused";
  std::vector<uint8_t> tornPast = block;
  tornPast[v.indexBlockSize - 2] ^= 0xFF;
  EXPECT_TRUE(NtfsApplyFixups(tornPast, kNtfsSigIndx, v.indexBlockSize));
  std::vector<uint8_t> tornInside = block;
  tornInside[510] ^= 0xFF;
  EXPECT_FALSE(NtfsApplyFixups(tornInside, kNtfsSigIndx, v.indexBlockSize));
  std::vector<uint8_t> sound = block;
  // Signature 0 accepts the block without asking for a particular kind.
  EXPECT_TRUE(NtfsApplyFixups(sound, 0, v.indexBlockSize));
}

TEST(NtfsFixups, UsaSizeRules) {
  std::vector<uint8_t> r(1024, 0);
  StoreLe32(r.data(), kNtfsSigIndx);
  // An INDX allocation counts from byte 24, so 4096 - 24 stands for a 4096-byte block.
  StoreLe32(r.data() + kNtfsIndxAllocated, 4096 - 24);
  EXPECT_EQ(NtfsRecordUsaSize(r, 0), 4096u);
  // 3000 + 24 = 3024 is no record size, so the count decides: (5 - 1) * 512 = 2048.
  StoreLe32(r.data() + kNtfsIndxAllocated, 3000);
  StoreLe16(r.data() + kNtfsUsaCount, 5);
  EXPECT_EQ(NtfsRecordUsaSize(r, 0), 2048u) << "the array count when the allocation is no record size";
  StoreLe32(r.data(), kNtfsSigFile);
  // A FILE allocation is the whole size, with nothing added, and it wins over the count of 5 still
  // in the header.
  StoreLe32(r.data() + kNtfsFileBytesAllocated, 4096);
  EXPECT_EQ(NtfsRecordUsaSize(r, 0), 4096u);
  StoreLe32(r.data() + kNtfsFileBytesAllocated, 1536);
  EXPECT_EQ(NtfsRecordUsaSize(r, 0), 2048u);
  // The count now gives 3 * 512 = 1536, which is refused just like the allocation, so no size is
  // left.
  StoreLe16(r.data() + kNtfsUsaCount, 4);
  EXPECT_EQ(NtfsRecordUsaSize(r, 0), 0u);
  // 20 bytes end before the allocation field, so the size is 0.
  EXPECT_EQ(NtfsRecordUsaSize(std::span<const uint8_t>(r).first(20), 0), 0u);
}

}  // namespace
}  // namespace zova
