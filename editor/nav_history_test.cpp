#include "editor/nav_history.h"

#include <gtest/gtest.h>

#include <set>

namespace zova {
namespace {

// A reader that records which handles it was asked to free.
class CountingReader : public FsReader {
 public:
  CountingReader() : FsReader(nullptr, kFsRaw) {}
  void FreeHandle(FsHandle* handle) override {
    freed.insert(handle);
    delete handle;
  }
  std::set<FsHandle*> freed;
};

class NavHistoryTest : public ::testing::Test {
 protected:
  // An object of its own, at a position.
  FileRef Object(int64_t position) {
    FileRef ref;
    ref.reader = &reader;
    ref.handle = new FsHandle;
    ref.viewMode = 3;
    ref.editorPosition = position;
    return ref;
  }
  void PushObject(NavigationHistory& h, int64_t position) { NavHistoryPush(h, Object(position), true, {}, 0, 0); }
  void PushPlace(NavigationHistory& h, int64_t position) {
    ASSERT_TRUE(NavHistoryPushCurrent(h));
    NavHistoryCurrent(h)->editorPosition = position;
  }
  int64_t Current(NavigationHistory& h) { return NavHistoryCurrent(h)->editorPosition; }

  CountingReader reader;
};

TEST_F(NavHistoryTest, StepsAndThePlacesForwardOfAPush) {
  NavigationHistory h;
  PushObject(h, 1);
  PushPlace(h, 2);
  PushPlace(h, 3);
  EXPECT_FALSE(NavHistoryStep(h, true)) << "at the last entry";
  ASSERT_TRUE(NavHistoryStep(h, false));
  ASSERT_TRUE(NavHistoryStep(h, false));
  EXPECT_FALSE(NavHistoryStep(h, false)) << "at index 0";
  EXPECT_TRUE(h.movedBack);
  EXPECT_TRUE(h.NavHistoryCanStep(true, false)) << "by the last move: forward again";
  PushPlace(h, 4);
  EXPECT_EQ(h.count, 2) << "the two forward places went";
  EXPECT_FALSE(h.movedBack);
  EXPECT_EQ(Current(h), 4);
  EXPECT_TRUE(h.NavHistoryCanStep(true, true)) << "by the last move after a push: back";
}

TEST_F(NavHistoryTest, AFullHistoryDropsItsOldestEntry) {
  NavigationHistory h;
  for (int64_t i = 0; i < kNavHistoryMax; ++i) PushObject(h, i);
  ASSERT_EQ(h.count, kNavHistoryMax);
  PushObject(h, kNavHistoryMax);
  EXPECT_EQ(h.count, kNavHistoryMax);
  EXPECT_EQ(h.current, kNavHistoryMax - 1);
  EXPECT_EQ(h.entries[0].place.editorPosition, 1);
  EXPECT_EQ(Current(h), kNavHistoryMax);
  EXPECT_EQ(reader.freed.size(), 1u) << "the dropped entry owned its handle";
}

TEST_F(NavHistoryTest, AnOwnerDroppedWhileASharerStaysPassesTheHandleOn) {
  FsHandle* handle = nullptr;
  {
    NavigationHistory h;
    PushObject(h, 0);
    handle = NavHistoryCurrent(h)->handle;
    for (int64_t i = 1; i < kNavHistoryMax; ++i) PushPlace(h, i);
    PushPlace(h, kNavHistoryMax);  // drops the owner; every other entry shares its handle
    EXPECT_TRUE(reader.freed.empty()) << "still in use";
    EXPECT_TRUE(h.entries[0].ownsHandle);
  }
  EXPECT_EQ(reader.freed, std::set<FsHandle*>{handle}) << "closed exactly once, by the new owner";
}

TEST_F(NavHistoryTest, TruncatingKeepsHandlesThatLaterEntriesShare) {
  NavigationHistory h;
  PushObject(h, 0);
  FsHandle* first = NavHistoryCurrent(h)->handle;
  PushPlace(h, 1);
  PushObject(h, 2);
  FsHandle* second = NavHistoryCurrent(h)->handle;
  NavHistoryTruncate(h, 0, 1);
  EXPECT_TRUE(reader.freed.empty());
  NavHistoryTruncate(h, 0, h.count);
  EXPECT_EQ(reader.freed, (std::set<FsHandle*>{first, second}));
  EXPECT_EQ(NavHistoryCurrent(h), nullptr);
}

TEST_F(NavHistoryTest, AnEntryWithoutViewModeIsNoPlace) {
  NavigationHistory h;
  FileRef ref = Object(5);
  ref.viewMode = 0;
  NavHistoryPush(h, ref, true, {}, 0, 0);
  EXPECT_EQ(NavHistoryCurrent(h), nullptr);
  EXPECT_FALSE(NavHistoryPushCurrent(h));
}

}  // namespace
}  // namespace zova
