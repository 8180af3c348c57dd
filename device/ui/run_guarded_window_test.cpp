#include "device/ui/run_guarded_window.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "device/device_settings.h"
#include "device/error_questions.h"
#include "device/ui/error_dialog.h"
#include "device/ui/faulty_disk_test_support.h"
#include "host/bios_keyboard.h"
#include "ui/button.h"
#include "ui/progress_window.h"

namespace zova {
namespace {

constexpr uint16_t kKeyY = 0x1500;
constexpr uint16_t kKeyN = 0x3100;
constexpr const char* kAbortQuestion = "Do you wish to abort?";

class RunGuardedTest : public test::FaultyDiskTest {
 protected:
  ~RunGuardedTest() override { ProgressClose(window); }

  ProgressFull* OpenWindow() {
    ProgressFull* p = ProgressOpen(TextPtr("Reading"), nullptr);
    ProgressEnableAbort(p);
    ProgressSetPercent(p, 1);
    window = p;
    return p;
  }
  // Presses Abort of the progress window.
  void PressAbort() { static_cast<ProgressFull*>(window)->dialog->EndModal(kCmdCancel); }
  // The next idle step answers the confirmation box with the key, noting
  // whether it asked the abort question.
  void AnswerConfirmation(uint16_t key, char ch, std::function<void()> then = nullptr) {
    app.onIdle = [this, key, ch, then](View*) {
      asked = FindRow(Screen(), kAbortQuestion) >= 0;
      PostKey(key, uint8_t(ch));
      if (then) then();
    };
  }
  // Runs fn as the operation, with the window attached.
  template <typename Fn>
  int32_t RunWithWindow(Fn fn) {
    struct Context {
      Fn* fn;
    } context{&fn};
    return DevRunGuarded(
        *dev, [](DeviceObject& device, void* c) -> int32_t { return (*static_cast<Context*>(c)->fn)(device); },
        &context, &window, 0);
  }

  Progress* window = nullptr;
  bool asked = false;
};

TEST_F(RunGuardedTest, ABusyDeviceRunsNothingAndLeavesTheCallersWindowAlone) {
  ASSERT_TRUE(dev);
  ProgressFull* p = OpenWindow();
  dev->busy = 1;
  int calls = 0;
  const auto count = [&](DeviceObject&) {
    ++calls;
    return 5;
  };
  EXPECT_EQ(RunWithWindow(count), 0);
  EXPECT_EQ(calls, 0);
  EXPECT_FALSE(p->quick);
  EXPECT_EQ(p->callback, nullptr);
  EXPECT_EQ(dev->progress.window, nullptr);

  dev->busy = 0;
  EXPECT_EQ(RunWithWindow([&](DeviceObject& device) {
              EXPECT_EQ(DevAttachedProgress(device), p);
              EXPECT_TRUE(device.progress.abortEnabled);
              EXPECT_TRUE(p->quick);
              EXPECT_NE(p->callback, nullptr);
              return count(device);
            }),
            5);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(window, p);  // the caller's window stays open
  EXPECT_FALSE(p->quick);
  EXPECT_EQ(p->callback, nullptr);
  EXPECT_EQ(dev->progress.window, nullptr);
  EXPECT_EQ(dev->busy, 0);
}

TEST_F(RunGuardedTest, AWindowOfItsOwnIsClosedAfterwardsAlsoWhenTheCallbackThrows) {
  ASSERT_TRUE(dev);
  const DevGuardedCallback seesWindow = [](DeviceObject& device, void*) -> int32_t {
    EXPECT_NE(device.progress.window, nullptr);
    EXPECT_TRUE(static_cast<ProgressFull*>(DevAttachedProgress(device))->quick);
    return 1;
  };
  const DevGuardedCallback throws = [](DeviceObject& device, void* c) -> int32_t {
    EXPECT_NE(device.progress.window, nullptr);
    *static_cast<Progress**>(c) = DevAttachedProgress(device);
    throw 3;
  };
  EXPECT_EQ(DevRunGuarded(*dev, seesWindow, nullptr, kDevOwnProgress, 0), 1);
  EXPECT_EQ(*kDevOwnProgress, nullptr);
  Progress* seen = nullptr;
  EXPECT_THROW(DevRunGuarded(*dev, throws, &seen, kDevOwnProgress, 0), int);
  EXPECT_NE(seen, nullptr);
  EXPECT_EQ(*kDevOwnProgress, nullptr);
  // A variable that holds none gets the window for the call only.
  seen = nullptr;
  EXPECT_THROW(DevRunGuarded(*dev, throws, &seen, &window, 0), int);
  EXPECT_NE(seen, nullptr);
  EXPECT_EQ(window, nullptr);
  EXPECT_EQ(ProgressCurrent(), nullptr);
  EXPECT_EQ(dev->progress.window, nullptr);
  EXPECT_EQ(dev->progress.ignoreDepth, 0);
  EXPECT_EQ(dev->busy, 0);
}

// Abort in the progress window while the error dialog is up for a sector
// that is being retried: the confirmation decides whether the request ends
// as aborted.
TEST_F(RunGuardedTest, AbortDuringAFaultedReadIsConfirmedFirst) {
  ASSERT_TRUE(dev);
  OpenWindow();
  DevStatus status = kDevOk;
  const auto read = [&](DeviceObject&) {
    status = ReadTen();
    return 1;
  };
  // The first try of the bad sector opens the error dialog; Abort comes
  // during the second.
  onTryOfBad = [this] {
    if (triesOfBad != 2) return;
    EXPECT_TRUE(dev->dialogShown);
    PressAbort();
  };

  AnswerConfirmation(kKeyY, 'y');
  RunWithWindow(read);
  EXPECT_TRUE(asked);
  EXPECT_EQ(status, kDevErrAborted);
  EXPECT_EQ(triesOfBad, 2);
  EXPECT_TRUE(ProgressQueryAbort(window));  // passed on to the window, which the caller polls

  // No: the retries go on, then the error dialog has the keys again:
  // Ignore for both bad sectors.
  dev->badRun.length = 0;
  triesOfBad = 0;
  asked = false;
  AnswerConfirmation(kKeyN, 'n', [] {
    PostKey(kKeyEnter);
    PostKey(kKeyEnter);
  });
  RunWithWindow(read);
  EXPECT_TRUE(asked);
  EXPECT_EQ(status, test::kFaultyBadCrc);
  EXPECT_EQ(triesOfBad, 2);  // all the retries
  EXPECT_EQ(KeysLeft(), 0);
}

// Abort pressed between requests is asked at the next one, before any
// hardware access; a read without the good-bytes stop is handed back zeroed.
TEST_F(RunGuardedTest, AnAbortPressedBetweenRequestsEndsTheNextOne) {
  ASSERT_TRUE(dev);
  OpenWindow();
  std::vector<uint8_t> buf(test::kFaultySectorSize, 0xAA);
  DevStatus status = kDevOk;
  const int before = requests;
  AnswerConfirmation(kKeyY, 'y');
  RunWithWindow([&](DeviceObject& device) {
    PressAbort();
    status = DevReadWriteSectors(device, buf.data(), uint32_t(buf.size()), 50, nullptr, nullptr, kIoNone, 0);
    return 1;
  });
  EXPECT_TRUE(asked);
  EXPECT_EQ(status, kDevErrAborted);
  EXPECT_EQ(requests, before);
  EXPECT_EQ(buf, std::vector<uint8_t>(buf.size(), 0));
  // The window learns of the abort that ended the operation.
  EXPECT_TRUE(static_cast<ProgressFull*>(window)->abortRequested);
}

TEST_F(RunGuardedTest, APollOfTheWindowAsksThroughTheDevice) {
  ASSERT_TRUE(dev);
  OpenWindow();
  bool aborted = true;
  AnswerConfirmation(kKeyN, 'n');
  RunWithWindow([&](DeviceObject& device) {
    PressAbort();
    EXPECT_EQ(device.progress.pendingAction, kActionAbort);
    aborted = ProgressQueryAbort(window);
    return 1;
  });
  EXPECT_TRUE(asked);
  EXPECT_FALSE(aborted);
  EXPECT_FALSE(static_cast<ProgressFull*>(window)->abortRequested);
}

// A device pumps the window on every request; the keyboard is asked for
// typed-ahead keys once a tick while it stays empty, not on each of them (a
// terminal poll each, which the machine slows down as a busy wait).
TEST_F(RunGuardedTest, RequestsWithinATickAskTheKeyboardOnce) {
  ASSERT_TRUE(dev);
  OpenWindow();
  int peeks = 0;
  BiosKeyboard& keyboard = m.hw().biosKeyboard();
  m.machine().setInterruptService(0x16, [&](RealModeRegs& r) {
    if (r.ah() == 0x01 || r.ah() == 0x11) ++peeks;
    keyboard.int16(r);
  });
  constexpr int kReads = 40;
  const auto readGoodSectors = [&](DeviceObject& device) {
    std::vector<uint8_t> buf(test::kFaultySectorSize);
    for (int i = 0; i < kReads; ++i)
      EXPECT_EQ(DevReadWriteSectors(device, buf.data(), uint32_t(buf.size()), 50 + i % 2, nullptr, nullptr,
                                    kIoBypassCache | kIoRefresh, 0),
                kDevOk);
    return 1;
  };
  const int before = requests;
  RunWithWindow(readGoodSectors);
  EXPECT_GE(requests - before, kReads);
  // Once for the typed-ahead check, once for the window's own events.
  EXPECT_LE(peeks, 2);

  m.advanceTicks(1);
  peeks = 0;
  RunWithWindow(readGoodSectors);
  EXPECT_GE(peeks, 1);
  EXPECT_LE(peeks, 2);
}

// The questions are off; the settings still force the dialog on a sector
// that keeps failing.
class ForcedQuestionTest : public test::FaultyDiskTest {
 protected:
  ForcedQuestionTest() : saved_(DevSettings()) {
    IoParams& p = dev->descriptor.ioParams;
    p.queryIoErrors = p.queryIoErrorsCfg = 0;
    p.retries = 4;
    p.seekRetries = 4;
  }
  ~ForcedQuestionTest() override { DevSettings() = saved_; }

 private:
  DeviceSettings saved_;
};

TEST_F(ForcedQuestionTest, FromATryNumberOrAfterADelay) {
  ASSERT_TRUE(dev);
  struct Case {
    const char* name;
    int32_t onTry;
    int32_t delayMs;
    uint32_t msPerTry;
    std::string shown;  // the dialog at each retry of the sector, from try 1
  };
  const Case cases[] = {
      {"off", -1, -1, 1000, "00000"},
      // The replay and the first retry are both try 1.
      {"from try 2", 2, -1, 0, "00011"},
      {"from try 3", 3, -1, 0, "00001"},
      {"after 2 s", -1, 2000, 1100, "00011"},
      {"a quick sector is not asked about", -1, 2000, 0, "00000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DevSettings().errorPopupOnTry = c.onTry;
    DevSettings().errorPopupDelayMs = c.delayMs;
    dev->badRun.length = 0;
    std::string shown;
    onTryOfBad = [&] {
      shown += dev->dialogShown ? '1' : '0';
      m.advanceMs(c.msPerTry);
    };
    EXPECT_EQ(ReadTen(), test::kFaultyBadCrc);
    EXPECT_EQ(shown, c.shown);
    EXPECT_EQ(dev->dialogShown, 0);  // closed with its request
  }
}

}  // namespace
}  // namespace zova
