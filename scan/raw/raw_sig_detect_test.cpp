// Signature auto-detection over made-up samples whose shared bytes are
// known, and over real files of the machine.
#include "scan/raw/raw_sig_detect.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace zova {
namespace {

// A sample of random bytes with the given ones placed at the start.
std::vector<uint8_t> Sample(uint32_t seed, const std::vector<uint8_t>& head, size_t length = 512) {
  std::mt19937 random(seed);
  std::vector<uint8_t> b(length);
  for (uint8_t& x : b) x = uint8_t(random());
  std::copy(head.begin(), head.end(), b.begin());
  return b;
}

RawSampleSet SetOf(const std::vector<std::vector<uint8_t>>& samples) {
  RawSampleSet set;
  for (const auto& s : samples) EXPECT_TRUE(set.Add(s.data(), s.size(), u"s"));
  return set;
}

TEST(RawSigDetect, SharedHeadersBecomeRows) {
  // Three samples that share nothing but "MZ" at 0 and 1.
  RawSampleSet mz = SetOf({Sample(1, {'M', 'Z'}), Sample(2, {'M', 'Z'}), Sample(3, {'M', 'Z'})});
  RawDetectResult r = RawDetectSignatures(mz, {});
  ASSERT_EQ(r.rows.size(), 1u);
  EXPECT_EQ(r.rows[0].text, "MZ");
  EXPECT_EQ(r.rows[0].offMin, 0);
  EXPECT_EQ(r.rows[0].cond, RawSigCond::kOr);
  EXPECT_EQ(r.explained, 3);
  EXPECT_TRUE(r.unexplained.empty());

  // Two samples are enough; one never is.
  RawSampleSet two = SetOf({Sample(4, {'Q', 'X', 'Z', '1'}), Sample(5, {'Q', 'X', 'Z', '1'})});
  RawDetectHooks goOn;
  goOn.goOnWithFew = [](int32_t, int32_t) { return true; };
  r = RawDetectSignatures(two, goOn);
  ASSERT_GE(r.rows.size(), 1u);  // two random samples share a few more bytes by chance
  EXPECT_EQ(r.rows[0].text, "QXZ1");
  EXPECT_EQ(r.rows[0].offMin, 0);
  RawSampleSet one = SetOf({Sample(6, {'Q', 'X'})});
  EXPECT_TRUE(RawDetectSignatures(one, {}).rows.empty());

  // Two groups with their own headers: an alternative each.
  RawSampleSet groups =
      SetOf({Sample(7, {'A', 'B', 'C', 'D'}), Sample(8, {'A', 'B', 'C', 'D'}), Sample(9, {'A', 'B', 'C', 'D'}),
             Sample(10, {'W', 'X', 'Y', 'Z'}), Sample(11, {'W', 'X', 'Y', 'Z'}), Sample(12, {'W', 'X', 'Y', 'Z'})});
  r = RawDetectSignatures(groups, {});
  ASSERT_EQ(r.rows.size(), 2u);
  EXPECT_EQ(r.rows[0].cond, RawSigCond::kOr);
  EXPECT_EQ(r.rows[1].cond, RawSigCond::kOr);
  EXPECT_TRUE((r.rows[0].text == "ABCD" && r.rows[1].text == "WXYZ") ||
              (r.rows[0].text == "WXYZ" && r.rows[1].text == "ABCD"));

  // A byte that differs inside the header becomes a wildcard.
  RawSampleSet gap = SetOf({Sample(13, {'H', 'D', 'R', 1, 'V', '2'}), Sample(14, {'H', 'D', 'R', 2, 'V', '2'}),
                            Sample(15, {'H', 'D', 'R', 3, 'V', '2'})});
  r = RawDetectSignatures(gap, {});
  ASSERT_FALSE(r.rows.empty());
  EXPECT_EQ(r.rows[0].text, "HDR?V2");
}

TEST(RawSigDetect, ShortAndRepeatedSamplesAreNotTaken) {
  RawSampleSet set;
  const std::vector<uint8_t> small(63, 'x');
  EXPECT_FALSE(set.Add(small.data(), small.size(), u"small"));
  const std::vector<uint8_t> a = Sample(1, {'M', 'Z'});
  EXPECT_TRUE(set.Add(a.data(), a.size(), u"a"));
  EXPECT_FALSE(set.Add(a.data(), a.size(), u"copy"));
  EXPECT_EQ(set.samples().size(), 1u);
  // Only the first 4096 bytes are kept.
  const std::vector<uint8_t> big = Sample(2, {'M', 'Z'}, 10000);
  EXPECT_TRUE(set.Add(big.data(), big.size(), u"big"));
  EXPECT_EQ(set.samples().back().bytes.size(), size_t(kRawSampleBytes));
}

TEST(RawSigDetect, RealPngFilesGiveThePngSignature) {
  RawSampleSet set;
  std::error_code ec;
  for (std::filesystem::recursive_directory_iterator
           it("/usr/share", std::filesystem::directory_options::skip_permission_denied, ec),
       end;
       it != end && set.samples().size() < 40; it.increment(ec)) {
    if (ec || !it->is_regular_file(ec) || it->path().extension() != ".png") continue;
    std::ifstream in(it->path(), std::ios::binary);
    std::vector<uint8_t> head(kRawSampleBytes);
    in.read(reinterpret_cast<char*>(head.data()), std::streamsize(head.size()));
    head.resize(size_t(in.gcount()));
    if (head.size() >= 8 && head[0] == 0x89 && head[1] == 'P') set.Add(head.data(), head.size(), u"png");
  }
  if (set.samples().size() < 15) GTEST_SKIP() << "too few PNG files on the machine";
  const RawDetectResult r = RawDetectSignatures(set, {});
  ASSERT_FALSE(r.rows.empty());
  EXPECT_EQ(r.rows[0].offMin, 0);
  // The PNG magic and the IHDR chunk that follows it.
  EXPECT_EQ(r.rows[0].text.rfind("\\x89PNG\\x0D\\x0A\\x1A\\x0A", 0), 0u) << r.rows[0].text;
}

}  // namespace
}  // namespace zova
