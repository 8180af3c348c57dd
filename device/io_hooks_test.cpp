#include "device/io_hooks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "device/bios_backend.h"
#include "device/error_questions.h"
#include "device/run_guarded.h"
#include "device/test_image_machine.h"
#include "device/test_open_device.h"
#include "device/transfer.h"

namespace zova {
namespace {

constexpr uint32_t kSs = 512;
constexpr int64_t kBadSector = 5;
constexpr DevStatus kUncorrectable = 0x10;

// An error dialog that answers from a script: one answer per event pumped,
// Ignore once the script ran out.
struct ScriptedDialog : DevErrorDialog {
  std::vector<uint16_t> answers;
  size_t next = 0;
  int shown = 0;
  int hidden = 0;
  int freed = 0;
  std::string retry;  // the Retry button's states as set, "1" on, "0" off
};
ScriptedDialog* g_dialog = nullptr;

const DevIoHooks kScripted = {
    [] { return true; },
    [](DeviceObject& d) {
      ++g_dialog->shown;
      d.errorDialog = g_dialog;
    },
    [](DeviceObject&) {},
    [](DeviceObject&) { ++g_dialog->hidden; },
    [](DeviceObject&) { ++g_dialog->freed; },
    [](DeviceObject&, bool on) { g_dialog->retry += on ? '1' : '0'; },
    [](DeviceObject& d, bool) {
      ScriptedDialog& s = *g_dialog;
      const uint16_t answer = s.next < s.answers.size() ? s.answers[s.next++] : kActionIgnore;
      DevSetPendingAction(d, answer, false, true);
    },
};

// A progress window whose Abort the test presses; its confirmation answers
// as set.
class ScriptedWindow : public DevProgressWindow {
 public:
  bool AbortEnabled() const override { return true; }
  void Connect(DeviceObject&) override { connected = true; }
  void Disconnect() override { connected = false; }
  void PassAbort(bool confirmed) override { passed = confirmed ? "confirmed" : "requested"; }
  bool ConfirmAbort(DeviceObject&) override {
    ++asked;
    return confirm;
  }

  bool confirm = false;
  bool connected = false;
  int asked = 0;
  std::string passed;
};

class IoHooksTest : public ::testing::Test {
 protected:
  IoHooksTest() {
    folder_.Write("disk.img", std::string(100 * kSs, '\0'));
    folder_.Write("faults.txt", std::to_string(kBadSector) + " 1 unc\n");
    machine_ = std::make_unique<test::ImageMachine>(
        std::vector<std::string>{(folder_ / "disk.img").string() + ",faults=" + (folder_ / "faults.txt").string()},
        "");
    machine_->HookDisk([this](RealModeRegs&) {
      ++requests;
      return false;
    });
    g_dialog = &dialog;
    SetDevIoHooks(&kScripted);
    dev = test::OpenBiosDisk(0x80);
  }
  ~IoHooksTest() override {
    dev.reset();
    SetDevIoHooks(nullptr);
    g_dialog = nullptr;
  }

  // Sectors 0 to 9 inside one operation.
  DevStatus ReadTen(DevIoFlags flags = {}) {
    std::vector<uint8_t> buf(10 * kSs);
    DevOpBegin(*dev);
    const DevStatus s = DevReadWriteSectors(*dev, buf.data(), uint32_t(buf.size()), 0, nullptr, nullptr, flags, 0);
    DevOpEnd(*dev);
    return s;
  }

  test::TempFolder folder_{"zova-io-hooks"};
  std::unique_ptr<test::ImageMachine> machine_;
  ScriptedDialog dialog;
  test::DevicePtr dev;
  int requests = 0;
};

TEST_F(IoHooksTest, TheInstalledDialogIsAskedAndItsAnswersReachTheRequest) {
  ASSERT_TRUE(dev);
  dialog.answers = {kActionRetrySame, kActionIgnore};
  EXPECT_EQ(ReadTen(), kUncorrectable);
  EXPECT_EQ(dialog.next, 2u);
  EXPECT_EQ(dialog.shown, 1);  // once per request, refreshed for the retry
  EXPECT_EQ(dialog.hidden, 1);
  EXPECT_EQ(dev->dialogShown, 0);
  EXPECT_NE(std::u16string(dev->reportText).find(u"LBA: 5"), std::u16string::npos);
  EXPECT_EQ(dialog.retry.front(), '1');  // Retry is offered while the question waits
  EXPECT_EQ(dialog.retry.back(), '0');   // and taken away with the answer

  dialog.answers = {kActionAbort};
  dialog.next = 0;
  dev->badRun.length = 0;
  EXPECT_EQ(ReadTen(kIoPollAbort), kDevErrAborted);
  dev.reset();
  EXPECT_EQ(dialog.freed, 1) << "the dialog goes with its device";
}

TEST_F(IoHooksTest, WithoutHooksNothingIsAskedAndTheErrorComesBack) {
  ASSERT_TRUE(dev);
  SetDevIoHooks(nullptr);
  EXPECT_EQ(ReadTen(), kUncorrectable);
  EXPECT_EQ(dialog.shown, 0);
  EXPECT_EQ(dev->errorDialog, nullptr);
  EXPECT_NE(std::u16string(dev->reportText).find(u"LBA: 5"), std::u16string::npos);
}

// Abort pressed in the window between requests ends the next one before any
// hardware access once the window confirms it, and goes back to the window
// when the operation ends; declined, the request runs.
TEST_F(IoHooksTest, AnAbortFromTheAttachedWindowIsConfirmedByIt) {
  ASSERT_TRUE(dev);
  struct Run {
    ScriptedWindow window;
    DevStatus status = kDevOk;
  };
  const auto readWithAbort = [](DeviceObject& device, void* context) -> int32_t {
    Run& run = *static_cast<Run*>(context);
    EXPECT_TRUE(run.window.connected);
    DevProgressAbortPressed(device, false);
    std::vector<uint8_t> sector(kSs, 0xAA);
    run.status = DevReadWriteSectors(device, sector.data(), kSs, 50, nullptr, nullptr, kIoNone, 0);
    return 1;
  };
  for (const bool confirm : {true, false}) {
    SCOPED_TRACE(confirm ? "confirmed" : "declined");
    Run run;
    run.window.confirm = confirm;
    const int before = requests;
    EXPECT_EQ(DevRunGuarded(*dev, readWithAbort, &run, &run.window), 1);
    EXPECT_EQ(run.window.asked, 1);
    EXPECT_EQ(run.status, confirm ? kDevErrAborted : kDevOk);
    EXPECT_EQ(requests == before, confirm);
    EXPECT_EQ(run.window.passed, confirm ? "confirmed" : "");
    EXPECT_FALSE(run.window.connected);
    EXPECT_EQ(dev->progress.window, nullptr);
  }
}

// An Abort pressed before the first poll switched the window's abort on is
// not lost when the mode changes.
TEST_F(IoHooksTest, AnAbortPressedBeforeAbortIsEnabledStillCounts) {
  ASSERT_TRUE(dev);
  struct Run {
    ScriptedWindow window;
    DevStatus status = kDevOk;
  };
  const auto pressThenEnable = [](DeviceObject& device, void* context) -> int32_t {
    Run& run = *static_cast<Run*>(context);
    DevProgressAbortPressed(device, false);
    DevProgressAbortModeChanged(device);
    std::vector<uint8_t> sector(kSs, 0xAA);
    run.status = DevReadWriteSectors(device, sector.data(), kSs, 50, nullptr, nullptr, kIoNone, 0);
    return 1;
  };
  Run run;
  run.window.confirm = true;
  EXPECT_EQ(DevRunGuarded(*dev, pressThenEnable, &run, &run.window), 1);
  EXPECT_EQ(run.window.asked, 1);
  EXPECT_EQ(run.status, kDevErrAborted);
}

// A window whose Abort the user presses while it pumps, confirmed.
class PumpedWindow : public ScriptedWindow {
 public:
  void Connect(DeviceObject& device) override {
    ScriptedWindow::Connect(device);
    device_ = &device;
  }
  void Pump() override {
    if (++pumps == pressAt) DevProgressAbortPressed(*device_, false);
  }
  int pumps = 0;
  int pressAt = 3;

 private:
  DeviceObject* device_ = nullptr;
};

// A read of slow sectors takes several requests: the window pumps between
// them, and its Abort ends the read at the next one, not after the last.
TEST(IoHooksPumpTest, AnAbortReachesALongReadBetweenItsRequests) {
  constexpr int64_t kSectors = 1024;
  test::TempFolder folder{"zova-io-pump"};
  folder.Write("disk.img", std::string(size_t(kSectors) * kSs, '\x5A'));
  folder.Write("faults.txt", "0 " + std::to_string(kSectors) + " slow=1\n");
  test::ImageMachine machine(
      {(folder / "disk.img").string() + ",faults=" + (folder / "faults.txt").string()}, "");
  int requests = 0;
  machine.HookDisk([&requests](RealModeRegs&) {
    ++requests;
    return false;
  });
  test::DevicePtr dev = test::OpenBiosDisk(0x80);
  ASSERT_TRUE(dev);
  struct Run {
    PumpedWindow window;
    DevStatus status = kDevOk;
  };
  const auto read = [](DeviceObject& device, void* context) -> int32_t {
    Run& r = *static_cast<Run*>(context);
    std::vector<uint8_t> all(size_t(kSectors) * kSs);
    r.status = DevReadWriteSectors(device, all.data(), uint32_t(all.size()), 0, nullptr, nullptr,
                                   kIoPollAbort | kIoBypassCache | kIoRefresh | kIoNoKeep, 0);
    return 1;
  };
  Run whole;
  whole.window.pressAt = -1;
  EXPECT_EQ(DevRunGuarded(*dev, read, &whole, &whole.window), 1);
  EXPECT_EQ(whole.status, kDevOk);
  const int all = requests;
  ASSERT_GE(all, 4);
  EXPECT_GE(whole.window.pumps, 2) << "the window showed itself during the read";

  requests = 0;
  Run aborted;
  aborted.window.confirm = true;
  aborted.window.pressAt = 2;
  EXPECT_EQ(DevRunGuarded(*dev, read, &aborted, &aborted.window), 1);
  EXPECT_EQ(aborted.status, kDevErrAborted);
  EXPECT_EQ(aborted.window.asked, 1);
  EXPECT_GT(requests, 0) << aborted.window.pumps;
  EXPECT_LT(requests, all) << "the requests after the abort are not made";
}

}  // namespace
}  // namespace zova
