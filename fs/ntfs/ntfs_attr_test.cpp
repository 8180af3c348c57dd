/*
 * Exercises the attribute header functions and the record walk on FILE records taken from test
 * volumes, and on copies of them with chosen bytes changed. The helper Attributes runs a complete
 * plain walk and condenses it to a list and one damage verdict. The table tests start each case
 * from a fresh copy, because both the edits and the recovering walk write into the buffer.
 * Expected sizes, names and offsets are tied to particular records of particular images, so
 * replacing an image means revising those numbers.
 */
#include "fs/ntfs/ntfs_attr.h"

#include <gtest/gtest.h>

#include "fs/common/ntfs_record.h"
#include "fs/ntfs/ntfs_attr_walk.h"
#include "fs/ntfs/ntfs_test_image.h"

namespace zova {
namespace {

using test::NtfsTestVolume;

// Holds its own copy of the name, so entries stay usable after the record buffer is gone.
struct Seen {
  uint32_t type;
  std::u16string name;
  bool nonResident;
};

// Runs the plain walk to its end. The record is taken by non-const reference because NtfsAttrWalk
// holds a span of writable bytes.
std::vector<Seen> Attributes(std::vector<uint8_t>& record, bool& damaged) {
  std::vector<Seen> seen;
  NtfsAttrWalk w{record};
  // An empty attribute does not mean the walk is over: a bad header with a sound length yields one
  // while the cursor stays put for the next step. Hence the loop asks NtfsAttrWalkGoesOn and skips
  // empties.
  for (auto a = NtfsFirstAttr(w); NtfsAttrWalkGoesOn(w); a = NtfsNextAttr(w))
    if (!a.empty()) seen.push_back({NtfsAttrType(a), NtfsAttrName(a), NtfsAttrIsNonResident(a)});
  // Both parts count: damaged stays set after the walk has stepped past a bad header and reached
  // the end marker, while a walk that never met the marker must not pass as sound.
  damaged = w.damaged || !w.atEnd;
  return seen;
}

TEST(NtfsAttrWalk, EveryRecordOfTheImagesWalksCleanly) {
  for (const test::NtfsFixture& fixture : test::kAllNtfsFixtures) {
    const NtfsTestVolume* v = test::NtfsTestVolumeOf(fixture);
    ASSERT_NE(v, nullptr) << fixture.file;
    int attributes = 0;
    for (int64_t n = 0; n < v->recordCount; ++n) {
      std::optional<std::vector<uint8_t>> r = v->Record(n);
      // Record numbers that yield no record are passed over and do not count as damage.
      if (!r) continue;
      bool damaged = false;
      attributes += int(Attributes(*r, damaged).size());
      EXPECT_FALSE(damaged) << fixture.file << " record " << n;
    }
    // Keeps the test from passing on nothing: if no record could be read, the damage check above
    // would never run.
    EXPECT_GT(attributes, 100) << fixture.file;
  }
}

TEST(NtfsAttrWalk, AttributesOfKnownRecords) {
  const NtfsTestVolume* v = test::NtfsTestVolumeOf(test::kNtfsImage);
  ASSERT_NE(v, nullptr);
  std::optional<std::vector<uint8_t>> streams = v->Record(83);  // with-streams.txt
  ASSERT_TRUE(streams);
  bool damaged = false;
  std::vector<Seen> seen = Attributes(*streams, damaged);
  std::vector<std::u16string> dataNames;
  // Names are gathered in the order the walk meets them, and the vector comparison below checks
  // that order as well as the names. The empty name is the unnamed stream.
  for (const Seen& s : seen)
    if (s.type == kNtfsAttrData) dataNames.push_back(s.name);
  EXPECT_EQ(dataNames, (std::vector<std::u16string>{u"", u"bigstream", u"Zone.Identifier"}));

  const auto bigstream = NtfsTestVolume::FindAttr(*streams, kNtfsAttrData, u"bigstream");
  ASSERT_TRUE(bigstream);
  int64_t clusters = 0;
  // The two predicates split $DATA by name: a named stream must satisfy the first and fail the
  // second.
  EXPECT_TRUE(NtfsIsNamedDataAttr(*bigstream));
  EXPECT_FALSE(NtfsIsDataAttr(*bigstream));
  EXPECT_EQ(NtfsAttrSizes(*bigstream, clusters), 3000);
  EXPECT_EQ(clusters, 1);
  const auto zone = NtfsTestVolume::FindAttr(*streams, kNtfsAttrData, u"Zone.Identifier");
  ASSERT_TRUE(zone);
  // clusters still holds 1 from the previous call, so the 0 expected next shows that a resident
  // attribute overwrites the output too.
  EXPECT_EQ(NtfsAttrSizes(*zone, clusters), 26);
  EXPECT_EQ(clusters, 0);
  EXPECT_TRUE(NtfsAttrIsFirstSegment(*zone));

  std::optional<std::vector<uint8_t>> root = v->Record(5);
  ASSERT_TRUE(root);
  const auto indexRoot = NtfsTestVolume::FindAttr(*root, kNtfsAttrIndexRoot, kNtfsNameI30);
  const auto indexAlloc = NtfsTestVolume::FindAttr(*root, kNtfsAttrIndexAllocation, kNtfsNameI30);
  const auto fileName = NtfsTestVolume::FindAttr(*root, kNtfsAttrFileName, {});
  const auto stdInfo = NtfsTestVolume::FindAttr(*root, kNtfsAttrStandardInfo, {});
  ASSERT_TRUE(indexRoot && indexAlloc && fileName && stdInfo);
  EXPECT_TRUE(NtfsIsI30Root(*indexRoot));
  EXPECT_TRUE(NtfsIsI30Allocation(*indexAlloc));
  // Root and allocation share the name $I30, so this fails if the predicate compares the name
  // without the type.
  EXPECT_FALSE(NtfsIsI30Root(*indexAlloc));
  EXPECT_TRUE(NtfsIsFileNameAttr(*fileName));
  EXPECT_TRUE(NtfsIsStdInfoAttr(*stdInfo));
  EXPECT_FALSE(NtfsIsEfsAttr(*stdInfo));
}

TEST(NtfsAttrWalk, UnnamedAttributesWithoutNameOffsetAreValid) {
  // Windows XP leaves the name offset 0 in some unnamed attributes.
  const NtfsTestVolume* v = test::NtfsTestVolumeOf(test::kDfttNtfs);
  ASSERT_NE(v, nullptr);
  std::optional<std::vector<uint8_t>> attrDef = v->Record(4);
  ASSERT_TRUE(attrDef);
  const auto data = NtfsTestVolume::FindAttr(*attrDef, kNtfsAttrData, {});
  ASSERT_TRUE(data);
  // Confirms that the image really contains the odd case; otherwise the validity check below would
  // prove nothing about it.
  EXPECT_EQ(LoadLe16(data->data() + kNtfsAttrNameOffsetAt), 0);
  EXPECT_TRUE(NtfsIsDataAttr(*data));
}

// Each row changes one aspect of a sound attribute and states whether the header still passes. The
// numeric offsets in the edits count from the attribute's start.
TEST(NtfsAttrHeader, ValidityTable) {
  const NtfsTestVolume* v = test::NtfsTestVolumeOf(test::kNtfsImage);
  ASSERT_NE(v, nullptr);
  std::optional<std::vector<uint8_t>> mft = v->Record(0), streams = v->Record(83);
  ASSERT_TRUE(mft && streams);
  const std::vector<uint8_t> resident = *NtfsTestVolume::FindAttr(*mft, kNtfsAttrFileName, {});
  const std::vector<uint8_t> nonResident = *NtfsTestVolume::FindAttr(*mft, kNtfsAttrData, {});
  const std::vector<uint8_t> named = *NtfsTestVolume::FindAttr(*streams, kNtfsAttrData, u"bigstream");
  struct Case {
    const char* what;
    const std::vector<uint8_t>* attr;
    // A plain function pointer is enough because the lambdas capture nothing; they edit the copy
    // handed to them.
    void (*damage)(std::vector<uint8_t>&);
    bool valid;
  };
  // Limits follow from the attributes' sizes in record 0. $FILE_NAME spans 152 to 256, so it has
  // 104 bytes and a value length of 200 cannot fit. $DATA spans 256 to 328, so a runs offset of 72
  // lands exactly on its end and leaves no byte for a run.
  const Case cases[] = {
      {"resident", &resident, [](std::vector<uint8_t>&) {}, true},
      {"non-resident", &nonResident, [](std::vector<uint8_t>&) {}, true},
      {"named non-resident", &named, [](std::vector<uint8_t>&) {}, true},
      {"end marker", &resident, [](std::vector<uint8_t>& a) { StoreLe32(a.data(), kNtfsAttrEnd); }, false},
      {"length below 24", &resident, [](std::vector<uint8_t>& a) { StoreLe32(a.data() + 4, 16); }, false},
      {"length past the bytes", &resident, [](std::vector<uint8_t>& a) { StoreLe32(a.data() + 4, 4096); }, false},
      {"value past the length", &resident, [](std::vector<uint8_t>& a) { StoreLe32(a.data() + 16, 200); }, false},
      {"value inside the header", &resident, [](std::vector<uint8_t>& a) { StoreLe16(a.data() + 20, 16); }, false},
      {"empty value anywhere", &resident,
       [](std::vector<uint8_t>& a) {
         // With a value length of 0 the value offset is not checked, so even 9999 passes.
         StoreLe32(a.data() + 16, 0);
         StoreLe16(a.data() + 20, 9999);
       },
       true},
      {"non-resident of 56 bytes", &nonResident, [](std::vector<uint8_t>& a) { StoreLe32(a.data() + 4, 56); }, false},
      {"compressed header too short", &nonResident,
       [](std::vector<uint8_t>& a) { StoreLe16(a.data() + 12, kNtfsAttrCompressed); }, false},
      {"runs offset past the length", &nonResident, [](std::vector<uint8_t>& a) { StoreLe16(a.data() + 32, 72); },
       false},
      {"runs offset inside the header", &nonResident, [](std::vector<uint8_t>& a) { StoreLe16(a.data() + 32, 48); },
       false},
      {"empty run list needs no runs offset", &nonResident,
       [](std::vector<uint8_t>& a) {
         // A highest VCN of -1 against a lowest of 0 describes no clusters, so the runs offset of
         // 900 is not held against the header.
         StoreLe64(a.data() + 24, uint64_t(-1));
         StoreLe16(a.data() + 32, 900);
       },
       true},
      {"name past the length", &named, [](std::vector<uint8_t>& a) { a[9] = 60; }, false},
      {"name inside the header", &named, [](std::vector<uint8_t>& a) { StoreLe16(a.data() + 10, 40); }, false},
  };
  for (const Case& c : cases) {
    // A copy per row keeps one row's damage out of the next, since several rows share the same
    // source attribute.
    std::vector<uint8_t> a = *c.attr;
    c.damage(a);
    EXPECT_EQ(NtfsAttrHeaderValid(a), c.valid) << c.what;
  }
  // The bytes themselves are sound here and the span is too short: 23 bytes are one less than the
  // smallest header, and the second check cuts one byte off the length that the header states.
  EXPECT_FALSE(NtfsAttrHeaderValid(std::span<const uint8_t>(resident).first(23)));
  EXPECT_FALSE(NtfsAttrHeaderValid(std::span<const uint8_t>(resident).first(resident.size() - 1)));
}

TEST(NtfsAttrHeader, ParsedFields) {
  const NtfsTestVolume* v = test::NtfsTestVolumeOf(test::kNtfsImage);
  ASSERT_NE(v, nullptr);
  std::optional<std::vector<uint8_t>> mft = v->Record(0), streams = v->Record(83);
  ASSERT_TRUE(mft && streams);
  const NtfsAttrHeaderFields data = NtfsParseAttrHeader(*NtfsTestVolume::FindAttr(*mft, kNtfsAttrData, {}));
  EXPECT_TRUE(data.nonResident);
  EXPECT_EQ(data.dataSize, 90112);  // $MFT in the listing
  // VCNs count from 0 and the highest is inclusive, hence the + 1. The equation holds for a
  // segment that starts at VCN 0, which the next check confirms.
  EXPECT_EQ(data.allocatedSize, (data.highestVcn + 1) * v->clusterSize);
  EXPECT_EQ(data.lowestVcn, 0);

  const std::vector<uint8_t> zone = *NtfsTestVolume::FindAttr(*streams, kNtfsAttrData, u"Zone.Identifier");
  const NtfsAttrHeaderFields named = NtfsParseAttrHeader(zone);
  EXPECT_FALSE(named.nonResident);
  EXPECT_EQ(named.dataSize, 26);
  EXPECT_EQ(named.initializedSize, 26);
  // A resident attribute has no clusters, and -1 makes highest + 1 come out as 0.
  EXPECT_EQ(named.highestVcn, -1);
  // For this named resident attribute the allocated size is all the space from the value to the
  // attribute's end, including padding after the 26 bytes.
  EXPECT_EQ(named.allocatedSize, int64_t(NtfsAttrLength(zone)) - named.valueOffset) << "the room behind the name";

  const std::vector<uint8_t> stdInfo = *NtfsTestVolume::FindAttr(*mft, kNtfsAttrStandardInfo, {});
  EXPECT_EQ(NtfsParseAttrHeader(stdInfo).allocatedSize, NtfsAttrValueLength(stdInfo))
      << "an unnamed value whose name offset is the value's";

  // A highest VCN below the lowest is replaced by one derived from the lowest: 10 while the data
  // size is not 0, giving the single cluster 10..10, and 10 - 1 = 9 once the size is set to 0,
  // giving an empty range.
  std::vector<uint8_t> backwards = *NtfsTestVolume::FindAttr(*mft, kNtfsAttrData, {});
  StoreLe64(backwards.data() + kNtfsAttrLowestVcnAt, 10);
  StoreLe64(backwards.data() + kNtfsAttrHighestVcnAt, 3);
  EXPECT_EQ(NtfsParseAttrHeader(backwards).highestVcn, 10) << "with data, one cluster";
  StoreLe64(backwards.data() + kNtfsAttrDataSizeAt, 0);
  EXPECT_EQ(NtfsParseAttrHeader(backwards).highestVcn, 9) << "empty";
}

// The order is by unsigned code unit and respects case: 'I' (0x49) sorts before 'i' (0x69), and a
// prefix sorts before the longer name. The 0x8000 against 0x7FFF pair would flip if units were
// compared as signed 16-bit values. Results are exactly -1, 0 or 1.
TEST(NtfsAttrHeader, NameCompare) {
  struct Case {
    std::u16string_view a, b;
    int expected;
  };
  const Case cases[] = {
      {u"", u"", 0},       {u"$I30", u"$I30", 0}, {u"$I30", u"$i30", -1},      {u"abc", u"ab", 1},
      {u"ab", u"abc", -1}, {u"\xFFFF", u"a", 1},  {u"a\x8000", u"a\x7FFF", 1},
  };
  for (const Case& c : cases) EXPECT_EQ(Utf16NameCompare(c.a, c.b), c.expected);
}

// A record whose first attribute is the non-resident $DATA of record 70,
// with an end marker written over its type.
std::vector<uint8_t> RecordWithBuriedData(const NtfsTestVolume& v, bool intactRuns) {
  std::vector<uint8_t> r = *v.Record(70);
  // Copied out before the attribute area is cleared below, since the source bytes lie in that
  // area.
  const std::vector<uint8_t> data = *NtfsTestVolume::FindAttr(r, kNtfsAttrData, {});
  const uint16_t first = LoadLe16(r.data() + kNtfsFileFirstAttr);
  std::fill(r.begin() + first, r.end(), uint8_t(0));
  std::copy(data.begin(), data.end(), r.begin() + first);
  // This second marker stands directly behind the attribute, where the walk must land if the
  // header is restored with the right length.
  StoreLe32(r.data() + first + data.size(), kNtfsAttrEnd);
  StoreLe32(r.data() + first, kNtfsAttrEnd);
  // The length is wiped along with the type, so recovery has to work it out from the runs offset
  // and the run bytes.
  StoreLe32(r.data() + first + 4, 0);
  StoreLe16(r.data() + kNtfsFileFlags, 0);
  // The byte after a run's leading size byte is the low byte of its length, so flipping a bit
  // changes the cluster total and the runs no longer match the VCN range.
  if (!intactRuns) r[first + NtfsAttrRunsOffset(data) + 1] ^= 0x40;  // the first run's length no longer covers
  return r;
}

TEST(NtfsAttrWalk, RecoveringWalkRestoresAnOverwrittenDataHeader) {
  const NtfsTestVolume* v = test::NtfsTestVolumeOf(test::kNtfsImage);
  ASSERT_NE(v, nullptr);
  std::vector<uint8_t> plain = RecordWithBuriedData(*v, true);
  bool damaged = false;
  // The plain walk takes the marker at its word and stops before the first attribute.
  EXPECT_TRUE(Attributes(plain, damaged).empty());

  // A fresh record, because recovery writes the type, length and non-resident flag back into the
  // buffer.
  std::vector<uint8_t> r = RecordWithBuriedData(*v, true);
  NtfsAttrWalk w{r};
  const std::span<uint8_t> a = NtfsFirstAttrRecovering(w);
  ASSERT_FALSE(a.empty());
  EXPECT_TRUE(NtfsIsDataAttr(a));
  EXPECT_TRUE(NtfsAttrIsNonResident(a));
  EXPECT_TRUE(w.notInUse);
  // Recovery raises damaged when it meets the marker and clears it again once the header is
  // restored; notInUse stays set.
  EXPECT_FALSE(w.damaged);
  // Steps by the restored length, so reaching the end marker proves that length right.
  NtfsNextAttr(w);
  EXPECT_TRUE(w.atEnd);

  std::vector<uint8_t> bad = RecordWithBuriedData(*v, false);
  NtfsAttrWalk wb{bad};
  EXPECT_TRUE(NtfsFirstAttrRecovering(wb).empty());
  EXPECT_TRUE(wb.damaged);
  // A failed recovery leaves the cursor on the marker with atEnd set, and that is what stops the
  // walk here.
  EXPECT_FALSE(NtfsAttrWalkGoesOn(wb));
}

TEST(NtfsAttrWalk, DamageTable) {
  const NtfsTestVolume* v = test::NtfsTestVolumeOf(test::kNtfsImage);
  ASSERT_NE(v, nullptr);
  // Record 0: $STANDARD_INFORMATION at 56 (96 bytes), $FILE_NAME at 152, $DATA at 256, $BITMAP at 328.
  struct Case {
    const char* what;
    // Byte offset of the edit; 0 leaves the record untouched.
    size_t at;
    uint32_t value;
    size_t found;  // valid attributes met
    // ended tells a walk that got past the damage to the end marker from one that gave up midway.
    bool damaged, ended;
  };
  // In the second row, 106 fits the room left, so the attribute is taken, but 106 % 4 is 2 and the
  // next step refuses it. In the fourth, the value offset of 200 exceeds the attribute's 104
  // bytes: that attribute is dropped, the walk still steps 104 bytes to $DATA, and three of four
  // are found.
  const Case cases[] = {
      {"sound", 0, 0, 4, false, true},
      {"second attribute's length odd: taken, the step past it fails", 152 + 4, 106, 2, true, false},
      {"second attribute's length past the record", 152 + 4, 4000, 1, true, false},
      {"second attribute's header bad, length sound", 152 + 20, 200, 3, true, true},
      {"first attribute offset past the record", kNtfsFileFirstAttr, 1022, 0, true, false},
      {"first attribute of length 0", 56 + 4, 0, 0, true, false},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> r = *v->Record(0);
    // The first-attribute offset is a 16-bit field; a 32-bit store would also overwrite the two
    // bytes behind it.
    if (c.at == kNtfsFileFirstAttr)
      StoreLe16(r.data() + c.at, uint16_t(c.value));
    else if (c.at)
      StoreLe32(r.data() + c.at, c.value);
    NtfsAttrWalk w{r};
    size_t found = 0;
    for (auto a = NtfsFirstAttr(w); NtfsAttrWalkGoesOn(w); a = NtfsNextAttr(w)) found += !a.empty();
    EXPECT_EQ(found, c.found) << c.what;
    EXPECT_EQ(w.damaged, c.damaged) << c.what;
    EXPECT_EQ(w.atEnd, c.ended) << c.what;
  }
}

}  // namespace
}  // namespace zova
