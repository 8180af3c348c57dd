/*
 * Searches disk images through SearchStringEngine and compares the offsets it returns with places
 * known beforehand. The fixtures open an image as a disk and make a file reference over the whole
 * device, so object offsets equal image offsets. Run wraps one search, turns everything but a
 * match into -1 and counts progress calls, which lets tests prove that a second window was read or
 * stop a search at its first read. The last test calls the two byte finders directly.
 */
#include "editor/string_search.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "device/transfer_size.h"
#include "editor/file_ref_editor.h"
#include "host/test_temp_folder.h"
#include "volume/test_device.h"

namespace zova {
namespace {

// This is 89088, so the script name at 89612 begins 524 bytes into the record, in its second
// sector.
constexpr int64_t kRecord71At = 16384 + 71 * 1024;  // README.TXT in ntfs.img
constexpr int64_t kMakeFixturesAt = 89612;           // LC_ALL=C grep -obUaF make-fixtures.sh

// The case flag defaults to true here although SearchPattern itself defaults to false. Utf16
// leaves the struct's default, so its patterns ignore case until a test sets the flag. The text
// must fit into the pattern's 1026 bytes; nothing checks it.
SearchPattern Text(const std::string& text, bool caseSensitive = true) {
  SearchPattern p;
  p.length = int32_t(text.size());
  std::memcpy(p.bytes, text.data(), text.size());
  p.caseSensitive = caseSensitive;
  return p;
}

SearchPattern Utf16(const std::u16string& text) {
  SearchPattern p;
  p.unicode = true;
  p.length = int32_t(text.size() * 2);
  for (size_t i = 0; i < text.size(); ++i) {
    // Units are stored low byte first, the order in which the engine loads them for folding.
    p.bytes[2 * i] = uint8_t(text[i]);
    p.bytes[2 * i + 1] = uint8_t(text[i] >> 8);
  }
  return p;
}

class ImageSearchTest : public ::testing::Test {
 protected:
  void Open(const std::filesystem::path& image) {
    disk_.reset();  // one machine at a time
    disk_ = std::make_unique<test::ImageDisk>(image);
    ASSERT_NE(disk_->device(), nullptr);
    FileRefClearInitDevice(ref, *disk_->device());
  }
  // The body runs before disk_ is destroyed, so the reference is closed while its device still
  // exists.
  ~ImageSearchTest() override {
    if (disk_) FileRefClose(ref);
  }
  // The match from position, or -1; the result in *result.
  int64_t Run(const SearchPattern& p, int64_t from, SearchResult* result = nullptr) {
    int64_t at = from;
    // The count runs on over all searches of a test. It is raised before the comparison, so
    // stopAfter = 0 refuses the very first read.
    const SearchResult r = SearchStringEngine(ref, p, [this](int64_t, int32_t) { return ++reads <= stopAfter; }, at);
    if (result) *result = r;
    return r == SearchResult::kFound ? at : -1;
  }

  test::TempFolder folder{"zova-search"};
  FileRef ref;
  int reads = 0;
  int stopAfter = 1 << 30;

 private:
  std::unique_ptr<test::ImageDisk> disk_;
};

class NtfsSearchTest : public ImageSearchTest {
 protected:
  NtfsSearchTest() { Open(folder.Unpack("local/ntfs.img.xz", "ntfs.img")); }
};

TEST_F(NtfsSearchTest, TextAndUtf16PatternsAreFoundInRecord71) {
  EXPECT_EQ(Run(Text("make-fixtures.sh"), kRecord71At), kMakeFixturesAt);
  SearchPattern entire = Text("make-fixtures.sh");
  entire.fromCursor = false;
  // A start of -1 is harmless here because a search of the whole object does not look at the
  // position; from the cursor it would give kNothing.
  EXPECT_EQ(Run(entire, -1), kMakeFixturesAt) << "the first in the image";
  EXPECT_EQ(Run(Text("MAKE-fixtures.SH", false), kRecord71At), kMakeFixturesAt) << "without regard to case";
  EXPECT_EQ(Run(Text("MAKE-fixtures.SH"), kRecord71At), -1);

  // The record's two $FILE_NAMEs: hardlink-to-readme.txt and README.TXT.
  SearchPattern exact = Utf16(u"README.TXT");
  exact.caseSensitive = true;
  const int64_t name = Run(exact, kRecord71At);
  ASSERT_GT(name, kRecord71At);
  EXPECT_LT(name, kRecord71At + 1024);
  // The hard link's name ends in readme.txt, so the folded search matches inside that name, ahead
  // of the upper-case one.
  const int64_t link = Run(Utf16(u"README.TXT"), kRecord71At);
  EXPECT_GT(link, kRecord71At);
  EXPECT_LT(link, name) << "without regard to case the hard link's name comes first";
  exact.forward = false;
  EXPECT_EQ(Run(exact, kRecord71At + 1024), name) << "backwards from the record's end";
}

TEST_F(NtfsSearchTest, AHexPatternAcrossASectorBoundaryIsFound) {
  std::vector<uint8_t> image = test::ReadBytes((folder.path() / "ntfs.img").string());
  const int64_t boundary = kRecord71At + 512;
  SearchPattern p;
  p.length = 16;
  // Eight bytes on each side of the boundary are taken from the image itself, so the expected
  // place needs no knowledge of the record's content.
  std::memcpy(p.bytes, image.data() + boundary - 8, 16);
  EXPECT_EQ(Run(p, kRecord71At), boundary - 8);
}

// A crafted image: zeros with patterns placed where the cases need them.
class CraftedSearchTest : public ImageSearchTest {
 protected:
  void Make(const std::vector<std::pair<int64_t, std::string>>& placed, int64_t kImageBytes = 1 << 20) {
    std::vector<uint8_t> bytes(kImageBytes);
    for (const auto& [at, text] : placed) std::memcpy(bytes.data() + at, text.data(), text.size());
    folder.WriteBytes("crafted.img", bytes);
    Open(folder.path() / "crafted.img");
  }
};

TEST_F(CraftedSearchTest, APatternAcrossTheWindowEndIsFound) {
  Open(folder.Unpack("local/ntfs.img.xz", "probe.img"));
  // A 16-byte mark needs one 512-byte sector of overlap, which is added to the device's chunk as
  // the engine does. The first image is opened only to learn that chunk size.
  const int64_t window = DevTransferChunkBytes(*ref.device, 512) + 512;
  // The reference must be closed before Make opens the next image, since Open destroys the disk
  // beneath it.
  FileRefClose(ref);
  const std::string mark = "0123456789ABCDEF";
  const int64_t kImageBytes = 3 * window;
  // The first mark has eight bytes before the window's end and eight after it; the second fills
  // the image's last 16 bytes, the last place where it fits.
  Make({{window - 8, mark}, {kImageBytes - 16, mark}}, kImageBytes);
  SearchPattern p = Text(mark);
  p.fromCursor = false;
  EXPECT_EQ(Run(p, -1), window - 8);
  EXPECT_GE(reads, 2) << "found in the second window";
  EXPECT_EQ(Run(Text(mark), window - 8), kImageBytes - 16) << "never the match at the cursor";
  p.forward = false;
  EXPECT_EQ(Run(p, -1), kImageBytes - 16) << "backward over the object starts at its end";
  SearchPattern from = Text(mark);
  from.forward = false;
  EXPECT_EQ(Run(from, kImageBytes - 16), window - 8) << "backward, across the window start";
  EXPECT_EQ(Run(from, window - 8), -1);
}

TEST_F(CraftedSearchTest, UnicodeWithoutCaseMatchesAtOddOffsets) {
  // The explicit length of 6 keeps the zero bytes, at which a plain literal would end. One text
  // starts at an odd offset and one at an even offset, and neither equals the lower-case pattern
  // exactly.
  Make({{1001, std::string("a\0b\0C\0", 6)}, {3000, std::string("A\0B\0C\0", 6)}});
  SearchPattern p = Utf16(u"abc");
  EXPECT_EQ(Run(p, 0), 1001);
  EXPECT_EQ(Run(p, 1001), 3000);
  p.caseSensitive = true;
  EXPECT_EQ(Run(p, 0), -1);
}

TEST_F(CraftedSearchTest, SectorOffsetModeTestsOnlyThatOffset) {
  Make({{4096 + 100, "SIG!"}, {8192 + 3, "SIG!"}, {16384, "SIG!"}});
  SearchPattern p = Text("SIG!");
  p.sectorOffsetMode = true;
  p.sectorOffset = 0;
  EXPECT_EQ(Run(p, 0), 16384) << "only sector starts";
  p.sectorOffset = 3;
  EXPECT_EQ(Run(p, 0), 8192 + 3);
  p.sectorOffset = 100;
  p.forward = false;
  // The cursor lies in sector 1171, far behind the mark, so the walk goes back sector by sector
  // and tests only offset 100 in each.
  EXPECT_EQ(Run(p, 600000), 4096 + 100);
}

TEST_F(CraftedSearchTest, SeekingTheEndOfARunStopsWhereTheDataDiffers) {
  // This puts 65 x at 512 to 576 and the y at 577. Copies of four match up to the one at 572, and
  // the copy at 576 is the first to contain the y.
  Make({{512, std::string(64, 'x') + "xy"}});
  SearchPattern p = Text("xxxx");
  p.seekEnd = true;
  EXPECT_EQ(Run(p, 512), 512 + 64) << "the first place of the walk that is not a copy";
  p.repetitions = 4;  // 16 bytes a place
  // The 16-byte places match at 512, 528, 544 and 560. The one at 576 differs in its first copy
  // already, so nothing is added to it.
  EXPECT_EQ(Run(p, 512), 512 + 64) << "the first copy inside the place that differs";
  p.seekEnd = false;
  // The step is one byte, and the 16 bytes from 513 are still all x.
  EXPECT_EQ(Run(p, 512), 513) << "without seeking, the next start of the repeated pattern";
}

TEST_F(CraftedSearchTest, UnusablePatternsSearchNothingAndAStopIsReported) {
  Make({{900000, "late"}});
  SearchResult r = SearchResult::kFound;
  SearchPattern empty;
  Run(empty, 0, &r);
  EXPECT_EQ(r, SearchResult::kNothing);
  SearchPattern huge = Text("0123456789012345678901234567890123456789");
  huge.repetitions = 2000;  // 80,000 bytes
  Run(huge, 0, &r);
  EXPECT_EQ(r, SearchResult::kNothing);
  Run(Text("late"), -1, &r);
  EXPECT_EQ(r, SearchResult::kNothing) << "from a cursor that has no place";
  // The unusable searches above returned before any read, so this is the first one to reach the
  // progress callback.
  stopAfter = 0;
  EXPECT_EQ(Run(Text("late"), 0, &r), -1);
  EXPECT_EQ(r, SearchResult::kStopped);
  stopAfter = 1 << 30;
  EXPECT_EQ(Run(Text("late"), 0, &r), 900000);
}

TEST(BytesFindTest, FirstAndLastStartsWithinTheCount) {
  const uint8_t buffer[] = "abcabcab";
  const uint8_t pattern[] = "abc";
  // Six starts of a 3-byte pattern read 6 + 3 - 1 = 8 bytes, exactly the letters in the buffer.
  EXPECT_EQ(BytesFindForward(pattern, buffer, 3, 6), 0);
  EXPECT_EQ(BytesFindBackward(pattern, buffer, 3, 6), 3);
  EXPECT_EQ(BytesFindForward(pattern, buffer + 1, 3, 2), -1) << "the start at 3 lies past the count";
  // The count of 3 admits the starts 0 to 2, so the later occurrence at 3 is left out.
  EXPECT_EQ(BytesFindBackward(pattern, buffer, 3, 3), 0);
}

}  // namespace
}  // namespace zova
