#include <gtest/gtest.h>

#include <functional>

#include "app/device_dialog_test_support.h"
#include "app/select_disk_dialog.h"
#include "device/desc_release.h"
#include "device/ui/params_dialog.h"
#include "device/ui/params_dialog_view.h"
#include "ui/cluster.h"
#include "ui/dialog_run.h"
#include "ui/events.h"
#include "ui/input_line.h"

namespace zova {
namespace {

class SelectDiskAdvancedTest : public DeviceDialogTest {
 protected:
  SelectDiskAdvancedTest() : DeviceDialogTest({{"local/fat12.img.xz", "a.img"}}) {}
  ~SelectDiskAdvancedTest() override { DevParamsDialogFree(); }

  // Focuses the first BIOS disk, then opens the parameters dialog on it and
  // hands it to edit once it is up.
  int32_t RunAdvanced(SelectDiskTaskDialog& dialog, const std::function<void(DevParamsDialog&)>& edit) {
    PostKey(kKeyEnter);  // "BIOS Services"
    PostKey(kKeyTab);
    PostKey(kKeyDown);
    app.onIdle = [&](View*) {
      EXPECT_TRUE(dialog.state.candidateValid);
      described = dialog.state.candidate.accessMethod;
      app.onIdle = [&](View*) { edit(*DevParamsDialogInstance()); };
      ViewPostCommand(&dialog, kCmdAdvanced, 0);
    };
    SelectDiskRecord record;
    return DialogExecute(nullptr, &dialog, &record, sizeof record);
  }
  // A user's choice of the CHS calls instead of the extended ones the probe takes.
  static void ChooseChsCalls(DevParamsDialog& d) {
    ClusterSetValue(d.access[kAccessClusterBios], 0);
    ViewNotifyOwner(d.access[kAccessClusterBios], kCmdValueChanged);
  }

  DevAccessMethod described = DevAccessMethod::ImageFile;
};

TEST_F(SelectDiskAdvancedTest, AChosenAccessMethodReDescribesTheUnitAndOkOpensIt) {
  SelectDiskTaskDialog dialog;
  ASSERT_EQ(RunAdvanced(dialog,
                        [&](DevParamsDialog& d) {
                          d.retries->SetText(TextPtr("7"), false);  // kept across the new description
                          ChooseChsCalls(d);
                          ViewPostCommand(&d, kCmdOk, 0);
                        }),
            kCmdOk);
  EXPECT_EQ(described, DevAccessMethod::BiosExtended);  // what the probe chose
  ASSERT_TRUE(dialog.state.candidateValid);
  const DeviceDescriptor& chosen = dialog.state.candidate;
  EXPECT_EQ(chosen.unit, 0x80);
  EXPECT_EQ(chosen.accessMethod, DevAccessMethod::BiosChs);
  EXPECT_EQ(chosen.ioParams.retries, 7);
  // The CHS calls reach fewer sectors; the dialog keeps the new size, not the one it showed first.
  const DeviceGeometry& g = chosen.geometry;
  EXPECT_EQ(g.totalSectors, g.cylinders * g.heads * g.sectorsPerTrack);
  EXPECT_LT(g.totalSectors, SectorsOf(0));
}

TEST_F(SelectDiskAdvancedTest, CancelDescribesTheUnitAgainAsTheProbeChooses) {
  SelectDiskTaskDialog dialog;
  DevAccessMethod during = DevAccessMethod::ImageFile;
  EXPECT_EQ(RunAdvanced(dialog,
                        [&](DevParamsDialog& d) {
                          ChooseChsCalls(d);
                          during = dialog.state.candidate.accessMethod;
                          ViewPostCommand(&d, kCmdCancel, 0);
                        }),
            kDialogCutShort);  // Select Disk stays open
  EXPECT_EQ(during, DevAccessMethod::BiosChs);
  ASSERT_TRUE(dialog.state.candidateValid);
  EXPECT_EQ(dialog.state.candidate.accessMethod, DevAccessMethod::BiosExtended);
}

}  // namespace
}  // namespace zova
