#include "recovery/ui/sector_list_dialog.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "recovery/recovery_run.h"
#include "ui/dialog_test_support.h"
#include "ui/events.h"

namespace zova {
namespace {

const void* ListTexts(uint32_t id, uint16_t* flags) {
  *flags |= kMessageFlagUtf8;
  switch (id) {
    case 3576: return "paths";
    case 3577: return "virtual clusters";
    case 3578: return "inline data";
    case 3579: return "sectors";
    case 3580: return "bytes";
    case 3585: return "Specified ranges only:";
    case 3586: return "Sector ranges...";
    default: return "Text";
  }
}

// The range dialog as the program installs it: it loads two ranges.
bool LoadTwo(View*, SectorRangeSet& set) {
  set.entries = {{0, 512}, {4096, 8192}};
  return true;
}

class SectorListDialogTest : public DialogRunTest {
 protected:
  SectorListDialogTest() {
    SetMessageTextCallback(ListTexts);
    SetSectorRangesEditor(LoadTwo);
  }
  ~SectorListDialogTest() override {
    SetSectorRangesEditor(nullptr);
    SetMessageTextCallback(nullptr);
  }
  // Presses "Sector ranges...", keeps the dialog shown again, then ends
  // it with the key.
  void LoadRangesThen(uint16_t key) {
    step = 0;
    idle = [this, key](View*) {
      app.onIdle = idle;
      const std::vector<std::string> rows = Screen();
      if (step++ == 0) {
        const int y = FindRow(rows, "Sector ranges...");
        if (y >= 0) PostClick(int(rows[size_t(y)].find("Sector ranges...")) + 1, y);
        return;
      }
      again = rows;
      app.onIdle = nullptr;
      PostKey(key);
    };
    app.onIdle = idle;
  }
  int step = 0;
  std::function<void(View*)> idle;
  std::vector<std::string> again;
};

TEST_F(SectorListDialogTest, LoadedRangesAreCountedAndRuleOutVirtualClusters) {
  SectorListOptions o;
  o.virtualRuns = o.inlineData = o.paths = true;
  std::u16string path = u"T:\\list.txt";
  LoadRangesThen(kKeyEnter);
  ASSERT_TRUE(SectorListDialogRun(path, o));
  const int y = FindRow(again, "Specified ranges only:");
  ASSERT_GE(y, 0);
  EXPECT_NE(again[size_t(y)].find("(2)"), std::string::npos) << again[size_t(y)];
  EXPECT_EQ(o.ranges.entries.size(), 2u);
  EXPECT_FALSE(o.virtualRuns) << "cleared while ranges are loaded";
  EXPECT_TRUE(o.paths && o.inlineData) << "the other choices were kept across the range dialog";
  EXPECT_EQ(path, u"T:\\list.txt");
}

TEST_F(SectorListDialogTest, CancelFreesTheLoadedRanges) {
  SectorListOptions o;
  std::u16string path = u"T:\\list.txt";
  LoadRangesThen(kKeyEsc);
  EXPECT_FALSE(SectorListDialogRun(path, o));
  EXPECT_FALSE(again.empty()) << "the dialog came back after the range dialog";
  EXPECT_TRUE(o.ranges.entries.empty());
}

}  // namespace
}  // namespace zova
