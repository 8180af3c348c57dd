/*
 * Runs the dialog under the headless screen and checks what its closing command leaves in
 * descriptors, I/O parameters and run defaults. A modal run does not return until it ends, so each
 * test installs an idle callback first; the callback edits the controls, reports the edits as a
 * user would cause them and posts the closing command. Plain tests work on a descriptor or device
 * made in memory, while two further fixtures use a small image file, once opened directly and once
 * attached as a BIOS disk. The dialog, the settings and the run defaults are global, so the
 * fixtures undo what their tests change.
 */
#include "device/ui/params_dialog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <vector>

#include "base/dos_file.h"
#include "base/message_ids.h"
#include "base/msgtext.h"
#include "device/conv_buffers.h"
#include "device/desc_release.h"
#include "device/device_settings.h"
#include "device/device_units.h"
#include "device/enumerate.h"
#include "device/ui/params_dialog_view.h"
#include "ui/cluster.h"
#include "ui/combo_box.h"
#include "ui/dialog_page.h"
#include "ui/dialog_run.h"
#include "ui/dialog_test_support.h"
#include "ui/events.h"
#include "ui/input_line.h"
#include "host/test_temp_folder.h"

namespace zova {
namespace {

// Equals 20 cylinders x 16 heads x 64 sectors, so the C:H:S values and the LBA size of BiosDisk
// agree.
constexpr int64_t kDiskSectors = 20480;

// A BIOS disk as the probe leaves it, about to be opened.
DeviceDescriptor BiosDisk(DevAccessMethod method) {
  DeviceDescriptor d;
  d.interface = DevInterface::Bios;
  d.unit = 0x80;
  d.isPhysicalDevice = 1;
  d.accessMethod = method;
  // Bits 0 and 1 are set, one for each of the two items in the BIOS cluster.
  d.accessChoices = 0x3;
  d.geometry = {20, 16, 64, 512, kDiskSectors, 0, 0};
  d.capacity = {kDiskSectors * 512, 20, 16, 64, kDiskSectors, 512};
  return d;
}

// The starting values differ from what the tests expect, so a callback that did not run cannot
// pass for one that did.
struct ChangeLog {
  int calls = 0;
  int32_t choice = -1;
  DevAccessMethod method = DevAccessMethod::ImageFile;
};

bool RecordChange(DeviceDescriptor& d, int32_t choice, uint32_t, void* arg) {
  auto* log = static_cast<ChangeLog*>(arg);
  ++log->calls;
  log->choice = choice;
  // Taken during the call, which shows that the descriptor already holds the new method when the
  // callback sees it.
  log->method = d.accessMethod;
  return true;
}

class ParamsDialogTest : public DialogRunTest {
 protected:
  ParamsDialogTest() {
    request.openOnInterfacePage = 1;
    request.descriptor = &disk;
    ConvBuffersCreate();
  }
  ~ParamsDialogTest() override {
    // The kept dialog would otherwise carry over into the next test. An accepted run also writes
    // the run defaults, and one test sets read-only mode, so both records go back to their initial
    // state.
    DevParamsDialogFree();
    ConvBuffersFree();
    DevSettings() = {};
    IoParamsDefaults() = {};
  }
  // Runs the dialog; edit works on it once it is open, then the ending is
  // posted (none: the run ends cut short when the input is worked off).
  int32_t Run(const std::function<void(DevParamsDialog&)>& edit, uint16_t ending) {
    // Set before the run because DevParamsDialogRun blocks until the dialog ends. The instance is
    // looked up inside the callback, since the first run is what creates it.
    app.onIdle = [&, ending](View*) {
      DevParamsDialog& d = *DevParamsDialogInstance();
      edit(d);
      if (ending) ViewPostCommand(&d, ending, 0);
    };
    return DevParamsDialogRun(nullptr, request);
  }
  // What a user's edit of a control reports to the dialog.
  static void Changed(View* control, uint16_t code = kCmdValueChanged) { ViewNotifyOwner(control, code); }
  // Setting the text is followed by an explicit notice, and the dialog handles it before Type
  // returns; tests can check the enabling on the next line. ClusterSetValue is used without a
  // notice where the value matters just at OK.
  static void Type(InputLine* line, const char* text) {
    line->SetText(TextPtr(text), false);
    Changed(line, kCmdTextChanged);
  }

  DeviceDescriptor disk = BiosDisk(DevAccessMethod::BiosChs);
  DevParamsRequest request;
};

TEST_F(ParamsDialogTest, EditedErrorHandlingAndBufferValuesLandInTheParamsAndTheRunDefaults) {
  // The ATA timeout and reset fields need an ATA unit; on the BIOS disk of the fixture the
  // timeouts are disabled.
  disk.accessMethod = DevAccessMethod::AtaDirect;
  disk.interface = DevInterface::Ata;
  disk.unit = 0;
  ASSERT_EQ(Run(
                [&](DevParamsDialog& d) {
                  ClusterSetValue(d.ignoreErrors, 0x1);  // "always"
                  Type(d.retries, "5");
                  Type(d.seekRetries, "0");
                  ClusterSetValue(d.badFillerOn, 0);
                  Type(d.jumpSectors, "64");
                  ClusterSetValue(d.jumpReturn, 1);
                  Type(d.skipFiller, "FFFFFFFF");
                  Type(d.bufferSectors, "16");
                  Type(d.ataTimeout, "1234");
                  Type(d.atapiTimeout, "9990");  // not an ATAPI unit: ignored
                  ClusterSetValue(d.resetIfBusy, 0);
                  Type(d.resetTimeout, "5000");
                },
                kCmdOk),
            kCmdOk);
  const IoParams& p = disk.ioParams;
  // The boxes say "ignore" while the fields say "ask", so a ticked box is stored as 0.
  EXPECT_EQ(p.queryIoErrorsCfg, 0);
  EXPECT_EQ(p.queryIoErrors, 0);  // no operation open: "now" follows "always"
  EXPECT_EQ(p.queryNotReadyCfg, 1);
  EXPECT_EQ(p.queryNotReady, 1);
  EXPECT_EQ(p.retries, 5);
  EXPECT_EQ(p.seekRetries, 0);
  EXPECT_EQ(p.badFillerOn, 0);
  // Switching the filler off leaves its pattern as it was.
  EXPECT_EQ(p.badFiller, kBadFillerDefault);
  EXPECT_EQ(p.jumpSectors, 64);
  EXPECT_EQ(p.jumpReturn, 1);
  EXPECT_EQ(p.skipFiller, 0xFFFFFFFFu);
  // The box counts sectors and the record bytes: 16 x 512 = 8192.
  EXPECT_EQ(p.bufferBytes, 16 * 512);
  EXPECT_EQ(p.ataTimeout, MsToTimeoutUnits(1234));
  EXPECT_EQ(p.atapiTimeout, IoParams{}.atapiTimeout);
  EXPECT_EQ(p.ataResetIfBusy, 0);
  // The record holds a tenth of the number typed: 5000 becomes 500.
  EXPECT_EQ(p.ataResetTimeout, 500);
  // OK also copies a part of the values into the defaults of the run.
  const IoParams& run = IoParamsDefaults();
  EXPECT_EQ(run.retries, 5);
  EXPECT_EQ(run.jumpSectors, 64);
  EXPECT_EQ(run.bufferBytes, 16 * 512);
  EXPECT_EQ(run.ataTimeout, p.ataTimeout);
  EXPECT_EQ(run.skipFiller, 0xFFFFFFFFu);
  EXPECT_EQ(run.badFillerOn, IoParams{}.badFillerOn);  // not one of the run's defaults
}

TEST_F(ParamsDialogTest, CancelLeavesDescriptorAndParamsAsTheyWere) {
  // A copy taken before the run is the reference, so the test does not depend on the values
  // BiosDisk uses.
  const DeviceDescriptor before = disk;
  EXPECT_EQ(Run(
                [&](DevParamsDialog& d) {
                  Type(d.retries, "7");
                  Type(d.bufferSectors, "8");
                  ClusterSetValue(d.options, 0x1);
                  Type(d.cylinders, "99");
                },
                kCmdCancel),
            kCmdCancel);
  EXPECT_EQ(disk.ioParams.retries, before.ioParams.retries);
  EXPECT_EQ(disk.ioParams.bufferBytes, before.ioParams.bufferBytes);
  EXPECT_EQ(disk.options, before.options);
  EXPECT_EQ(disk.geometry.cylinders, before.geometry.cylinders);
  // The fixture resets the run defaults after each test, so a fresh IoParams is the right value to
  // compare with.
  EXPECT_EQ(IoParamsDefaults().retries, IoParams{}.retries);
}

TEST_F(ParamsDialogTest, TheAccessChoiceReDescribesThroughTheCallbackAndOkStoresTheMethod) {
  ChangeLog log;
  request.onChange = RecordChange;
  request.onChangeArg = &log;
  ASSERT_EQ(Run(
                [&](DevParamsDialog& d) {
                  EXPECT_TRUE(d.access[kAccessClusterBios]->ItemEnabled(1));
                  ClusterSetValue(d.access[kAccessClusterBios], 1);
                  // The notice is needed here: the callback hangs on the change of the cluster.
                  // The count of 1 below shows that OK does not call it a second time.
                  Changed(d.access[kAccessClusterBios]);
                },
                kCmdOk),
            kCmdOk);
  EXPECT_EQ(log.calls, 1);
  EXPECT_EQ(log.choice, 1);
  EXPECT_EQ(log.method, DevAccessMethod::BiosExtended);
  EXPECT_EQ(disk.accessMethod, DevAccessMethod::BiosExtended);
}

TEST_F(ParamsDialogTest, WithoutACallbackNoAccessItemNorSectorSizeIsOffered) {
  // An opened device in place of a descriptor, and no onChange in the request. The access method
  // and sector size are then fixed, while C:H:S stays editable.
  DeviceObject device;
  device.descriptor = disk;
  device.geometry = disk.geometry;
  request.descriptor = nullptr;
  request.device = &device;
  ASSERT_EQ(Run(
                [&](DevParamsDialog& d) {
                  EXPECT_FALSE(d.access[kAccessClusterBios]->ItemEnabled(0));
                  EXPECT_FALSE(d.access[kAccessClusterBios]->ItemEnabled(1));
                  EXPECT_TRUE(d.bytesPerSector->state & kStateDisabled);
                  EXPECT_TRUE(d.lbaSize->state & kStateDisabled);
                  EXPECT_FALSE(d.cylinders->state & kStateDisabled);
                  // A BIOS disk has no ATA timeouts.
                  EXPECT_TRUE(d.ataTimeout->state & kStateDisabled);
                  EXPECT_TRUE(d.atapiTimeout->state & kStateDisabled);
                  // Text put into a disabled field must not reach the parameters; the heads typed
                  // next to it must.
                  Type(d.ataTimeout, "50");
                  Type(d.heads, "255");
                },
                kCmdOk),
            kCmdOk);
  EXPECT_EQ(device.descriptor.ioParams.ataTimeout, IoParams{}.ataTimeout);
  // The geometry exists twice, in the descriptor and in the device itself, and OK has to update
  // both.
  EXPECT_EQ(device.descriptor.geometry.heads, 255);
  EXPECT_EQ(device.geometry.heads, 255);
  EXPECT_EQ(device.descriptor.accessMethod, DevAccessMethod::BiosChs);
}

TEST_F(ParamsDialogTest, TheNowBoxesCountOnlyWhileAnOperationRunsOnTheDevice) {
  DeviceObject device;
  device.descriptor = disk;
  device.geometry = disk.geometry;
  request.descriptor = nullptr;
  request.device = &device;
  // With depth 0 no operation is running, and the "now" state copies "always": errors end as 1/1
  // and not-ready as 0/0. With depth 1 the two are separate: errors end as 1/0 and not-ready as
  // 0/1, configured value first.
  for (const int32_t depth : {0, 1}) {
    SCOPED_TRACE(depth);
    device.progress.ignoreDepth = depth;
    // The first pass stored its result in the same device, so the second starts again from default
    // parameters.
    device.descriptor.ioParams = IoParams{};
    ASSERT_EQ(Run(
                  [&](DevParamsDialog& d) {
                    EXPECT_EQ(d.ignoreErrors->ItemEnabled(1), depth > 0);
                    ClusterSetValue(d.ignoreErrors, 0x2);    // "now" only
                    ClusterSetValue(d.noWaitNotReady, 0x1);  // "always" only
                  },
                  kCmdOk),
              kCmdOk);
    const IoParams& p = device.descriptor.ioParams;
    EXPECT_EQ(p.queryIoErrorsCfg, 1);
    EXPECT_EQ(p.queryIoErrors, depth > 0 ? 0 : 1);
    EXPECT_EQ(p.queryNotReadyCfg, 0);
    EXPECT_EQ(p.queryNotReady, depth > 0 ? 1 : 0);
  }
}

TEST_F(ParamsDialogTest, TheHexEditorBoxIsTheInverseOfItsByte) {
  // A byte of 1 shows as an empty box, and ticking the box writes 0 back.
  uint8_t showPartitions = 1;
  request.showHexEditor = 1;
  request.hexEditorOut = &showPartitions;
  ASSERT_EQ(Run(
                [&](DevParamsDialog& d) {
                  EXPECT_TRUE(d.hexEditor->state & kStateVisible);
                  EXPECT_EQ(d.hexEditor->value, 0u);
                  ClusterSetValue(d.hexEditor, 1);
                },
                kCmdOk),
            kCmdOk);
  EXPECT_EQ(showPartitions, 0);
}

TEST_F(ParamsDialogTest, ABadBufferSizeKeepsTheDialogOnTheAdditionalPage) {
  // Zero, a number that is too large and a text that is no number.
  const char* const sizes[] = {"0", "100000", "x"};
  std::vector<int32_t> pages;
  // Each refused OK is looked at when the dialog is idle again, then the next size goes in.
  std::function<void(size_t)> step = [&](size_t i) {
    DevParamsDialog& d = *DevParamsDialogInstance();
    if (i > 0) pages.push_back(ItemBarGetCurrent(d.pages));
    if (i == std::size(sizes)) return;
    // Moving to another page first proves that the refusal itself brought the Additional page
    // back.
    TabBarSelect(d.pages, kDevParamsPageErrors);
    Type(d.bufferSectors, sizes[i]);
    // A valid value beside the bad one: it must not be stored either, because nothing is written
    // until all fields pass.
    Type(d.retries, "3");
    ViewPostCommand(&d, kCmdOk, 0);
    app.onIdle = [&, i](View*) { step(i + 1); };
  };
  // The ending is 0 because the steps post their own OK commands.
  EXPECT_EQ(Run([&](DevParamsDialog&) { step(0); }, 0), kDialogCutShort);
  EXPECT_EQ(pages, std::vector<int32_t>(std::size(sizes), kDevParamsPageAdditional));
  EXPECT_EQ(disk.ioParams.bufferBytes, IoParams{}.bufferBytes);
  EXPECT_EQ(disk.ioParams.retries, IoParams{}.retries);
}

TEST_F(ParamsDialogTest, AChosenSectorSizeRescalesTheLbaSizeOnlyForPowersOfTwo) {
  struct Case {
    const char* bytes;
    int64_t lbaSize;
  };
  // From 512 to 4096 bytes the factor is 8, so 20480 sectors become 2560 and the disk keeps its
  // size in bytes. 1000 is no power of two, so the count stays at 20480.
  for (const Case& c : {Case{"4096", kDiskSectors / 8}, Case{"1000", kDiskSectors}}) {
    SCOPED_TRACE(c.bytes);
    disk = BiosDisk(DevAccessMethod::BiosChs);
    ChangeLog log;
    // Without a callback the sector size field would be disabled.
    request.onChange = RecordChange;
    request.onChangeArg = &log;
    ASSERT_EQ(Run([&](DevParamsDialog& d) { Type(d.bytesPerSector, c.bytes); }, kCmdOk), kCmdOk);
    EXPECT_EQ(disk.geometry.bytesPerSector, uint32_t(std::atoi(c.bytes)));
    EXPECT_EQ(disk.geometry.totalSectors, c.lbaSize);
  }
}

TEST_F(ParamsDialogTest, JumpsOfZeroClearAndDisableReadBack) {
  // Starts above zero so that the read-back box is enabled and ticked before the edit.
  disk.ioParams.jumpSectors = 32;
  disk.ioParams.jumpReturn = 1;
  ASSERT_EQ(Run(
                [&](DevParamsDialog& d) {
                  EXPECT_FALSE(d.jumpReturn->state & kStateDisabled);
                  Type(d.jumpSectors, "0");
                  EXPECT_TRUE(d.jumpReturn->state & kStateDisabled);
                  // The tick is cleared together with the disabling, at the moment of the edit and
                  // not at OK.
                  EXPECT_EQ(d.jumpReturn->value, 0u);
                },
                kCmdOk),
            kCmdOk);
  EXPECT_EQ(disk.ioParams.jumpSectors, 0);
  EXPECT_EQ(disk.ioParams.jumpReturn, 0);
}

TEST_F(ParamsDialogTest, WritingIsAllowedOnlyAfterTheRiskQuestionAndNeverInReadOnlyMode) {
  struct Case {
    bool readOnly;
    bool alreadyAllowed;
    bool expected;
  };
  // The question (or the refusal) is answered with Esc.
  for (const Case& c : {Case{true, false, false}, Case{true, true, false}, Case{false, false, false},
                        Case{false, true, true}}) {
    SCOPED_TRACE(testing::Message() << c.readOnly << c.alreadyAllowed);
    disk = BiosDisk(DevAccessMethod::BiosChs);
    if (c.alreadyAllowed) disk.options |= kDevOptionWriteAllowed;
    DevSettings().readOnly = c.readOnly;
    ASSERT_EQ(Run(
                  [&](DevParamsDialog& d) {
                    ClusterSetValue(d.allowWrite, 1);
                    // The key has to wait in the queue before the notice goes out, because the box
                    // opens inside Changed and needs its answer there.
                    PostKey(kKeyEsc);
                    Changed(d.allowWrite);
                  },
                  kCmdOk),
              kCmdOk);
    EXPECT_EQ((disk.options & kDevOptionWriteAllowed) != 0, c.expected);
  }
}

// Listed as the first base of the fixtures below, so the folder and its file exist before
// DialogRunTest is constructed with their path, and are removed after it is gone.
struct ImageFolder {
  ImageFolder() { folder.Write("s.img", std::string(4096, 's')); }
  test::TempFolder folder{"zova-params"};
};

class ImageParamsTest : public ImageFolder, public DialogRunTest {
 protected:
  ImageParamsTest() : DialogRunTest({"--drive", "T=" + folder.path().string()}) {
    ConvBuffersCreate();
    EXPECT_TRUE(DevOpenImageFile(DevInterface::Image, kAccessChoiceAuto, kDevFlagsUnset, image, u"T:\\S.IMG"));
    request.openOnInterfacePage = 1;
    request.descriptor = &image;
  }
  ~ImageParamsTest() override {
    DevParamsDialogFree();
    // The descriptor holds an open image handle; it is released after the dialog that worked on it
    // is gone.
    DescRelease(image);
    ConvBuffersFree();
  }
  // Tries a real write of one byte at offset 0 instead of trusting the option bit. The handle is
  // read from the descriptor at each call, so a reopened image is tested through its new handle.
  bool Writable() {
    uint32_t written = 0;
    return DosSeekHandle(image.imageHandle, 0, kDosSeekStart) == 0 &&
           DosWriteHandle(image.imageHandle, "W", 1, &written) && written == 1;
  }

  DeviceDescriptor image;
  DevParamsRequest request;
};

TEST_F(ImageParamsTest, RwAccessReopensTheImageOnOkOnlyAndCancelKeepsItReadOnly) {
  // For an image file the RW Access box is kept in this option bit; it is clear after opening.
  ASSERT_EQ(image.options & kDevOptionDma, 0);
  // Cancel has to come first: OK leaves the image open for writing, and the check for read-only
  // access would then fail.
  for (const uint16_t ending : {kCmdCancel, kCmdOk}) {
    SCOPED_TRACE(ending);
    app.onIdle = [&](View*) {
      DevParamsDialog& d = *DevParamsDialogInstance();
      EXPECT_TRUE(d.rwAccess->state & kStateVisible);
      EXPECT_FALSE(d.options->state & kStateVisible);
      ClusterSetValue(d.rwAccess, 1);
      ViewNotifyOwner(d.rwAccess, kCmdValueChanged);
      ViewPostCommand(&d, ending, 0);
    };
    ASSERT_EQ(DevParamsDialogRun(nullptr, request), ending);
    EXPECT_EQ((image.options & kDevOptionDma) != 0, ending == kCmdOk);
    EXPECT_EQ(Writable(), ending == kCmdOk);
    EXPECT_EQ(image.accessMethod, DevAccessMethod::ImageFile);
  }
}

std::vector<uint32_t> g_textsAsked;  // the message ids the boxes looked up

const void* RecordText(uint32_t id, uint16_t*) {
  // The list is global because the callback is a plain function without an argument for state. It
  // outlives a test, so the test clears it before the run.
  g_textsAsked.push_back(id);
  return nullptr;
}

// The image as BIOS disk 80h, attached without rw.
class AttachedReadOnlyParamsTest : public ImageFolder, public DialogRunTest {
 protected:
  AttachedReadOnlyParamsTest() : DialogRunTest({"--disk", (folder.path() / "s.img").string()}) {
    std::string error;
    EXPECT_TRUE(m.machine().attachDisks(error)) << error;
    ConvBuffersCreate();
    SetMessageTextCallback(RecordText);
    // Ties the descriptor to the attached disk, whose read-only state the dialog has to find out.
    disk.backendUnit = 0x80;
    request.openOnInterfacePage = 1;
    request.descriptor = &disk;
  }
  ~AttachedReadOnlyParamsTest() override {
    DevParamsDialogFree();
    ConvBuffersFree();
    // The callback is global too; left in place it would go on recording in later tests.
    SetMessageTextCallback(nullptr);
  }

  DeviceDescriptor disk = BiosDisk(DevAccessMethod::BiosChs);
  DevParamsRequest request;
};

TEST_F(AttachedReadOnlyParamsTest, AllowWriteIsRefusedSayingTheDiskIsAttachedReadOnly) {
  g_textsAsked.clear();
  app.onIdle = [&](View*) {
    DevParamsDialog& d = *DevParamsDialogInstance();
    ClusterSetValue(d.allowWrite, 1);
    // Queued ahead of the notice, as the refusal box opens while the notice is handled.
    PostKey(kKeyEnter);
    ViewNotifyOwner(d.allowWrite, kCmdValueChanged);
    ViewPostCommand(&d, kCmdOk, 0);
  };
  DevParamsDialogRun(nullptr, request);
  // The boxes are told apart by the message ids they look up: the refusal must be among them and
  // the risk question must not.
  EXPECT_NE(std::find(g_textsAsked.begin(), g_textsAsked.end(), kMsgAttachedReadOnly), g_textsAsked.end());
  EXPECT_EQ(std::find(g_textsAsked.begin(), g_textsAsked.end(), kMsgDirectWrite), g_textsAsked.end())
      << "no risk question for what cannot be written";
  EXPECT_EQ(disk.options & kDevOptionWriteAllowed, 0);
}

}  // namespace
}  // namespace zova
