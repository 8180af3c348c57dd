// The signature editor's rules over a working copy of the built-in types:
// what a built-in type shows and keeps, new types and categories, names
// made unique, size limits, signature bounds and end-of-file types.
#include "scan/raw/raw_type_edit.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "scan/raw/raw_scan_module.h"
#include "scan/raw/raw_search.h"

namespace zova {
namespace {

// Members are initialised in the order of their declaration, so state exists before module is set
// up from it. The constructor copies the module's types without moving them, and the tests edit
// only that copy.
struct Fixture {
  std::unique_ptr<DeviceScanState> state{DeviceScanStateCreate(nullptr)};
  RawScanModule* module = RawScanSetup(*state);
  RawTypeSet set;
  Fixture() {
    // A count of kRawFirstType makes the target look empty to RawTypeListPrepare, which raises it
    // while copying entries.
    set.table.typeCount = kRawFirstType;
    RawTypeListPrepare(set.list, RawSearchOf(*state).list, false, true);
  }
  RawFileType& type(int32_t n) { return set.table.types[size_t(n)]; }
  // The header is updated before the comparison, so a category returns itself. The result is 0 for
  // a type placed above every header and -1 for one that is not displayed.
  int32_t HeaderOf(int32_t t) const {
    int32_t header = 0;
    for (uint16_t n : set.list.order) {
      if (set.table.types[n].isGroup) header = n;
      if (n == t) return header;
    }
    return -1;
  }
  size_t SignaturesOf(int32_t t) const {
    size_t n = 0;
    for (const RawSignature& s : set.list.signatures) n += s.type == t;
    return n;
  }
  // A user type with the title and one signature row under Other.
  RawEditResult Add(const std::string& title, const std::string& text) {
    RawTypeEdit e = RawTypeEditLoad(set.list, RawTypeEditNew(set.list));
    e.title = title;
    e.category = "Other";
    e.rows = {{RawSigCond::kOr, text, 0, 0}};
    return RawTypeEditStore(set.list, e);
  }
};

TEST(RawTypeEdit, ABuiltInTypeShowsItsMarkAndKeepsItsSignature) {
  Fixture f;
  const int32_t png = RawTypeFind(f.set.list, "png");
  RawTypeEdit e = RawTypeEditLoad(f.set.list, png);
  EXPECT_TRUE(e.builtin);
  ASSERT_EQ(e.rows.size(), 1u);
  EXPECT_EQ(e.rows[0].text, kRawBuiltinSignatureText);
  // Only options, limits and category change.
  e.title = "renamed";
  // For a built-in type this text must not become a user signature, which the count of 0 below
  // confirms.
  e.rows[0].text = "XXXX";
  e.sizeLimits = true;
  e.minSize = 1000;
  // A maximum of 0 passes although the minimum is 1000, so 0 stands for no maximum; the 10 tried
  // further down is refused.
  e.maxSize = 0;
  e.category = "Documents";
  const RawEditResult r = RawTypeEditStore(f.set.list, e);
  EXPECT_EQ(r.refused, RawEditRefusal::kNone);
  EXPECT_EQ(f.type(png).name, "png");
  EXPECT_EQ(f.SignaturesOf(png), 0u);
  EXPECT_EQ(f.type(png).minSize, 1000);
  EXPECT_EQ(f.type(f.HeaderOf(png)).name, "Documents");
  // A maximum below the minimum is refused (the editor clears it).
  e.maxSize = 10;
  EXPECT_EQ(RawTypeEditStore(f.set.list, e).refused, RawEditRefusal::kLimits);
}

TEST(RawTypeEdit, NewTypesCategoriesAndUniqueNames) {
  Fixture f;
  // The doubled backslashes put the escape sequences themselves into the text, not the bytes they
  // describe, and the load further down gives back the same text.
  const RawEditResult a = f.Add("mydb", "MYDB\\x00\\x01");
  ASSERT_EQ(a.refused, RawEditRefusal::kNone);
  const int32_t mydb = RawTypeFind(f.set.list, "mydb");
  ASSERT_GE(mydb, kRawFirstUserType);
  EXPECT_FALSE(f.type(mydb).isGroup);
  EXPECT_EQ(f.SignaturesOf(mydb), 1u);
  EXPECT_EQ(f.type(f.HeaderOf(mydb)).name, "Other");
  // A second type titled the same gets a number.
  ASSERT_EQ(f.Add("MYDB", "OTHER").refused, RawEditRefusal::kNone);
  // The name check ignores ASCII case, so MYDB collides with mydb and is stored as MYDB1.
  EXPECT_GE(RawTypeFind(f.set.list, "MYDB1"), kRawFirstUserType);
  // No signature: a new category, under which a type can go.
  RawTypeEdit g = RawTypeEditLoad(f.set.list, RawTypeEditNew(f.set.list));
  g.title = "Databases";
  g.rows.clear();
  ASSERT_EQ(RawTypeEditStore(f.set.list, g).refused, RawEditRefusal::kNone);
  const int32_t databases = RawTypeFind(f.set.list, "Databases");
  EXPECT_TRUE(f.type(databases).isGroup);
  RawTypeEdit moved = RawTypeEditLoad(f.set.list, mydb);
  EXPECT_EQ(moved.rows.size(), 1u);
  EXPECT_EQ(moved.rows[0].text, "MYDB\\x00\\x01");
  moved.category = "Databases";
  ASSERT_EQ(RawTypeEditStore(f.set.list, moved).refused, RawEditRefusal::kNone);
  EXPECT_EQ(f.HeaderOf(mydb), databases);
  // Every row removed: the type turns into a category.
  moved.rows = {{}};
  ASSERT_EQ(RawTypeEditStore(f.set.list, moved).refused, RawEditRefusal::kNone);
  EXPECT_TRUE(f.type(mydb).isGroup);
  EXPECT_EQ(f.SignaturesOf(mydb), 0u);
}

TEST(RawTypeEdit, OffsetsAndEndOfFileRows) {
  Fixture f;
  RawTypeEdit e = RawTypeEditLoad(f.set.list, RawTypeEditNew(f.set.list));
  e.title = "rec";
  e.rows = {{RawSigCond::kOr, "RECORD", -1, 0}};
  RawEditResult r = RawTypeEditStore(f.set.list, e);
  EXPECT_EQ(r.refused, RawEditRefusal::kBadSignature) << "a negative offset";
  EXPECT_EQ(r.badRow, 0);
  // RECORD has 6 bytes, and 4091 + 6 = 4097 reaches one byte too far; 4090 would be the last
  // offset that fits.
  e.rows = {{RawSigCond::kOr, "RECORD", 4091, 4091}};
  EXPECT_EQ(RawTypeEditStore(f.set.list, e).refused, RawEditRefusal::kBadSignature) << "past the first 4096 bytes";
  e.rows = {{RawSigCond::kOr, "RECORD", 0, 16}, {RawSigCond::kAndNot, "X?Y", 8, 8}};
  e.eofRows = {{RawSigCond::kOr, "ENDREC", 0, 0}};
  // The same edit is stored again after two refusals, so a refused store leaves the entry usable
  // for corrected rows.
  r = RawTypeEditStore(f.set.list, e);
  ASSERT_EQ(r.refused, RawEditRefusal::kNone);
  const int32_t rec = RawTypeFind(f.set.list, "rec");
  ASSERT_GT(rec, 0);
  // The two file rows belong to rec; the end-of-file row is counted under the separate type that
  // endType names.
  EXPECT_EQ(f.SignaturesOf(rec), 2u);
  const int32_t end = f.type(rec).endType;
  ASSERT_GT(end, 0);
  EXPECT_EQ(f.type(end).name, "rec.");
  EXPECT_TRUE(f.type(end).endMarkerType);
  EXPECT_EQ(f.SignaturesOf(end), 1u);
  // The conditions and masks come back as they were written.
  const RawTypeEdit back = RawTypeEditLoad(f.set.list, rec);
  ASSERT_EQ(back.rows.size(), 2u);
  EXPECT_EQ(back.rows[1].cond, RawSigCond::kAndNot);
  EXPECT_EQ(back.rows[1].text, "X?Y");
  EXPECT_EQ(back.rows[1].offMin, 8);
  ASSERT_EQ(back.eofRows.size(), 1u);
  EXPECT_EQ(back.eofRows[0].text, "ENDREC");
}

// Leaves out conditions and offsets so that the cases can compare plain text lists; conditions get
// their own checks after the loop.
std::vector<std::string> Texts(const std::vector<RawEditRow>& rows) {
  std::vector<std::string> out;
  for (const RawEditRow& r : rows) out.push_back(r.text);
  return out;
}

TEST(RawEditCollectRows, PicksRemoveInsertAndEmptyRows) {
  using P = RawRowPick;
  struct Case {
    const char* what;
    std::vector<std::string> rows, eof;
    std::vector<P> picks, eofPicks;
    std::vector<std::string> wantRows, wantEof;
    bool changed;
  };
  // With A and B both removed, B goes and A stays as an empty row because one file row must
  // remain, while the end-of-file row E has no such protection. With an insertion picked on B, the
  // empty row takes index 1 and B moves to index 2. In the first case a condition is picked for B,
  // yet the result is false because no row came or went.
  const std::vector<Case> cases = {
      {"conditions only", {"A", "B"}, {}, {P::kOr, P::kAndNot}, {}, {"A", "B"}, {}, false},
      {"[REMOVE] on every row leaves one empty file row",
       {"A", "B"}, {"E"}, {P::kRemove, P::kRemove}, {P::kRemove}, {""}, {}, true},
      {"[INSERT] puts an empty row before its row", {"A", "B"}, {}, {P::kOr, P::kInsert}, {}, {"A", "", "B"}, {}, true},
      {"[INSERT] on an empty row only removes it", {"A", ""}, {}, {P::kOr, P::kInsert}, {}, {"A"}, {}, true},
      {"an empty end-of-file row goes", {"A"}, {"", "F"}, {P::kOr}, {P::kOr, P::kOr}, {"A"}, {"F"}, true},
      {"[INSERT] on the first end-of-file row", {"A"}, {"E"}, {P::kOr}, {P::kInsert}, {"A"}, {"", "E"}, true},
  };
  for (const Case& c : cases) {
    RawTypeEdit edit;
    for (const std::string& t : c.rows) edit.rows.push_back({RawSigCond::kOr, t, 0, 0});
    for (const std::string& t : c.eof) edit.eofRows.push_back({RawSigCond::kOr, t, 0, 0});
    EXPECT_EQ(RawEditCollectRows(edit, c.picks, c.eofPicks), c.changed) << c.what;
    EXPECT_EQ(Texts(edit.rows), c.wantRows) << c.what;
    EXPECT_EQ(Texts(edit.eofRows), c.wantEof) << c.what;
  }
  // The picked conditions; an inserting row becomes [OR].
  RawTypeEdit edit;
  for (const char* t : {"A", "B", "C", "D"}) edit.rows.push_back({RawSigCond::kAnd, t, 0, 0});
  // A keeps its [AND] in spite of the pick. The new empty row takes index 3 from D, which ends at
  // index 4.
  RawEditCollectRows(edit, {P::kAndNot, P::kAnd, P::kAndNot, P::kInsert}, {});
  ASSERT_EQ(edit.rows.size(), 5u);
  EXPECT_EQ(edit.rows[0].cond, RawSigCond::kAnd) << "the first row has no condition of its own";
  EXPECT_EQ(edit.rows[1].cond, RawSigCond::kAnd);
  EXPECT_EQ(edit.rows[2].cond, RawSigCond::kAndNot);
  EXPECT_EQ(edit.rows[4].cond, RawSigCond::kOr);
  // Sixteen rows: nothing more is inserted, and "More conditions..." is off.
  RawTypeEdit full;
  full.rows.assign(size_t(kRawEditRowsMax), RawEditRow{RawSigCond::kOr, "X", 0, 0});
  std::vector<P> insert(full.rows.size(), P::kInsert);
  EXPECT_FALSE(RawEditCollectRows(full, insert, {}));
  EXPECT_EQ(full.rows.size(), size_t(kRawEditRowsMax));
  Fixture f;
  EXPECT_FALSE(RawEditCanAddRow(f.set.list, full));
  full.rows.pop_back();
  EXPECT_TRUE(RawEditCanAddRow(f.set.list, full));
}

}  // namespace
}  // namespace zova
