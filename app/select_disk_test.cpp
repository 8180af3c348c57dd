/*
 * Drives the disk selection dialog with queued keys and clicks and checks what it returns. Keys
 * are posted before the dialog runs, so a test lays down its whole path in advance and the modal
 * loop consumes it in that order. Tests that need a look inside build a SelectDiskTaskDialog and
 * run it through DialogExecute; the others call SelectDiskDialog and see the request and the
 * descriptor. A descriptor that comes back with a reference is released by the test.
 */
#include "app/select_disk.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/device_dialog_test_support.h"
#include "app/select_disk_dialog.h"
#include "device/image_list.h"
#include "device/desc_release.h"
#include "ui/button.h"
#include "ui/dialog_run.h"

namespace zova {
namespace {

constexpr uint16_t kKeyEnd = 0x4F00;

class SelectDiskTest : public DeviceDialogTest {
 protected:
  // The two images serve as two hard disks, whose BIOS numbers start at 0x80: b.img is the second
  // and so 0x81.
  SelectDiskTest() : DeviceDialogTest({{"local/fat12.img.xz", "a.img"}, {"local/fat16.img.xz", "b.img"}}) {}
};

TEST_F(SelectDiskTest, TheSecondBiosDiskIsChosenByKeys) {
  ASSERT_FALSE(paths[0].empty());
  PostKey(kKeyEnter);  // the focused task, "BIOS Services"
  PostKey(kKeyTab);    // to the device list
  PostKey(kKeyDown);   // its first row
  PostKey(kKeyDown);   // the second
  PostKey(kKeyEnter);
  uint16_t request = 0;
  DeviceDescriptor chosen;
  ASSERT_TRUE(SelectDiskDialog(nullptr, &request, &chosen));
  EXPECT_EQ(request, 0);
  EXPECT_EQ(chosen.interface, DevInterface::Bios);
  EXPECT_EQ(chosen.unit, 0x81);
  EXPECT_EQ(chosen.geometry.totalSectors, SectorsOf(1));
  EXPECT_NE(chosen.refCounter, nullptr);  // the reference is the caller's now
  EXPECT_EQ(SelectDiskValues().lastUnit, 0x81);
  EXPECT_EQ(SelectDiskValues().lastTask, int32_t(DevInterface::Bios));
  DescRelease(chosen);
}

// Tab shows the first row focused before any key moved there: Enter opens
// that disk.
TEST_F(SelectDiskTest, EnterOpensTheRowShownFocused) {
  PostKey(kKeyEnter);  // "BIOS Services"
  PostKey(kKeyTab);
  PostKey(kKeyEnter);
  uint16_t request = 0;
  DeviceDescriptor chosen;
  ASSERT_TRUE(SelectDiskDialog(nullptr, &request, &chosen));
  EXPECT_EQ(chosen.interface, DevInterface::Bios);
  EXPECT_EQ(chosen.unit, 0x80);
  DescRelease(chosen);
}

TEST_F(SelectDiskTest, CancelChoosesNothing) {
  PostKey(kKeyEnter);
  PostKey(kKeyTab);
  PostKey(kKeyEnd);
  PostKey(kKeyEsc);
  // Preset to a nonzero offer, so the last check proves that cancelling leaves the caller's value
  // alone.
  uint16_t request = kSelectOfferRaid;
  DeviceDescriptor chosen;
  EXPECT_FALSE(SelectDiskDialog(nullptr, &request, &chosen));
  EXPECT_EQ(chosen.refCounter, nullptr);
  EXPECT_EQ(chosen.unit, -1);
  EXPECT_EQ(request, kSelectOfferRaid);
}

TEST_F(SelectDiskTest, TheFirstRunShowsNoTaskAndOkStaysShut) {
  SelectDiskTaskDialog dialog;
  SelectDiskRecord record;
  // Posted from idle, when the dialog is already running. The click on OK must not end it, so the
  // run is expected to end as cut short.
  app.onIdle = [&](View*) { PostClickOn(dialog.ok); };
  EXPECT_EQ(DialogExecute(nullptr, &dialog, &record, sizeof record), kDialogCutShort);  // still open
  EXPECT_EQ(dialog.state.current, kTaskNone);
  // Focus and current task are separate: item 1 has the focus while no task is current.
  EXPECT_EQ(dialog.tasks->focused, 1);  // "BIOS Services"
  EXPECT_EQ(dialog.state.rowCount, 0);
}

TEST_F(SelectDiskTest, TaskItemsAreOfferedOnlyWhenAskedAndEndTheDialog) {
  {
    SelectDiskTaskDialog dialog;
    SelectDiskRecord record;
    EXPECT_EQ(DialogExecute(nullptr, &dialog, &record, sizeof record), kDialogCutShort);
    EXPECT_EQ(dialog.tasks->count, 5);
  }
  Drain();
  PostKey(kKeyEnd);  // "Copy Sectors", the last of seven
  // Both offers go in as bits, and the same variable comes back holding just the chosen one.
  uint16_t request = kSelectOfferRaid | kSelectOfferCopy;
  DeviceDescriptor chosen;
  EXPECT_TRUE(SelectDiskDialog(nullptr, &request, &chosen));
  EXPECT_EQ(request, kSelectOfferCopy);
  EXPECT_EQ(chosen.refCounter, nullptr);
}

bool TwoFilesChosen(View*, const char*, uint16_t, uint32_t flags, char16_t* buffer, int32_t length) {
  // The folder comes first, then the names, each ended by a NUL; the last written NUL and the
  // literal's own one close the list, 17 units in all.
  static const char16_t kAnswer[] = u"T:\\\0a.img\0b.img\0";
  if (!(flags & 0x1000) || length < int32_t(std::size(kAnswer))) return false;
  std::copy(std::begin(kAnswer), std::end(kAnswer), buffer);
  return true;
}

TEST_F(SelectDiskTest, ImageFilesChosenInTheFileDialogAreListedAndTheLastIsFocused) {
  SelectDiskFileDialogHook = TwoFilesChosen;
  PostKey(kKeyEnd);  // "Disk Images / Logs": no image yet, so the file dialog opens at once
  PostKey(kKeyTab);
  PostKey(kKeyEnter);  // the focused row, b.img
  uint16_t request = 0;
  DeviceDescriptor chosen;
  ASSERT_TRUE(SelectDiskDialog(nullptr, &request, &chosen));
  EXPECT_EQ(chosen.interface, DevInterface::Image);
  EXPECT_EQ(chosen.geometry.totalSectors, SectorsOf(1));
  char16_t name[kDevPathUnits];
  ImageListName(0, name, kDevPathUnits);  // the newest first
  EXPECT_EQ(std::u16string(name), u"T:\\b.img");
  ImageListName(1, name, kDevPathUnits);
  EXPECT_EQ(std::u16string(name), u"T:\\a.img");
  DescRelease(chosen);
}

}  // namespace
}  // namespace zova
