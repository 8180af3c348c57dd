#include "fs/ntfs/editor/ntfs_entries.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/datetime.h"
#include "base/endian.h"

namespace zova {
namespace {

// One $ATTRIBUTE_LIST entry.
std::vector<uint8_t> ListEntry(uint32_t type, uint16_t length, uint16_t id, uint32_t record, std::u16string name = {},
                               uint8_t nameOffset = 26) {
  std::vector<uint8_t> e(std::max<size_t>(length, 32), 0);
  StoreLe32(e.data(), type);
  StoreLe16(e.data() + 4, length);
  e[6] = uint8_t(name.size());
  e[7] = nameOffset;
  StoreLe64(e.data() + 8, 0);
  StoreLe32(e.data() + 16, record);
  StoreLe16(e.data() + 22, 1);
  StoreLe16(e.data() + 24, id);
  for (size_t i = 0; i < name.size() && nameOffset + 2 * i + 1 < length; ++i)
    StoreLe16(e.data() + nameOffset + 2 * i, name[i]);
  e.resize(length);
  return e;
}

std::vector<uint8_t> Join(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

std::u16string LineOf(const std::vector<uint8_t>& list, const NtfsEntrySpan& e) {
  TextLine line;
  NtfsAttrListEntryLine(line, list, e);
  return line.Text();
}

TEST(NtfsEntries, AttributeListLinesAndTheEntriesThatEndTheWalk) {
  const std::vector<uint8_t> good = Join({ListEntry(0x10, 32, 0, 71), ListEntry(0xA0, 40, 5, 72, u"$I30")});
  const std::vector<NtfsEntrySpan> entries = NtfsAttrListEntries(good);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(LineOf(good, entries[0]),
            u"[    0] 0x10   $STANDARD_INFORMATION: 71 (1)          start vcn: 0");
  EXPECT_EQ(LineOf(good, entries[1]),
            u"[    5] 0xA0:$I30  $INDEX_ALLOCATION: 72 (1)          start vcn: 0");

  struct Case {
    const char* what;
    std::vector<uint8_t> list;
    size_t shown;
  } cases[] = {
      {"a length of 0 stops", Join({ListEntry(0x10, 32, 0, 71), std::vector<uint8_t>(64, 0)}), 1},
      {"an entry must hold the attribute id", Join({ListEntry(0x10, 32, 0, 71), ListEntry(0x30, 24, 1, 71)}), 1},
      {"a name past the entry", Join({ListEntry(0x80, 32, 2, 71, u"$Big", 28)}), 0},
      {"an entry past the data", [] {
         std::vector<uint8_t> l = ListEntry(0x10, 32, 0, 71);
         StoreLe16(l.data() + 4, 48);
         return l;
       }(), 0},
      {"a tail shorter than an entry", Join({ListEntry(0x10, 32, 0, 71), std::vector<uint8_t>(25, 0xFF)}), 1},
  };
  for (const Case& c : cases) EXPECT_EQ(NtfsAttrListEntries(c.list).size(), c.shown) << c.what;
}

constexpr uint64_t kModified = 0x01D5C03669050000ull;  // 2020-01-01

// One $I30 entry of `length` bytes with a file name key.
std::vector<uint8_t> IndexEntry(uint32_t mft, std::u16string name, uint64_t size, uint32_t attributes,
                                uint16_t length, int64_t subNode = -1) {
  std::vector<uint8_t> e(std::max<size_t>(length, 96), 0);
  StoreLe32(e.data(), mft);
  StoreLe16(e.data() + 8, length);
  StoreLe16(e.data() + 12, subNode >= 0 ? 1 : 0);
  StoreLe64(e.data() + 16 + 16, kModified);
  StoreLe64(e.data() + 16 + 48, size);
  StoreLe32(e.data() + 16 + 56, attributes);
  e[16 + 64] = uint8_t(name.size());
  for (size_t i = 0; i < name.size() && 82 + 2 * i + 1 < length; ++i) StoreLe16(e.data() + 82 + 2 * i, name[i]);
  if (subNode >= 0) StoreLe64(e.data() + length - 8, uint64_t(subNode));
  e.resize(length);
  return e;
}

std::vector<uint8_t> LastEntry(int64_t subNode = -1) {
  std::vector<uint8_t> e(subNode >= 0 ? 24 : 16, 0);
  StoreLe16(e.data() + 8, uint16_t(e.size()));
  StoreLe16(e.data() + 12, uint16_t(2 | (subNode >= 0 ? 1 : 0)));
  if (subNode >= 0) StoreLe64(e.data() + 16, uint64_t(subNode));
  return e;
}

std::u16string IndexLine(const std::vector<uint8_t>& node, const NtfsEntrySpan& e) {
  TextLine line;
  NtfsIndexEntryLine(line, node, e);
  return line.Text();
}

TEST(NtfsEntries, IndexEntryLinesKeepToTheEntryAndTheNode) {
  const std::vector<uint8_t> node = Join({IndexEntry(71, u"README.TXT", 68, 0x20, 104),
                                          IndexEntry(64, u"docs", 0, 0x10000000, 104, 2), LastEntry(3)});
  const std::vector<NtfsEntrySpan> entries = NtfsIndexEntries(node, 0);
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_TRUE(entries[2].last);
  EXPECT_EQ(IndexLine(node, entries[0]),
            u"     71  README.TXT                 68 ----- ----------A----- 2020-01-01 ");
  EXPECT_EQ(IndexLine(node, entries[1]),
            u"     64  docs                    [dir] ---D- ---------------- 2020-01-01 /sub: 2");
  EXPECT_EQ(IndexLine(node, entries[2]), u"        [End of entries mark]");

  std::vector<uint8_t> longName = IndexEntry(80, u"abcdefgh", 1, 0, 88);
  longName[16 + 64] = 200;  // a name length far past the entry
  const std::vector<uint8_t> bounded = Join({longName, LastEntry()});
  EXPECT_EQ(IndexLine(bounded, NtfsIndexEntries(bounded, 0)[0]).substr(9, 4), u"abc ")
      << "only the units inside the entry";

  std::vector<uint8_t> cut = IndexEntry(81, u"tail", 5, 0, 96, 9);
  cut.resize(90);  // the node ends inside the entry
  const std::vector<NtfsEntrySpan> partial = NtfsIndexEntries(cut, 0);
  ASSERT_EQ(partial.size(), 1u) << "shown, and the walk ends there";
  EXPECT_EQ(IndexLine(cut, partial[0]).find(u"/sub"), std::u16string::npos) << "its last bytes are not there";

  const std::vector<uint8_t> shortEntry = Join({IndexEntry(82, u"x", 1, 0, 80), LastEntry()});
  EXPECT_TRUE(NtfsIndexEntries(shortEntry, 0).empty()) << "a file-name entry shorter than its key";
  EXPECT_TRUE(NtfsIndexEntries(node, -1).empty());
}

TEST(NtfsEntries, NodesStartWhereTheirHeaderSays) {
  std::vector<uint8_t> indx(64, 0);
  StoreLe16(indx.data() + 24, 0x20);
  EXPECT_EQ(NtfsIndexNode(indx, false), 24 + 0x20);
  EXPECT_EQ(NtfsIndexNode(std::span<const uint8_t>(indx).first(36), false), -1) << "too short for the header";
  StoreLe16(indx.data() + 24, 0x40);
  EXPECT_EQ(NtfsIndexNode(indx, false), -1) << "entries past the block";
  std::vector<uint8_t> root(48, 0);
  StoreLe32(root.data() + 16, 16);
  EXPECT_EQ(NtfsIndexNode(root, true), 32);
  EXPECT_EQ(NtfsIndexNode(std::span<const uint8_t>(root).first(28), true), -1);
}

}  // namespace
}  // namespace zova
