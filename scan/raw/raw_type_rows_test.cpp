// The rows of the File Types & Signatures list over a working copy of the
// built-in types: marks of types and categories, the column texts, deleting
// and moving rows.
#include "scan/raw/raw_type_rows.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "scan/raw/raw_scan_module.h"
#include "scan/raw/raw_search.h"
#include "scan/raw/raw_sig_file.h"

namespace zova {
namespace {

struct Fixture {
  std::unique_ptr<DeviceScanState> state{DeviceScanStateCreate(nullptr)};
  RawScanModule* module = RawScanSetup(*state);
  RawTypeSet set;
  Fixture() {
    set.table.typeCount = kRawFirstType;
    RawTypeListPrepare(set.list, RawSearchOf(*state).list, false, true);
  }
  FileTypesRows rows{set.list};
  int32_t RowOf(int32_t type) const {
    for (int32_t r = 0; r < rows.Count(); ++r)
      if (rows.TypeAt(r) == type) return r;
    return -1;
  }
  RawFileType& type(int32_t n) { return set.table.types[size_t(n)]; }
};

std::string Narrow(const std::u16string& s) { return std::string(s.begin(), s.end()); }

TEST(FileTypesRows, MarksOfTypesAndCategories) {
  Fixture f;
  const int32_t png = RawTypeFind(f.set.list, "png");
  const int32_t graphics = f.rows.HeaderAbove(f.RowOf(png));
  ASSERT_GE(graphics, 0);
  EXPECT_TRUE(f.rows.IsHeader(graphics));
  EXPECT_EQ(f.rows.Mark(f.RowOf(png)), RowMark::kOn);
  // Enable acts only on a disabled type, disable only on an enabled one.
  EXPECT_EQ(f.rows.SetMark(f.RowOf(png), MarkChange::kEnable), -1);
  EXPECT_FALSE(f.type(png).disabled);
  EXPECT_EQ(f.rows.SetMark(f.RowOf(png), MarkChange::kToggle), -1);
  EXPECT_TRUE(f.type(png).disabled);
  EXPECT_EQ(f.rows.Mark(graphics), RowMark::kPartly);
  // A header's mark: any member on turns all off, else all on.
  f.rows.SetMark(graphics, MarkChange::kEnable);
  EXPECT_EQ(f.rows.Mark(graphics), RowMark::kOff);
  f.rows.SetMark(graphics, MarkChange::kDisable);
  EXPECT_EQ(f.rows.Mark(graphics), RowMark::kOn);
  EXPECT_FALSE(f.type(png).disabled);

  // Columns: a header has no flags; a type its FS-calculation flag.
  EXPECT_EQ(Narrow(f.rows.FlagsText(graphics)), "");
  EXPECT_EQ(Narrow(f.rows.TypeText(f.RowOf(png), 48)).rfind("png", 0), 0u);
  const std::string flags = Narrow(f.rows.FlagsText(f.RowOf(png)));
  EXPECT_TRUE(flags == "F " || flags == "- ") << flags;
  EXPECT_EQ(Narrow(f.rows.TypeText(f.RowOf(png), 2)), "pn") << "the text keeps to its room";
}

TEST(FileTypesRows, DeletingMovesUnderRemovedAndOnlyUserTypesGo) {
  Fixture f;
  const int32_t png = RawTypeFind(f.set.list, "png");
  const int32_t main = f.set.list.mainCount;
  EXPECT_EQ(f.rows.Delete(f.RowOf(png), nullptr), DeleteOutcome::kMovedToRemoved);
  EXPECT_TRUE(f.type(png).disabled);
  const int32_t row = f.RowOf(png);
  ASSERT_GE(row, f.set.list.mainCount);
  EXPECT_EQ(f.rows.TypeAt(f.rows.HeaderAbove(row)), kRawGroupRemoved);
  EXPECT_EQ(f.set.list.mainCount, main - 1);
  // A built-in type under "Removed" stays; enabling it asks for the editor.
  EXPECT_EQ(f.rows.Delete(row, nullptr), DeleteOutcome::kNothing);
  EXPECT_EQ(f.rows.SetMark(row, MarkChange::kToggle), row);
  EXPECT_TRUE(f.type(png).disabled);
  // "Spec." is never deleted.
  EXPECT_EQ(f.rows.Delete(f.RowOf(kRawGroupSpec), nullptr), DeleteOutcome::kNothing);

  // A user type with signatures and found files: asked, then gone.
  bool found = true;
  const int32_t mine = RawTypeFindOrAdd(f.set.list, "mine", true, &found);
  ASSERT_GE(mine, kRawFirstUserType);
  f.type(mine).isGroup = false;
  RawSignature sig;
  ASSERT_TRUE(SigFromText(sig, "MINE"));
  sig.type = uint16_t(mine);
  f.set.list.signatures.push_back(sig);
  ASSERT_GE(f.rows.MoveRow(-1, kRawGroupOther, mine), 0);
  EXPECT_EQ(f.rows.Delete(f.RowOf(mine), nullptr), DeleteOutcome::kMovedToRemoved);
  f.type(mine).found.push_back(RawFoundFile{});
  int asked = 0;
  EXPECT_EQ(f.rows.Delete(f.RowOf(mine), [&](int32_t) { return ++asked, false; }), DeleteOutcome::kCancelled);
  EXPECT_EQ(f.rows.Delete(f.RowOf(mine), [&](int32_t) { return ++asked, true; }), DeleteOutcome::kDeleted);
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(f.RowOf(mine), -1);
  for (const RawSignature& s : f.set.list.signatures) EXPECT_NE(s.type, mine);

  // An empty category leaves the display; one with types stays.
  const int32_t group = RawTypeFindOrAdd(f.set.list, "Empty group", true, &found);
  ASSERT_GE(RawSortInsert(f.set.list, group, group), 0);
  EXPECT_EQ(f.rows.Delete(f.RowOf(group), nullptr), DeleteOutcome::kHeaderRemoved);
  EXPECT_EQ(f.RowOf(group), -1);
  EXPECT_EQ(f.rows.Delete(f.rows.HeaderAbove(f.RowOf(RawTypeFind(f.set.list, "jpeg"))), nullptr),
            DeleteOutcome::kNothing);
}

TEST(FileTypesRows, ACategoryMovesWithItsTypes) {
  Fixture f;
  const int32_t jpeg = RawTypeFind(f.set.list, "jpeg");
  const int32_t header = f.rows.HeaderAbove(f.RowOf(jpeg));
  const int32_t category = f.rows.TypeAt(header);
  const int32_t members = [&] {
    int32_t n = 0;
    for (int32_t r = header + 1; r < f.rows.Count() && !f.rows.IsHeader(r); ++r) ++n;
    return n;
  }();
  const int32_t top = f.rows.MoveRow(header, -1, 0);
  EXPECT_EQ(top, 0);
  EXPECT_EQ(f.rows.TypeAt(0), category);
  EXPECT_EQ(f.rows.HeaderAbove(f.RowOf(jpeg)), 0);
  int32_t after = 0;
  for (int32_t r = 1; r < f.rows.Count() && !f.rows.IsHeader(r); ++r) ++after;
  EXPECT_EQ(after, members);
  // Never under "Removed".
  EXPECT_EQ(f.rows.MoveRow(0, kRawGroupRemoved, 0), 0);
}

}  // namespace
}  // namespace zova
