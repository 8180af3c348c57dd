// The Select sectors dialog driven by keys: the geometry columns and the
// count give the LBAs, and OK keeps the range consistent.
#include "device/ui/select_sectors.h"

#include <gtest/gtest.h>

#include "device/device_settings.h"
#include "ui/dialog_test_support.h"
#include "ui/events.h"

namespace zova {
namespace {

class SelectSectorsTest : public DialogRunTest {
 protected:
  SelectSectorsTest() {
    DevSettings().displayChs = false;
    SetSelectSectorsHexDisplay(false);
  }
  static void Tab(int n) {
    for (int i = 0; i < n; ++i) PostKey(kKeyTab);
  }
};

TEST_F(SelectSectorsTest, MebibyteColumnsAndCountGiveTheRange) {
  int64_t first = 100, number = 8;
  // First row: MiB 1, rest 1 is LBA 2049; then a count of 10.
  Tab(1);
  PostText("1");
  Tab(1);
  PostText("1");
  Tab(1);
  PostText("10");
  PostKey(kKeyEnter);
  ASSERT_TRUE(SelectSectorsDialog(nullptr, first, number, {}));
  EXPECT_EQ(first, 2049);
  EXPECT_EQ(number, 10);
}

TEST_F(SelectSectorsTest, ALastSectorBeforeTheFirstIsRefused) {
  int64_t first = 100, number = 8;
  // The last sector field: typing 99 makes the count 0, and OK is refused.
  Tab(6);
  PostText("99");
  PostKey(kKeyEnter);
  EXPECT_FALSE(SelectSectorsDialog(nullptr, first, number, {}));
  EXPECT_EQ(first, 100);
  EXPECT_EQ(number, 8);
}

TEST_F(SelectSectorsTest, ALastSectorEqualToTheFirstCountsOne) {
  int64_t first = 100, number = 8;
  Tab(6);
  PostText("100");
  PostKey(kKeyEnter);
  ASSERT_TRUE(SelectSectorsDialog(nullptr, first, number, {}));
  EXPECT_EQ(number, 1);
}

TEST_F(SelectSectorsTest, FocusOutsideTheRangeBecomesTheFirst) {
  int64_t first = 10, number = 5, focus = 12;
  uint32_t offset = 0;
  SelectSectorsRequest request;
  request.focus = &focus;
  request.offset = &offset;
  request.currentPosition = 77;
  // Focus row first: 500 lies outside [10, 15).
  PostText("500");
  PostKey(kKeyEnter);
  ASSERT_TRUE(SelectSectorsDialog(nullptr, first, number, request));
  EXPECT_EQ(focus, 10);
}

}  // namespace
}  // namespace zova
