// The MFT walk's later steps: the parentless nodes that gather a record's
// items read again to name them, and the extra passes that read the MFT
// again into key indexes of their own.
#include <gtest/gtest.h>

#include "fs/common/ntfs_record.h"
#include "fs/ntfs/ntfs_mft.h"
#include "fs/ntfs/ntfs_settings.h"
#include "fs/ntfs/ntfs_tree_words.h"
#include "fs/ntfs/ntfs_volume_test_support.h"
#include "volume/volume_panel.h"
#include "volume/volume_settings.h"

namespace zova {
namespace {

using test::NtfsVolumeOver;
using test::SeenTree;

int32_t SequenceOf(NtfsReader& reader, int64_t record) {
  std::vector<uint8_t> r(reader.mftRecordSize);
  FsStatus status = kFsOk;
  if (!NtfsReadMftRecord(reader, record, r, status, ReadOptions{}, 0) || status != kFsOk) return -1;
  return NtfsReferenceSequence(r);
}

std::u16string NameOf(NtfsVolume& v, int32_t node) {
  VfsEntryRecord r;
  FsStatus status = kFsOk;
  if (!v.VolumeReadItemDetails({node, kVfsNodeItem}, r, status, kVfsReadComplete, true, 0)) return u"";
  return r.name;
}

// A node that gathers a record's items by its key, known only because a
// child names it as parent.
int32_t GatheringPlaceholder(NtfsVolume& v, int32_t record, int32_t sequence) {
  const std::u16string child = u"child";
  const VfsName name{child.data(), uint8_t(child.size()), 1};
  NtfsPlacement p;
  p.parentRecord = record;
  p.parentKey2 = sequence | kNtfsGatheredKey;
  p.record = 100000;
  p.key2 = 1;
  p.name = &name;
  int32_t parent = -1;
  if (NtfsAddDirNode(v, parent, p) < 0) return -1;
  return parent;
}

TEST(NtfsMftWalkTest, AGatheringNodeReadAgainIsNamedInItsFolder) {
  NtfsVolumeOver over(test::kNtfsImage);
  ASSERT_TRUE(over.volume);
  NtfsVolume& v = *over.volume;
  ASSERT_TRUE(v.VolumeAssembleVfs(nullptr, kAssembleUpdate));
  const SeenTree before = over.Walk(false);
  ASSERT_TRUE(before.count("docs/report-2024.md") && before.count("docs"));
  const int32_t file = int32_t(before.at("docs/report-2024.md").record);
  const int32_t folder = int32_t(before.at("docs").record);
  const int32_t fileSeq = SequenceOf(*over.reader(), file);
  const int32_t folderSeq = SequenceOf(*over.reader(), folder);
  ASSERT_GE(fileSeq, 0);
  ASSERT_GE(folderSeq, 0);
  const int32_t docs = VfsResolveAlias(v, before.at("docs").id.node);
  ASSERT_TRUE(v.InRange(docs));
  const int32_t docsEntries = v.Row(docs).entries.Count();

  struct Case {
    const char* what;
    int32_t record;
    int32_t sequence;
    bool named;
  };
  const Case cases[] = {
      {"a file record of that sequence", file, fileSeq, true},
      {"the record reused since", file, (fileSeq + 1) & kNtfsSequenceMask, false},
      {"a folder's record", folder, folderSeq, false},
  };
  for (const Case& c : cases) {
    const int32_t node = GatheringPlaceholder(v, c.record, c.sequence);
    ASSERT_GE(node, 0) << c.what;
    ASSERT_EQ(v.Node(node).parent, -1) << c.what;
    const int32_t entries = v.Row(node).entries.Count();
    ASSERT_TRUE(v.NtfsRereadPlaceholders()) << c.what;
    if (!c.named) {
      EXPECT_EQ(v.Node(node).parent, -1) << c.what;
      EXPECT_EQ(v.Row(node).entries.Count(), entries) << c.what;
      continue;
    }
    EXPECT_EQ(v.Node(node).parent, docs) << c.what;
    EXPECT_EQ(NameOf(v, node), u"[report-2024.md]") << c.what;
    ASSERT_EQ(v.Row(node).entries.Count(), entries + 1) << c.what;
    EXPECT_EQ(v.Row(node).entries.At(entries).name, kNtfsItemNamed | kNtfsItemInBracket) << c.what;
    EXPECT_EQ(v.Row(docs).entries.Count(), docsEntries) << "the file is not listed twice";
  }
}

// The passes read every record again into a key index of their own, which
// then merges into the tree's: nothing of a single pass is lost.
TEST(NtfsMftWalkTest, ExtraPassesKeepTheWholeTree) {
  NtfsVolumeOver once(test::kNtfsImage);
  ASSERT_TRUE(once.volume);
  ASSERT_TRUE(once.volume->VolumeAssembleVfs(nullptr, kAssembleUpdate));
  const SeenTree expected = once.Walk(false);

  // The key is the volume core's too: its merge then lets the passes join.
  NtfsSettingsInForce().debugMainAddMulti = 2;
  VolSettings().debugMainAddMulti = 2;
  NtfsVolumeOver thrice(test::kNtfsImage);
  ASSERT_TRUE(thrice.volume);
  const bool assembled = thrice.volume->VolumeAssembleVfs(nullptr, kAssembleUpdate);
  NtfsSettingsInForce() = NtfsSettings();
  VolSettings().debugMainAddMulti = 0;
  ASSERT_TRUE(assembled);
  EXPECT_TRUE(thrice.volume->walk.walkComplete);
  EXPECT_EQ(thrice.volume->walk.extraPass, 2);
  EXPECT_FALSE(VolumeUsesPrivateKeyIndex(*thrice.volume));
  const SeenTree got = thrice.Walk(false);
  for (const auto& [path, item] : expected) {
    const auto it = got.find(path);
    ASSERT_NE(it, got.end()) << path;
    EXPECT_EQ(it->second.state, item.state) << path;
    EXPECT_EQ(it->second.record, item.record) << path;
  }
}

}  // namespace
}  // namespace zova
