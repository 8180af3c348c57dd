// The found fragments a volume of known start asks the scan for: those of
// the classes asked that lie inside it, the records of no known number
// beside them, and the base records their extension records name; the
// fragments window's marks and disabled flags stay as they were.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "scan/fs/ntfs_scan_classify.h"
#include "scan/fs/ntfs_scan_module.h"
#include "scan/scan_state.h"

namespace zova {
namespace {

constexpr uint32_t kFile = 1024;
constexpr uint32_t kClus = 4096;
constexpr int64_t kStart = 0x100000;
constexpr int64_t kSize = 0x1000000;

// The classes are the scanner's, as the volume names them.
static_assert(kNtfsFragCorrect == kFragCorrect && kNtfsFragUnknown == kFragUnknown &&
              kNtfsFragExtraneous == kFragExtraneous && kNtfsFragSmall == kFragSmall &&
              kNtfsFragRelated == kFragRelated && kNtfsFragBest == kFragBest && kNtfsFragDisabled == kFragDisabled);
static_assert(kNtfsFragDefaultClasses == kFragDefaultMask);

MftFragment Frag(int64_t position, int32_t first, int32_t count, int64_t voteFor = -1) {
  MftFragment f;
  f.position = position;
  f.first = first;
  f.count = count;
  f.fileSize = kFile;
  f.clusterSize = kClus;
  if (voteFor >= 0) {
    f.starts = StartVoteTableCreate(8);
    f.starts->rows[size_t(f.starts->count++)] = StartVote{voteFor, 0, 100, 3, 0, 0};
    MftFragStartsChanged(f);
  }
  return f;
}

NtfsFoundQuery Query(uint32_t classes) {
  NtfsFoundQuery q;
  q.start = kStart;
  q.size = kSize;
  q.clusterSize = kClus;
  q.recordSize = kFile;
  q.indexSize = kClus;
  q.classes = classes;
  return q;
}

TEST(NtfsScanFoundTest, TheVolumeGetsItsOwnFragmentsOfTheClassesAsked) {
  DeviceScanState scan;
  NtfsScanModule m(scan);
  m.ntfsState = std::make_unique<NtfsScanState>();
  MftFragTable& t = m.ntfsState->table;
  FragTableInit(t);
  t.frags.push_back(Frag(kStart + 0x4000, 0, 64, kStart));        // Correct
  t.frags.push_back(Frag(kStart + 0x80000, 200, 30));             // Unknown
  t.frags.push_back(Frag(kStart + 0x90000, 300, 10, 0x5000000));  // Extraneous
  t.frags.push_back(Frag(kStart + kSize + 0x1000, 400, 10));      // past the volume
  t.frags.push_back(Frag(kStart - 0x8000, 500, 4));               // before it
  t.frags.push_back(Frag(kStart + 0xA0000, 600, 4));
  t.frags.back().fileSize = 4096;  // another record size
  t.frags[1].extBases = {{70, 3}, {71, 1}};
  t.frags[0].extBases = {{70, 3}};
  t.frags[1].checked = true;
  t.frags[2].disabled = true;
  MftFragRebuildPosIndex(t);
  t.pseudo = {{kStart + 0xB0000, 3, kFile}, {kStart + kSize + 0x4000, 2, kFile}, {kStart + 0xC0000, 2, 4096}};

  NtfsFoundFragments out;
  ASSERT_TRUE(m.FoundFragments(Query(kNtfsFragDefaultClasses), out));
  ASSERT_EQ(out.found.size(), 2u);
  EXPECT_EQ(out.found[0].first, 0);
  EXPECT_EQ(out.found[1].first, 200);
  EXPECT_EQ(out.found[1].position, kStart + 0x80000);
  ASSERT_EQ(out.rest.size(), 1u) << "only the rest inside the volume, of its record size";
  EXPECT_EQ(out.rest[0].first, -1);
  EXPECT_EQ(out.rest[0].count, 3);
  EXPECT_EQ(out.referenced, (std::vector<NtfsRecordPair>{{70, 3}, {71, 1}})) << "sorted, each once";
  EXPECT_EQ(out.available, kFragCorrect | kFragUnknown | kFragExtraneous | kFragSmall);
  EXPECT_TRUE(t.frags[1].checked);
  EXPECT_TRUE(t.frags[2].disabled) << "the window's flags are kept";
  EXPECT_FALSE(t.frags[0].disabled);

  ASSERT_TRUE(m.FoundFragments(Query(kNtfsFragCorrect), out));
  ASSERT_EQ(out.found.size(), 1u);
  EXPECT_EQ(out.found[0].first, 0);
  ASSERT_TRUE(m.FoundFragments(Query(kNtfsFragAllClasses), out));
  EXPECT_EQ(out.found.size(), 3u) << "with Extraneous";

  // A volume no fragment of its record size belongs to gets nothing.
  NtfsFoundQuery other = Query(kNtfsFragAllClasses);
  other.recordSize = 2048;
  EXPECT_FALSE(m.FoundFragments(other, out));
  EXPECT_TRUE(out.found.empty());
  NtfsFoundQuery unknown = Query(kNtfsFragAllClasses);
  unknown.start = -1;
  EXPECT_FALSE(m.FoundFragments(unknown, out)) << "a volume of unknown start walks its runs itself";

  // A table loaded for the volume is its own: its checked fragments, by
  // position, whatever their class.
  NtfsScanModule::OwnFragments own;
  own.volume.start = kStart;
  own.volume.clusterSize = kClus;
  own.volume.fileSize = kFile;
  FragTableInit(own.table);
  own.table.frags.push_back(Frag(kStart + 0x70000, 900, 5, 0x5000000));
  own.table.frags.push_back(Frag(kStart + 0x60000, 800, 5));
  own.table.frags.push_back(Frag(kStart + 0x50000, 700, 5));
  own.table.frags[0].checked = own.table.frags[2].checked = true;
  m.ownFragments.push_back(std::move(own));
  ASSERT_TRUE(m.FoundFragments(Query(kNtfsFragCorrect), out));
  ASSERT_EQ(out.found.size(), 2u);
  EXPECT_EQ(out.found[0].first, 700);
  EXPECT_EQ(out.found[1].first, 900);
  EXPECT_TRUE(out.rest.empty()) << "the scan's rest fragments are not the loaded table's";
}

}  // namespace
}  // namespace zova
