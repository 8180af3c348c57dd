/*
 * Checks the cluster map view cell by cell against the known chains of a FAT16 image: the glyphs
 * and colours drawn, the file position kept as the cursor moves, and the replacement of the glyph
 * set.
 */
#include <gtest/gtest.h>

#include "editor/ui/cluster_map_view.h"
#include "fs/fat/editor/ui/fat_cluster_map_test_support.h"

namespace zova {
namespace {

// Over fat16.img.
using Fat16MapViewTest = test::MapViewTest<test::Fat16MapTest>;

TEST_F(Fat16MapViewTest, GlyphsFollowTheChainsAndAgreeWithTheFat) {
  EXPECT_EQ(view->lastCluster, 8144) << "fsstat: Total Cluster Range: 2 - 8144";
  EXPECT_EQ(CellGlyphs(view, 0, 12), "..[]||[====]") << "cells 0 and 1 lie before the data area";
  EXPECT_EQ(CellGlyphs(view, 339, 13), "[=>[][====]|.") << "fragmented.bin: 339-341, then 344-349";
  ASSERT_TRUE(reader->HasAllocationInfo());
  const uint8_t normal = view->ColorTable()[0];
  for (int64_t c : {1, 351, 500}) EXPECT_EQ(CellAttr(view, c), normal) << c << ": free in the map and the FAT";
  // Used cells show the normal colour with its two nibbles swapped, as 0x1F would become 0xF1.
  EXPECT_EQ(CellAttr(view, 345), uint8_t((normal << 4) | (normal >> 4))) << "used in both";
}

TEST_F(Fat16MapViewTest, InsideAFragmentTheVcnFollowsWithoutALookUp) {
  ClusterMapSetPosition(view, 340);
  ASSERT_TRUE(view->fileOpen) << "fragmented.bin";
  EXPECT_EQ(view->fragmentStart, 339);
  // The end is exclusive: 339 to 341 belong to the fragment, so stepping right from 341 to 342
  // needs a new look-up.
  EXPECT_EQ(view->fragmentEnd, 342);
  EXPECT_EQ(view->cursorVcn, 1);
  view->fileName[0] = u'#';  // a look-up writes the name anew
  screen.Key(kKeyRight);
  EXPECT_EQ(view->cursorVcn, 2);
  EXPECT_EQ(view->fileName[0], u'#') << "same fragment";
  EXPECT_EQ(FileRefBlockOffset(view->fileRecord, view->fileRecord.editorField, view->fileRecord.editorPosition),
            2 * 1024);
  screen.Key(kKeyRight);
  EXPECT_NE(view->fileName[0], u'#') << "frag/after.bin: looked up";
  EXPECT_EQ(view->cursorVcn, 0);
  ClusterMapSetPosition(view, 345);
  EXPECT_EQ(view->cursorVcn, 4) << "the second fragment goes on after the first three clusters";
}

TEST_F(Fat16MapViewTest, TheSettingReplacesTheThirteenGlyphsInOrder) {
  const uint8_t glyphs[kClusterMapGlyphCount] = {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', 'K', 'L', 'M'};
  SetClusterMapGlyphs(glyphs);
  ViewRedraw(view);
  // The same cells as "[=>[][====]|." before: '[' is now glyph 12, '=' 5, '>' 6, ']' 0, '|' 11 and
  // '.' 3.
  EXPECT_EQ(CellGlyphs(view, 339, 13), "MFGMAMFFFFALD");
}

}  // namespace
}  // namespace zova
