#include "scan/ui/scan_window_record.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "scan/scan_state.h"
#include "ui/progress.h"
#include "ui/static_text.h"
#include "ui/ui_test_support.h"

namespace zova {
namespace {

class ScanWindowRecordTest : public UiTest {};

// The record is the state's: a window that lets go leaves only the
// calculation's progress record, and the record goes with the state,
// pointing the line that showed it elsewhere before freeing it.
TEST_F(ScanWindowRecordTest, GoesWithTheStateAndTakesItsProgressRecord) {
  auto line = std::make_unique<StaticText>(MakeRect(0, 0, 40, 1), TextPtr(u"ready"), true, 0);
  auto state = std::make_unique<DeviceScanState>();
  EXPECT_EQ(ScanWindowFind(*state), nullptr);
  EXPECT_FALSE(ScanWindowBound(*state));
  EXPECT_EQ(ScanCalcProgress(*state), nullptr);

  ScanWindowRecord& record = ScanWindowOf(*state);
  EXPECT_EQ(&ScanWindowOf(*state), &record) << "one record a state";
  record.scanWindow = line.get();
  record.calcProgress = ProgressSubNew(line.get());
  record.progressWindow = record.calcProgress;
  EXPECT_TRUE(ScanWindowBound(*state));
  EXPECT_TRUE(ScanProgressShown(*state));
  EXPECT_EQ(ScanWindowView(*state), line.get());

  state->window.link->LetGo();
  EXPECT_FALSE(ScanWindowBound(*state));
  EXPECT_FALSE(ScanProgressShown(*state));
  EXPECT_NE(ScanCalcProgress(*state), nullptr) << "the calculation's record stays";

  state.reset();
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(line->text)), u"");
}

}  // namespace
}  // namespace zova
