#include "volume/vfs_arrays.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "volume/vfs_limits.h"

namespace zova {
namespace {

std::u16string CaptionText(const VfsEntryList& list) { return std::u16string(list.Caption()); }

TEST(VfsArrays, ChildArrayGrowsByAQuarterOrToTheNeed) {
  VfsChildArray a;
  VfsArrayGrow(a, 100);
  EXPECT_EQ(a.Capacity(), 100);
  EXPECT_EQ(a.Count(), 0);
  VfsArrayGrow(a, 101);
  EXPECT_EQ(a.Capacity(), 125);
  VfsArrayGrow(a, 200);
  EXPECT_EQ(a.Capacity(), 200);
  VfsArrayGrow(a, 150);  // already room
  EXPECT_EQ(a.Capacity(), 200);
}

TEST(VfsArrays, LimitsRaiseTheirTextsAndLeaveTheListAlone) {
  struct Case {
    const char* what;
    std::function<void()> grow;
    const char* text;
  };
  VfsChildArray existing;
  VfsArrayGrow(existing, 16);
  VfsChildArray fresh;
  VfsEntryList list;
  const Case cases[] = {
      {"existing array past 32 bits", [&] { VfsArrayGrow(existing, 0x80000000LL); }, kVfsIntLimitText},
      {"new array at the struct limit", [&] { VfsArrayGrow(fresh, 0x1FFFBFFD); }, kVfsMaxStructText},
      {"entry list at its limit", [&] { VfsArrayGrowChecked(list, 0x0AAA9548); }, kVfsMaxStruct64Text},
  };
  for (const Case& c : cases) {
    try {
      c.grow();
      ADD_FAILURE() << c.what << ": no exception";
    } catch (const VfsLimitError& e) {
      EXPECT_STREQ(e.what(), c.text) << c.what;
    }
  }
  EXPECT_EQ(existing.Capacity(), 16);
  EXPECT_FALSE(fresh.Exists());
  EXPECT_FALSE(list.Exists());
}

TEST(VfsArrays, NegativeNeedsMakeNoRoom) {
  VfsChildArray a;
  VfsArrayGrow(a, -5);
  EXPECT_EQ(a.Capacity(), 0);
  VfsEntryList l;
  VfsArrayGrowChecked(l, INT64_MIN);
  EXPECT_EQ(l.Capacity(), 0);
  EXPECT_EQ(CaptionText(l), u"");
}

TEST(VfsArrays, CaptionsJoinCutAndRefuse) {
  VfsEntryList l;
  VfsArrayGrowChecked(l, 16);
  EXPECT_TRUE(VfsEntryListCaptionAppend(l, u"alpha", -1));
  EXPECT_TRUE(VfsEntryListCaptionAppend(l, u"beta", -1));
  EXPECT_EQ(CaptionText(l), u"alpha, beta");

  VfsEntryList nul;
  VfsArrayGrowChecked(nul, 1);
  const char16_t nulName[] = {0, u'x'};
  EXPECT_TRUE(VfsEntryListCaptionAppend(nul, nulName, 2));
  EXPECT_EQ(CaptionText(nul), u"_");

  VfsEntryList cut;
  VfsArrayGrowChecked(cut, 1);
  const std::u16string longName(70, u'n');
  EXPECT_TRUE(VfsEntryListCaptionAppend(cut, longName.c_str(), -1));
  const std::u16string text = CaptionText(cut);
  EXPECT_LE(text.size(), 63u);
  EXPECT_EQ(text.substr(text.size() - 3), u"...");
  EXPECT_FALSE(VfsEntryListCaptionAppend(cut, u"more", -1));
  EXPECT_EQ(CaptionText(cut), text);
}

TEST(VfsArrays, CaptionSetLongThenAppendStaysInside) {
  VfsEntryList l;
  const std::u16string sixty(60, u's');
  VfsEntryListSetCaption(l, sixty.c_str());
  EXPECT_EQ(l.Capacity(), 1);
  EXPECT_TRUE(VfsEntryListCaptionAppend(l, u"x", -1));
  const std::u16string text = CaptionText(l);
  EXPECT_LE(text.size(), 63u);
  EXPECT_EQ(text.substr(text.size() - 3), u"...");
}

TEST(VfsArrays, CaptionAddOfNamesAndTheUnnamedMarker) {
  VfsEntryList l;
  VfsArrayGrowChecked(l, 1);
  EXPECT_FALSE(VfsEntryListCaptionAdd(l, nullptr));
  EXPECT_TRUE(VfsEntryListCaptionAddUnnamed(l));
  EXPECT_EQ(CaptionText(l), u"...");
  EXPECT_FALSE(VfsEntryListCaptionAddUnnamed(l));
  VfsEntryList named;
  VfsArrayGrowChecked(named, 1);
  const VfsName empty{u"", 0, 0};
  EXPECT_TRUE(VfsEntryListCaptionAdd(named, &empty));  // an empty name stands for the marker
  EXPECT_EQ(CaptionText(named), u"...");
  VfsEntryList two;
  VfsArrayGrowChecked(two, 1);
  const VfsName a{u"a.txt", 5, 0};
  EXPECT_TRUE(VfsEntryListCaptionAdd(two, &a));
  EXPECT_FALSE(VfsEntryListCaptionAddUnnamed(two));
  EXPECT_EQ(CaptionText(two), u"a.txt");
}

TEST(VfsArrays, AppendFromCopiesBehindTheLastEntryOnly) {
  VfsEntryList source;
  VfsArrayGrowChecked(source, 4);
  for (int i = 0; i < 3; ++i) source.At(i) = VfsListEntry{uint32_t(i), i * 10, 0};
  source.SetCount(3);
  VfsEntryList target;
  VfsArrayGrowChecked(target, 4);
  target.At(0) = VfsListEntry{9, 90, 0};
  target.SetCount(1);
  EXPECT_FALSE(VfsEntryListAppendFrom(target, source, 4));  // more than the source holds
  EXPECT_TRUE(VfsEntryListAppendFrom(target, source, 3));
  EXPECT_EQ(target.Count(), 1);  // the caller counts
  target.SetCount(1 + 3);
  EXPECT_EQ(target.At(3).value, 20);
  EXPECT_EQ(target.At(0).value, 90);
}

}  // namespace
}  // namespace zova
