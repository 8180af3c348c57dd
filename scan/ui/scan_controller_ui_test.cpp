#include "scan/ui/scan_controller_ui.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/console_events.h"
#include "base/format_settings.h"
#include "base/message_ids.h"
#include "base/msgtext.h"
#include "device/device.h"
#include "raid/set.h"
#include "scan/scan_test_support.h"
#include "scan/ui/scan_params_dialog.h"
#include "ui/button.h"
#include "ui/dialog_run.h"
#include "ui/dialog_test_support.h"
#include "ui/item_dialog.h"
#include "ui/view_state.h"
#include "volume/stand_in_fs_test_support.h"

namespace zova {
namespace {

constexpr int64_t kSectors = 1'000'000;

// The file systems whose boxes the Scan Parameters dialog shows.
constexpr FsFacts kFactsA = {.type = test::kStandInTypeA, .name = "Alpha", .scanKind = kFsKindA, .scanBox = 2};
constexpr FsFacts kFactsB = {.type = test::kStandInTypeB, .name = "Beta", .scanKind = kFsKindB, .scanBox = 0};

const void* Texts(uint32_t, uint16_t* flags) {
  *flags |= kMessageFlagUtf8;
  return "?";
}

// The Scan Parameters answered as an unattended run answers it: Scan.
class ScanParamsRunTest : public DialogRunTest {
 protected:
  ScanParamsRunTest() {
    SetMessageTextCallback(Texts);
    SetKilobyteSetting(1000);
    UnattendedHook = [](Dialog&) {};
    state = DeviceScanStateCreate(device.get());
    request.firstSector = 0;
    request.lastSector = kSectors - 1;
    request.selectedModules = 1u | (1u << kFsKindA) | (1u << kFsKindB);
    request.moduleFlags.fill(kModuleFlagsDefault);
    request.moduleFlags[kFsKindB] = kModuleFlagsDefault | kModuleCalcRawSignatures;
  }
  ~ScanParamsRunTest() override {
    UnattendedHook = nullptr;
    ScanParamsDialogsFree();
    SetMessageTextCallback(nullptr);
  }
  test::StandInFileSystem a{kFactsA}, b{kFactsB};
  std::unique_ptr<DeviceObject> device = BareDevice(kSectors, 512);
  DeviceScanState* state = nullptr;  // the device's
  FullScanRequest request;
};

// What the dialog was shown comes back: the range, the kinds, jumping, the
// option words (a bit the kinds differ in stays each kind's), and the
// autosave interval of the frequency the old interval stood for.
TEST_F(ScanParamsRunTest, TheAcceptedRequestIsWhatTheDialogShowed) {
  const char16_t path[] = u"T:\\auto.log";
  std::copy(std::begin(path), std::end(path), state->save.autoSavePath);
  state->save.autoSaveInterval = 100 * 512;  // 0.1% of the range
  state->save.autoSaveKeepPrevious = true;
  ASSERT_TRUE(ScanParamsDialogRun(nullptr, *state, nullptr, request));
  EXPECT_FALSE(request.logLoaded);
  EXPECT_EQ(request.firstSector, 0);
  EXPECT_EQ(request.lastSector, kSectors - 1);
  EXPECT_EQ(request.selectedModules, 1u | (1u << kFsKindA) | (1u << kFsKindB));
  EXPECT_EQ(request.scanFlags, 0u);  // jumping
  EXPECT_EQ(request.moduleFlags[kFsKindA], kModuleFlagsDefault);
  EXPECT_EQ(request.moduleFlags[kFsKindB], kModuleFlagsDefault | kModuleCalcRawSignatures);
  EXPECT_EQ(std::u16string(request.autoSavePath), u"T:\\auto.log");
  EXPECT_EQ(request.autoSaveInterval, (kSectors - 1) / 1000 * 512);
  EXPECT_TRUE(request.autoSaveKeepPrevious);
  EXPECT_FALSE(request.newScan);
  EXPECT_FALSE(request.clearResults);
}

TEST_F(ScanParamsRunTest, WithoutAutosaveThePathStaysEmptyAndALinearRequestStaysLinear) {
  request.scanFlags = kScanFlagLinear;
  ASSERT_TRUE(ScanParamsDialogRun(nullptr, *state, nullptr, request));
  EXPECT_EQ(request.autoSavePath[0], 0);
  EXPECT_EQ(request.scanFlags, kScanFlagLinear);
}


// A calculation view without its parameters gets them from the RAID
// Calculation dialog before the Scan Parameters; cancelled there, nothing
// more is asked and the view stays without them.
class ScanParamsRaidTest : public DialogRunTest {
 protected:
  ScanParamsRaidTest() {
    SetMessageTextCallback(Texts);
    RaidSetInit(device->raidSet);
    device->raidSet.type = RaidType::Stripe;
    device->raidSet.flags = kRaidCalculated;
    for (int i = 0; i < 2; ++i) {
      DeviceListEntry e;
      e.descriptor.geometry.bytesPerSector = 512;
      e.descriptor.geometry.totalSectors = 1000;
      e.size = 1000;
      device->raidSet.members.push_back(e);
    }
    state = DeviceScanStateCreate(device.get());
    request.firstSector = 0;
    request.lastSector = 1999;
    request.selectedModules = kScanSelectRaidCalc;
  }
  ~ScanParamsRaidTest() override {
    ScanParamsDialogsFree();
    SetMessageTextCallback(nullptr);
  }
  std::unique_ptr<DeviceObject> device = BareDevice(2000, 512);
  DeviceScanState* state = nullptr;
  FullScanRequest request;
};

TEST_F(ScanParamsRaidTest, AViewWithoutParametersAsksForThemFirst) {
  if (!IsCompositeDevice(*device)) GTEST_SKIP() << "no composite device without a set";
  PostKey(kKeyEsc);  // the RAID Calculation dialog
  EXPECT_FALSE(ScanParamsDialogRun(nullptr, *state, nullptr, request));
  EXPECT_FALSE(device->raidSet.calcParams);
  EXPECT_EQ(EventQueueCount(), 0);

  PostKey(kKeyEnter);  // its defaults taken
  PostKey(kKeyEsc);    // the Scan Parameters cancelled
  EXPECT_FALSE(ScanParamsDialogRun(nullptr, *state, nullptr, request));
  ASSERT_TRUE(device->raidSet.calcParams);
  EXPECT_EQ(device->raidSet.calcParams->disks, 2);
}


const void* RawQuestionTexts(uint32_t id, uint16_t* flags) {
  *flags |= kMessageFlagUtf8;
  switch (id) {
    case kMsgIncludeRawSearch: return "Include Raw search";
    case kMsgRawTypesButton: return "&Raw: File Signatures...";
    case kMsgRawFindsMoreHint: return "Raw search finds more";
    case kMsgScanButton: return "Scan";
    case kMsgCancel: return "&Cancel";
    default: return "?";
  }
}

// The raw-search question of a volume scan: its box, the signatures that
// follow the box, and Scan or Cancel.
class RawQuestionTest : public DialogRunTest {
 protected:
  RawQuestionTest() {
    SetMessageTextCallback(RawQuestionTexts);
    state = DeviceScanStateCreate(device.get());
    request.selectedModules = kScanMaskRaw | (1u << kFsKindB);
    SetRawSignatureSelector([this](View*, DeviceScanState&, FullScanRequest&, uint32_t&) {
      ++selections;
      return false;
    });
  }
  ~RawQuestionTest() override {
    SetRawSignatureSelector(nullptr);
    SetMessageTextCallback(nullptr);
  }
  // The signatures button of the dialog that waits.
  static View* TypesButton(View* dialog) {
    for (int32_t i = 0; dialog && i < dialog->Count(); ++i)
      if (auto* b = dynamic_cast<Button*>(dialog->Subview(i)); b && b->command == kRawTypesCommand) return b;
    return nullptr;
  }
  static constexpr uint16_t kRawTypesCommand = kItemCommandBase + 3;
  std::unique_ptr<DeviceObject> device = BareDevice(kSectors, 512);
  DeviceScanState* state = nullptr;
  FullScanRequest request;
  UiScanController controller;
  int selections = 0;
};

// The box reads its text alone (no number after it, as a choice list of a
// message box would show); unchecked, the raw search leaves the request
// and its signatures cannot be chosen.
TEST_F(RawQuestionTest, TheBoxDecidesTheRawSearchAndItsSignatures) {
  std::vector<std::string> shown;
  bool enabledChecked = false, enabledUnchecked = true;
  app.onIdle = [&](View* dialog) {
    shown = Screen();
    enabledChecked = ViewIsEnabled(TypesButton(dialog));
    const int y = FindRow(shown, "Include Raw search");
    ASSERT_GE(y, 0);
    PostClick(int(shown[size_t(y)].find("Include Raw search")), y);
    app.onIdle = [&](View* again) {
      enabledUnchecked = ViewIsEnabled(TypesButton(again));
      PostKey(kKeyEnter);
    };
  };
  ASSERT_TRUE(controller.RawSearchQuestion(nullptr, *state, request));
  const int row = FindRow(shown, "Include Raw search");
  ASSERT_GE(row, 0);
  const std::string& line = shown[size_t(row)];
  const std::string after = line.substr(line.find("Include Raw search") + 18, 8);
  EXPECT_EQ(after, std::string(8, ' ')) << line;
  EXPECT_GE(FindRow(shown, "Raw: File Signatures..."), 0);
  EXPECT_GE(FindRow(shown, "Scan"), 0);
  EXPECT_TRUE(enabledChecked);
  EXPECT_FALSE(enabledUnchecked);
  EXPECT_EQ(request.selectedModules, 1u << kFsKindB);
}

// The signatures button opens the selection and shows the question again;
// Cancel then ends it with the request unchanged.
TEST_F(RawQuestionTest, TheSignaturesComeBackToTheQuestionAndCancelRefuses) {
  Steps({{"Raw: File Signatures...", {}, nullptr}}, kKeyEsc);
  EXPECT_FALSE(controller.RawSearchQuestion(nullptr, *state, request));
  EXPECT_EQ(selections, 1);
  EXPECT_EQ(request.selectedModules, kScanMaskRaw | (1u << kFsKindB));
}

}  // namespace
}  // namespace zova
