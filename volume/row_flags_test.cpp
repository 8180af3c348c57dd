#include <gtest/gtest.h>

#include <string>

#include "volume/display_flags.h"
#include "volume/item_entries.h"
#include "volume/row_texts.h"
#include "volume/synthetic_volume_test_support.h"
#include "volume/vfs_test_support.h"
#include "volume/volume_views_test_support.h"

namespace zova {
namespace {

using test::SynthFixture;
using test::SyntheticVolume;

std::u16string Glyph(const SyntheticVolume& v, VfsItemId id) {
  return std::u16string(RowGlyph(VolumeItemGlyphIndex(v, id).glyph), kGlyphChars);
}

TEST(DisplayFlags, NodeAndEntryConversions) {
  struct Case {
    const char* what;
    bool node;
    int32_t markKind;
    uint32_t flags;  // node flags or entry word
    uint32_t nameRef;
    uint32_t expected;
  };
  const Case cases[] = {
      {"loaded folder takes its groups", true, 0, kVfsGroupNormal | kVfsGroupRemoved, 0,
       0x1u | 0x2u | kDisplayContentKnown},
      {"unread folder keeps no groups", true, 0, kVfsNotLoaded | kVfsGroupNormal, 0, 0},
      {"removed found virtual detached", true, 0, kVfsNotLoaded | 0x10 | 0x20 | 0x40 | 0x80, 0,
       kDisplayRemoved | kDisplayFound | kDisplayDetached | kDisplayVirtual},
      {"wholly marked node", true, 1, kVfsNotLoaded, 0, kDisplayMarked},
      {"partly marked, marked itself", true, 2, kVfsNotLoaded | kVfsMarked, 0, kDisplayMarked},
      {"partly marked", true, 2, kVfsNotLoaded | kVfsPartlyMarked, 0, kDisplayPartlyMarked},
      {"normal entry", false, 0, 0, 0, kDisplayNormal},
      {"removed and found entry", false, 0, kVfsEntryRemoved | kVfsEntryFound, 0,
       kDisplayFoundRemovedGroup | kDisplayRemoved | kDisplayFound},
      {"folder entry", false, 0, kVfsEntryLinked, 0x30000000, kDisplayNormal | kDisplayContentKnown},
      {"raw class 3 of the name word", false, 0, 0, 0x30000000, kDisplayNormal | 0x3000},
      {"marked entry in a partly marked folder", false, 2, kVfsEntryMarked, 0, kDisplayNormal | kDisplayPartlyMarked},
      {"invalid entry, bit 26", false, 0, kVfsEntryInvalid | 0x04000000, 0,
       kDisplayNormal | kDisplayDetached | kDisplayEntryBit26},
  };
  for (const Case& c : cases) {
    const uint32_t got = c.node ? NodeFlagsToDisplayFlags(c.markKind, c.flags)
                                : EntryFlagsToDisplayFlags(c.markKind, c.flags, c.nameRef);
    EXPECT_EQ(got, c.expected) << c.what;
  }
}

class RowFlagsTest : public ::testing::Test {
 protected:
  RowFlagsTest() : fixture(20), volume(fixture.disk) {}

  int32_t Open(int32_t item) {
    const int32_t node = volume.FolderNode(item);
    VolumeOpenNode(volume, node, 0);
    return node;
  }

  SynthFixture fixture;
  SyntheticVolume volume;
};

TEST_F(RowFlagsTest, FolderGlyphsFollowWhatTheyHold) {
  EXPECT_EQ(Glyph(volume, {kVfsRootNode, kNodeItself}), u"[>]") << "not read yet";
  Open(0);
  EXPECT_EQ(Glyph(volume, {kVfsRootNode, kNodeItself}), u"[.]") << "normal files; the folders not read";
  const int32_t deleted = Open(fixture.deletedFolder);
  EXPECT_EQ(Glyph(volume, {deleted, kNodeItself}), u"[x}") << "deleted and found files";
  EXPECT_EQ(Glyph(volume, {kVfsRootNode, kNodeItself}), u"[x}") << "what its folders hold counts";
  const int32_t many = Open(fixture.many);
  EXPECT_EQ(Glyph(volume, {many, kNodeItself}), u"[.]");
  EXPECT_EQ(Glyph(volume, {kVfsVolumeNode, kNodeItself}), u"[\\]");
  EXPECT_EQ(Glyph(volume, {kVfsAllFoundNode, kNodeItself}), u"==>");
  EXPECT_EQ(Glyph(volume, {deleted, 0}), u" x ");
  EXPECT_EQ(Glyph(volume, {deleted, 1}), u" f ");
  EXPECT_EQ(Glyph(volume, {many, 0}), u" . ");
}

TEST_F(RowFlagsTest, RemovedFolderMakesItsContentRemoved) {
  test::SynthDisk disk;
  const int32_t gone = disk.Folder(0, u"gone", true);
  disk.File(gone, u"inside.txt", 1);
  SyntheticVolume v(disk);
  VolumeOpenNode(v, kVfsRootNode, 0);
  const int32_t node = v.FolderNode(gone);
  VolumeOpenNode(v, node, 0);
  EXPECT_EQ(Glyph(v, {node, kNodeItself}), u"(x)") << "what it holds counts as removed";
  const NodeDisplay d = VolumeNodeDisplayFlags(v, node);
  EXPECT_TRUE(d.flags & kDisplayRemoved);
  EXPECT_FALSE(d.flags & kDisplayInRemovedFolder) << "removed itself";
}

TEST_F(RowFlagsTest, NodeTitles) {
  test::NameMaker name;
  const int32_t folder = test::AddChild(volume, kVfsVolumeNode, 5000, nullptr);
  VfsNodeRequest r;
  r.key1 = 5001;
  r.code = kVfsCodePlaceholder;
  r.options = kVfsInsertAlwaysNew;
  const int32_t placeholder = VfsInsertNode(volume, volume.MainKeyIndex(), r).node;
  VfsAttachChild(volume, folder, placeholder);
  const VfsName a = name(u"alpha");
  test::AddChild(volume, placeholder, 5002, &a);
  const VfsName b = name(u"beta");
  test::AddChild(volume, placeholder, 5003, &b);
  char16_t out[128];
  struct Case {
    int32_t node;
    int32_t capacity;
    const char16_t* expected;
  };
  const Case cases[] = {
      {placeholder, 100, u" (alpha, beta)"},
      {placeholder, 7, u" ()"},
      {placeholder, 2, u" ("},
      {placeholder, 16, u" (alpha, ...)"},
      {placeholder, 14, u" (alpha, )"},
      {kVfsRawNode, 100, u" - "},
      {kVfsVolumeNode, 100, u""},
  };
  for (const Case& c : cases) {
    VolumeNodeTitle(volume, c.node, out, c.capacity);
    EXPECT_EQ(test::Text(out), c.expected) << "capacity " << c.capacity;
  }
  // Only nameless placeholders below a placeholder under the root.
  const int32_t empty = VfsInsertNode(volume, volume.MainKeyIndex(), r).node;
  VfsAttachChild(volume, kVfsVolumeNode, empty);
  VfsNodeRequest child = r;
  child.key1 = 5100;
  VfsAttachChild(volume, empty, VfsInsertNode(volume, volume.MainKeyIndex(), child).node);
  VolumeNodeTitle(volume, empty, out, 100);
  EXPECT_EQ(test::Text(out), u" (...)");
}

std::u16string GlyphText(const StateGlyphs& g) {
  return std::u16string(g.attributes, 10) + u" " + std::u16string(g.state, 3);
}

TEST_F(RowFlagsTest, AttributeAndStateCharacters) {
  struct Case {
    const char* what;
    bool unix;
    uint32_t attributes;
    uint32_t display;
    const char16_t* expected;
  };
  const Case cases[] = {
      {"DOS file, archive", false, 0x20, kDisplayNormal, u" ---- ---A  . "},
      {"DOS folder", false, 0x10, kDisplayNormal, u"D---- ----    "},
      {"read-only hidden system", false, 0x7, kDisplayNormal, u" ---- RHS-  . "},
      {"removed and found", false, 0x20, kDisplayRemoved | kDisplayFound, u" ---- ---A  xf"},
      {"confirmed by signature", false, 0x20, kDisplayNormal | kDisplayVerdictConfirmed, u" ---- ---A +. "},
      {"rejected", false, 0x20, kDisplayFound | kDisplayVerdictRejected, u" ---- ---A -f "},
      {"Unix folder 0755", true, 0x10 | (0755u << 16), kDisplayNormal, u"Drwxr-xr-x    "},
      {"Unix file 04755", true, 04755u << 16, kDisplayNormal, u"-rwsr-xr-x  . "},
      {"raw class 2", false, 0, 0x2000, u" ---- ---- +.+"},
      {"raw class 6 shows blanks", false, 0, 0x6000, u" ---- ----    "},
  };
  for (const Case& c : cases) {
    volume.unixModes = c.unix;
    EXPECT_EQ(GlyphText(VolumeStateGlyphs(volume, c.attributes, c.display)), c.expected) << c.what;
  }
  EXPECT_FALSE(VolumeStateGlyphs(volume, 0, kDisplayVolumeRoot).shown) << "the root without attributes";
}

TEST_F(RowFlagsTest, ColumnTexts) {
  VolumeOpenNode(volume, kVfsRootNode, 0);
  VfsEntryRecord r;
  ASSERT_TRUE(volume.VfsReadEntry({kVfsRootNode, 0}, r, kVfsReadComplete, 0).ok);
  char16_t out[64];
  const std::pair<int32_t, const char16_t*> cells[] = {
      {kColumnName, u"README.TXT"}, {kColumnSize, u"68"}, {kColumnModified, u"2024-03-15 12:34"}, {kColumnId, u""}};
  for (const auto& [column, text] : cells) {
    volume.VolumeColumnText(r, column, out, 63);
    EXPECT_EQ(test::Text(out), text) << "column " << column;
  }
  VfsEntryRecord folder;
  folder.attributes = kVfsAttrFolder;
  volume.VolumeColumnText(folder, kColumnSize, out, 63);
  EXPECT_EQ(test::Text(out), u"") << "no language table: the folder text is empty";
  VfsEntryRecord root;
  root.displayFlags = kDisplayVolumeRoot;
  volume.VolumeColumnText(root, kColumnSize, out, 63);
  EXPECT_EQ(test::Text(out), u"");
  VfsEntryRecord coarse;
  coarse.lastDate = FileTimeToCoarseDate(uint64_t(test::FileTimeOf(2001, 6, 7, 0, 0)));
  volume.VolumeColumnText(coarse, kColumnModified, out, 63);
  EXPECT_EQ(test::Text(out).substr(0, 7), u"2001-06");
}

}  // namespace
}  // namespace zova
