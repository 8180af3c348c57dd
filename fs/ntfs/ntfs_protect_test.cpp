/*
 * Runs the protection over made-up FILE records: good ones are protected, then restored with
 * NtfsApplyFixups and compared, and bad ones must be refused without a byte changed.
 */
#include "fs/ntfs/ntfs_protect.h"

#include <gtest/gtest.h>

#include <vector>

#include "base/endian.h"
#include "fs/common/ntfs_fixup.h"
#include "fs/common/ntfs_record.h"

namespace zova {
namespace {

// A FILE record of size bytes with its update sequence at usa, count
// entries, the number usn, and a first attribute right after the array.
std::vector<uint8_t> Record(size_t size, uint16_t usa, uint16_t count, uint16_t usn) {
  std::vector<uint8_t> r(size, 0);
  for (size_t i = 0; i < size; ++i) r[i] = uint8_t(i * 7);
  StoreLe32(r.data(), kNtfsSigFile);
  StoreLe16(r.data() + kNtfsUsaOffset, usa);
  StoreLe16(r.data() + kNtfsUsaCount, count);
  // Rounds the end of the array up to a multiple of 8: an array at 48 with 3 entries ends at 54,
  // so the first attribute is at 56.
  StoreLe16(r.data() + kNtfsFileFirstAttr, uint16_t((usa + 2 * count + 7) / 8 * 8));
  StoreLe16(r.data() + usa, usn);
  return r;
}

TEST(NtfsProtect, TheNumberAdvancesAndSkipsZeroAndFFFF) {
  const struct {
    uint16_t before, after;
  } cases[] = {{1, 2}, {0x7FFF, 0x8000}, {0xFFFD, 0xFFFE}, {0xFFFE, 1}, {0xFFFF, 1}, {0, 1}};
  // A 1024-byte record has two strides, so the number has to appear at 48 in the array and at 510
  // and 1022.
  for (const auto& c : cases) {
    EXPECT_EQ(NtfsNextSequence(c.before), c.after) << c.before;
    std::vector<uint8_t> r = Record(1024, 48, 3, c.before);
    const std::vector<uint8_t> original = r;
    ASSERT_TRUE(NtfsProtectRecord(r));
    EXPECT_EQ(LoadLe16(r.data() + 48), c.after);
    EXPECT_EQ(LoadLe16(r.data() + 510), c.after);
    EXPECT_EQ(LoadLe16(r.data() + 1022), c.after);
    ASSERT_TRUE(NtfsApplyFixups(r, kNtfsSigFile, 1024));
    EXPECT_EQ(LoadLe16(r.data() + 50), LoadLe16(original.data() + 510)) << "the array holds what the number replaced";
    // The number and two saved words, 6 bytes, are the lasting difference; with them put back the
    // rest must match.
    std::copy_n(original.begin() + 48, 6, r.begin() + 48);
    EXPECT_EQ(r, original) << "applying the sequence again gives the contents back";
  }
}

TEST(NtfsProtect, ABadArrayLeavesTheRecordAsItWas) {
  const struct {
    const char* what;
    size_t size;
    uint16_t usa, count;
  } cases[] = {
      {"more entries than strides", 1024, 48, 9},
      {"fewer entries than strides", 1024, 48, 2},
      {"the array inside the fixed header", 1024, 30, 3},
      {"an odd offset", 1024, 49, 3},
      {"not whole strides", 1000, 48, 3},
      {"the array running into the attributes", 4096, 48, 9},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> r = Record(c.size, c.usa, c.count, 5);
    // Nine entries at 48 end at 66, past an attribute moved to 56, though the count is right for
    // eight strides.
    if (std::string(c.what) == "the array running into the attributes") StoreLe16(r.data() + kNtfsFileFirstAttr, 56);
    const std::vector<uint8_t> original = r;
    EXPECT_FALSE(NtfsProtectRecord(r)) << c.what;
    EXPECT_EQ(r, original) << c.what;
  }
  std::vector<uint8_t> other = Record(1024, 48, 3, 5);
  // The header stays well-formed, so the signature alone causes the refusal.
  StoreLe32(other.data(), 0x44434241);
  EXPECT_FALSE(NtfsProtectRecord(other)) << "neither FILE nor INDX";
}

}  // namespace
}  // namespace zova
