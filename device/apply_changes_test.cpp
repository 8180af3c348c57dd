#include "device/apply_changes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "device/change_levels.h"
#include "device/change_questions.h"
#include "device/device_settings.h"
#include "device/test_image_machine.h"
#include "device/test_open_device.h"
#include "device/transfer.h"
#include "device/write_paths.h"
#include "device/write_permission.h"

namespace zova {
namespace {

using test::DevicePtr;
using test::ImageMachine;
using test::kWriteAllowed;
using test::OpenBiosDisk;
using test::TempFolder;

constexpr uint32_t kSs = 512;

// Answers the questions from a script and remembers what was asked. No
// place for a rollback file is offered here, so the user unticks that
// option unless told to leave it; onAsk acts on the box before it is
// answered.
struct Asker {
  static inline std::deque<int32_t> answers;
  static inline std::vector<DevQuestion> asked;
  static inline bool keepRollback = false;
  static inline std::function<void(DevQuestion&)> onAsk;
  static int32_t Answer(DevQuestion& q) {
    asked.push_back(q);
    if (onAsk) onAsk(q);
    if (!keepRollback) q.checked &= ~kOptionRollback;
    if (q.closeOnly || answers.empty()) return kAnswerCancel;
    const int32_t a = answers.front();
    answers.pop_front();
    return a;
  }
  static bool Asked(uint16_t message) {
    return std::any_of(asked.begin(), asked.end(), [message](const DevQuestion& q) { return q.message == message; });
  }
};

class ApplyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Asker::answers.clear();
    Asker::asked.clear();
    Asker::keepRollback = false;
    Asker::onAsk = nullptr;
    SetDevAskHook(Asker::Answer);
  }
  void TearDown() override {
    SetDevAskHook(nullptr);
    SetDevParamsHook(nullptr);
    Asker::onAsk = nullptr;
    DevSettings() = DeviceSettings{};
  }
  // The fixture as hard disk 80h; host writes to it are counted.
  void Start(bool rw) {
    machine.reset();
    image = folder.Unpack("local/fat16.img.xz", "disk.img");
    ASSERT_FALSE(image.empty());
    bytes = test::ReadBytes(image);
    machine = std::make_unique<ImageMachine>(std::vector<std::string>{image.string() + (rw ? ",rw" : "")}, "");
    ASSERT_TRUE(machine->ok());
    machine->HookDisk([this](RealModeRegs& r) {
      if (r.ah() == 0x43) ++hostWrites;
      return false;
    });
  }
  void Write(DeviceObject& dev, int64_t at, const std::string& text, uint16_t tag = 0, int32_t set = 0) {
    ASSERT_EQ(DevWriteVirtual(dev, reinterpret_cast<const uint8_t*>(text.data()), uint32_t(text.size()), tag, set, at),
              kDevOk);
  }
  std::string Read(DeviceObject& dev, int64_t at, uint32_t n, DevIoFlags flags = {}) {
    std::string out(n, '\0');
    EXPECT_EQ(DevReadWrite(dev, reinterpret_cast<uint8_t*>(out.data()), n, at, nullptr, flags, 0), kDevOk);
    return out;
  }
  std::string OnDisk(int64_t at, size_t n) {
    const std::vector<uint8_t> now = test::ReadBytes(image);
    return std::string(now.begin() + at, now.begin() + at + int64_t(n));
  }
  std::string Original(int64_t at, size_t n) {
    return std::string(bytes.begin() + at, bytes.begin() + at + int64_t(n));
  }

  TempFolder folder;
  std::filesystem::path image;
  std::vector<uint8_t> bytes;
  std::unique_ptr<ImageMachine> machine;
  int hostWrites = 0;
};

TEST_F(ApplyTest, WritesConfirmsAndKeepsTheHistory) {
  Start(true);
  DevicePtr dev = OpenBiosDisk(0x80, kWriteAllowed);
  ASSERT_TRUE(dev);
  Write(*dev, 700, "first run");
  Write(*dev, 90 * kSs + 3, "second run");
  ASSERT_TRUE(HasPendingChanges(*dev));
  bool failed = true;
  ASSERT_TRUE(ApplyChanges(*dev, false, &failed, 0));
  EXPECT_FALSE(failed);
  EXPECT_EQ(OnDisk(700, 9), "first run");
  EXPECT_EQ(OnDisk(90 * kSs + 3, 10), "second run");
  // Two runs: a test pass wrote each back unchanged before the real write.
  EXPECT_EQ(hostWrites, 4);
  EXPECT_FALSE(HasPendingChanges(*dev));
  EXPECT_TRUE(DevHasUndoLevels(*dev));
  EXPECT_EQ(Read(*dev, 700, 9, kIoVisible), "first run");
  // Nothing is left to write.
  EXPECT_FALSE(ApplyChanges(*dev, false, &failed, 0));
  EXPECT_EQ(hostWrites, 4);
  // After an undo the device holds what the overlay does not show: pending again.
  DevUndoRedoStep(*dev, true);
  EXPECT_TRUE(HasPendingChanges(*dev));
  EXPECT_EQ(Read(*dev, 90 * kSs + 3, 10), Original(90 * kSs + 3, 10));
}

TEST_F(ApplyTest, OneSmallRunIsWrittenWithoutATestPass) {
  Start(true);
  DevicePtr dev = OpenBiosDisk(0x80, kWriteAllowed);
  ASSERT_TRUE(dev);
  Write(*dev, 3 * kSs, "only");
  bool failed = true;
  ASSERT_TRUE(ApplyChanges(*dev, false, &failed, 0));
  EXPECT_EQ(hostWrites, 1);
  EXPECT_EQ(OnDisk(3 * kSs, 4), "only");
}

// Every refusal leaves the changes pending and readable, and says why.
TEST_F(ApplyTest, ADeviceThatCannotBeWrittenRefusesAndLosesNothing) {
  struct Case {
    bool rw;
    uint16_t options;
    DevStatus status;
  } cases[] = {
      {false, kWriteAllowed, kBiosWriteProtect},  // attached read-only
      {true, 0, kDevErrReadOnly},                 // writing not allowed in its parameters
  };
  for (const Case& c : cases) {
    Start(c.rw);
    Asker::asked.clear();
    DevicePtr dev = OpenBiosDisk(0x80, c.options);
    ASSERT_TRUE(dev);
    Write(*dev, 700, "first run");
    Write(*dev, 90 * kSs, "second run");
    bool failed = false;
    EXPECT_FALSE(ApplyChanges(*dev, false, &failed, 0));
    EXPECT_TRUE(failed);
    EXPECT_EQ(dev->lastWriteStatus, c.status);
    EXPECT_TRUE(Asker::Asked(1435));
    EXPECT_TRUE(HasPendingChanges(*dev));
    EXPECT_EQ(Read(*dev, 700, 9), "first run");
    EXPECT_EQ(Read(*dev, 90 * kSs, 10), "second run");
    EXPECT_TRUE(test::ReadBytes(image) == bytes);
    EXPECT_TRUE(dev->overlay.CheckInvariants());
    // The pending-changes question refuses before it tries to write.
    Asker::asked.clear();
    Asker::answers = {kAnswerWrite};
    EXPECT_EQ(AskConfirmChanges(*dev, false, true), false);
    EXPECT_TRUE(Asker::Asked(c.rw ? 2684 : 1561));
    EXPECT_TRUE(HasPendingChanges(*dev));
  }
}

TEST_F(ApplyTest, ContentsChangedFromOutsideStopTheWrite) {
  Start(true);
  DevicePtr dev = OpenBiosDisk(0x80, kWriteAllowed);
  ASSERT_TRUE(dev);
  Write(*dev, 700, "first run");
  Write(*dev, 90 * kSs, "second run");
  {
    std::fstream f(image, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(90 * kSs + 100);
    f.write("outside", 7);
  }
  const std::vector<uint8_t> changed = test::ReadBytes(image);
  bool failed = false;
  EXPECT_FALSE(ApplyChanges(*dev, false, &failed, 0));
  EXPECT_TRUE(failed);
  EXPECT_TRUE(Asker::Asked(1551));
  EXPECT_TRUE(test::ReadBytes(image) == changed);
  EXPECT_TRUE(HasPendingChanges(*dev));
}

TEST_F(ApplyTest, UndoAndRedoLevels) {
  Start(true);
  DevicePtr dev = OpenBiosDisk(0x80, kWriteAllowed);
  ASSERT_TRUE(dev);
  const std::string base = Original(kSs, 4);
  Write(*dev, kSs, "AAAA", 1);
  Write(*dev, kSs, "BBBB", 1);  // same set and tag in the same sector: one level
  Write(*dev, kSs, "CCCC", 2);  // another tag: a second level
  EXPECT_EQ(dev->overlay.Levels().size(), 2u);
  EXPECT_EQ(DevLevelInfo(*dev, true), int64_t(kSs));
  const int32_t seq = dev->changeSeq;
  DevUndoRedoStep(*dev, true);  // both levels belong to set 256: one step undoes the run
  EXPECT_EQ(Read(*dev, kSs, 4), base);
  EXPECT_NE(dev->changeSeq, seq);
  DevUndoRedoTo(*dev, kDefaultChangeSet, false);
  EXPECT_EQ(Read(*dev, kSs, 4), "BBBB");
  DevUndoRedoTo(*dev, kDefaultChangeSet, false);
  EXPECT_EQ(Read(*dev, kSs, 4), "CCCC");
  DevUndoRedoTo(*dev, kDefaultChangeSet, true);
  // A new edit after an undo drops the redo level.
  Write(*dev, kSs, "DDDD", 3);
  DevUndoRedoTo(*dev, kDefaultChangeSet, false);
  EXPECT_EQ(Read(*dev, kSs, 4), "DDDD");
  EXPECT_EQ(dev->overlay.Levels().size(), 2u);
  EXPECT_TRUE(test::ReadBytes(image) == bytes);
}

TEST_F(ApplyTest, HeldSetJoinsOneLevelAndCancelRemovesIt) {
  Start(true);
  DevicePtr dev = OpenBiosDisk(0x80, kWriteAllowed);
  ASSERT_TRUE(dev);
  Write(*dev, 0, "before");
  const int32_t set = DevNewChangeLevel(*dev);
  EXPECT_EQ(DevNewChangeLevel(*dev), set + 1);
  bool merge = false;
  // Unapplied changes of another set: the question comes first.
  Asker::answers = {kAnswerCancel};
  EXPECT_FALSE(DevStartHeldChanges(*dev, set, &merge, true));
  EXPECT_TRUE(Asker::Asked(1568));
  Asker::answers = {kAnswerHold};  // Merge
  ASSERT_TRUE(DevStartHeldChanges(*dev, set, &merge, true));
  EXPECT_TRUE(merge);
  Write(*dev, 10 * kSs, "one", 1, set);
  Write(*dev, 50 * kSs, "two", 2, set);
  const std::vector<ChangeLevel>& levels = dev->overlay.Levels();
  ASSERT_EQ(levels.size(), 3u);
  EXPECT_EQ(levels[1].changeNumber, levels[2].changeNumber);
  // Only the held set may start while it is held.
  bool otherMerge = true;
  EXPECT_FALSE(DevStartHeldChanges(*dev, set + 1, &otherMerge, false));
  DevUndoRedoTo(*dev, set, true);  // no steps while a set is held
  EXPECT_EQ(Read(*dev, 50 * kSs, 3), "two");
  DevHeldChangesCancel(*dev, set);
  EXPECT_EQ(dev->overlay.HeldSetId(), 0);
  EXPECT_EQ(Read(*dev, 10 * kSs, 3), Original(10 * kSs, 3));
  EXPECT_EQ(Read(*dev, 50 * kSs, 3), Original(50 * kSs, 3));
  EXPECT_EQ(Read(*dev, 0, 6), "before");
}

TEST_F(ApplyTest, PendingChangesQuestions) {
  Start(true);
  DevicePtr dev = OpenBiosDisk(0x80, kWriteAllowed);
  ASSERT_TRUE(dev);
  Write(*dev, 0, "edit");
  // Cancel and No leave everything.
  Asker::answers = {kAnswerCancel, kAnswerNo};
  EXPECT_FALSE(AskPendingChanges(*dev, true, true));
  EXPECT_FALSE(DevResetChangesAsk(*dev, false));
  EXPECT_TRUE(HasPendingChanges(*dev));
  // Hold: the editor stops asking until the next edit.
  Asker::answers = {kAnswerHold};
  EXPECT_TRUE(DevConfirmChanges(*dev, 0, true));
  EXPECT_TRUE(DevConfirmChanges(*dev, 0, true));
  EXPECT_EQ(Asker::asked.back().message, 1566);
  Write(*dev, 0, "more");
  EXPECT_FALSE(dev->overlay.HeldByUser());
  // Without holdchanges there is no Hold button, and Discard drops the edits.
  DevSettings().holdChanges = false;
  Asker::answers = {kAnswerDiscard};
  EXPECT_TRUE(AskPendingChanges(*dev, true, true));
  EXPECT_EQ(Asker::asked.back().message, 1561);
  EXPECT_EQ(Asker::asked.back().buttons[1], 0u);
  EXPECT_FALSE(HasPendingChanges(*dev));
  EXPECT_EQ(Read(*dev, 0, 4), Original(0, 4));
  // Write applies them.
  Write(*dev, 0, "kept");
  Asker::answers = {kAnswerWrite};
  Asker::asked.clear();
  EXPECT_TRUE(AskPendingChanges(*dev, true, false));
  // Sector 0 of a physical disk: rollback is preset, with the warning.
  EXPECT_EQ(Asker::asked.back().checked & kOptionRollback, kOptionRollback);
  EXPECT_EQ(Asker::asked.back().reason, 1410);
  EXPECT_EQ(OnDisk(0, 4), "kept");
}

TEST_F(ApplyTest, GlobalReadOnlyMode) {
  Start(true);
  DevicePtr dev = OpenBiosDisk(0x80, kWriteAllowed);
  ASSERT_TRUE(dev);
  EXPECT_TRUE(ToggleGlobalReadOnly());
  EXPECT_FALSE(CheckWriteAllowed(dev.get()));
  EXPECT_EQ(Asker::asked.back().message, 2680);
  // Changes can still be made, after the question, but never written.
  bool merge = false;
  Asker::answers = {kAnswerNo, kAnswerYes};
  dev->descriptor.options = 0;
  EXPECT_FALSE(DevHoldChangesAsk(*dev, 600000, &merge));
  EXPECT_TRUE(DevHoldChangesAsk(*dev, 600000, &merge));
  EXPECT_EQ(Asker::asked.back().message, 2689);
  Asker::answers = {kAnswerCancel};
  EXPECT_FALSE(ToggleGlobalReadOnly());
  EXPECT_TRUE(DevSettings().readOnly);
  Asker::answers = {kAnswerNo};
  EXPECT_FALSE(ToggleGlobalReadOnly());
  // The box asks Yes/No: Yes, like OK, turns the mode off.
  for (int32_t yes : {kAnswerOk, kAnswerYes}) {
    DevSettings().readOnly = true;
    Asker::answers = {yes};
    EXPECT_TRUE(ToggleGlobalReadOnly());
    EXPECT_FALSE(DevSettings().readOnly);
  }
}

// With nowhere to save the rollback data the preset option writes nothing
// and the question comes again without it, instead of ending as a failed
// write.
TEST_F(ApplyTest, ARollbackThatCannotBeSavedAsksAgainWithoutIt) {
  Start(true);
  DevicePtr dev = OpenBiosDisk(0x80, kWriteAllowed);
  ASSERT_TRUE(dev);
  Write(*dev, 0, "boot");
  Asker::keepRollback = true;
  Asker::answers = {kAnswerYes, kAnswerYes};
  EXPECT_EQ(DevWriteChangesAsk(*dev, {}), 0);
  ASSERT_EQ(Asker::asked.size(), 2u);
  EXPECT_EQ(Asker::asked[0].checked & kOptionRollback, kOptionRollback);
  EXPECT_EQ(Asker::asked[1].checked & kOptionRollback, 0u);
  EXPECT_EQ(hostWrites, 1);
  EXPECT_EQ(OnDisk(0, 4), "boot");
  // The pending-changes question does the same.
  Write(*dev, 0, "more");
  Asker::asked.clear();
  Asker::answers = {kAnswerWrite, kAnswerWrite};
  EXPECT_TRUE(AskPendingChanges(*dev, true, false));
  EXPECT_EQ(Asker::asked.size(), 2u);
  EXPECT_EQ(OnDisk(0, 4), "more");
}

// With nothing to write, Yes ends the question instead of asking it again
// for ever; nothing counts as written.
TEST_F(ApplyTest, NothingToWriteEndsTheWriteQuestion) {
  Start(true);
  DevicePtr dev = OpenBiosDisk(0x80, kWriteAllowed);
  ASSERT_TRUE(dev);
  Asker::answers = {kAnswerYes, kAnswerYes, kAnswerYes};
  EXPECT_EQ(DevWriteChangesAsk(*dev, {}), kAnswerCancel);
  EXPECT_EQ(Asker::asked.size(), 1u);
  EXPECT_EQ(hostWrites, 0);
}

// A device whose parameters do not allow writing: the write question may
// offer to allow it on the spot (for that one write), or the parameters.
TEST_F(ApplyTest, DirectWriteOfferedWhereTheDeviceDoesNotAllowIt) {
  Start(true);
  DevicePtr dev = OpenBiosDisk(0x80, 0);
  ASSERT_TRUE(dev);
  Write(*dev, 5 * kSs, "edit");
  // Ticking "Confirm writing directly to disk" asks to allow direct write;
  // the risks are ticked too.
  Asker::onAsk = [](DevQuestion& q) {
    if (q.message == 2685) q.checked |= 1;
    if (q.message == 1560) q.checked |= q.firstCheckChanged(true) ? 1 : 0;
  };
  Asker::answers = {kAnswerYes, kAnswerYes};  // allow direct write, then write
  EXPECT_EQ(DevWriteChangesAsk(*dev, {true, false}), 0);
  EXPECT_TRUE(Asker::Asked(2685));
  EXPECT_EQ(OnDisk(5 * kSs, 4), "edit");
  EXPECT_FALSE(DevWriteAllowed(*dev));
  // Declined, it falls back to the parameters; Parameters opens them until
  // writing is allowed there.
  Write(*dev, 5 * kSs, "next");
  int dialogs = 0;
  static DeviceObject* allowIn = nullptr;
  allowIn = nullptr;
  SetDevParamsHook([](DeviceObject& d) {
    if (&d == allowIn) d.descriptor.options |= kWriteAllowed;
  });
  Asker::onAsk = [&dialogs, &dev](DevQuestion& q) {
    if (q.message == 1560) q.checked |= q.firstCheckChanged(true) ? 1 : 0;
    if (q.message == 2684 && ++dialogs == 2) allowIn = dev.get();
  };
  Asker::asked.clear();
  Asker::answers = {kAnswerNo, kAnswerYes, kAnswerYes, kAnswerYes};
  EXPECT_EQ(DevWriteChangesAsk(*dev, {true, true}), 0);
  EXPECT_EQ(dialogs, 2);
  ASSERT_EQ(Asker::asked.size(), 4u);  // the write question, and inside it the three above
  EXPECT_EQ(Asker::asked[2].message, 2684);
  EXPECT_STREQ(reinterpret_cast<const char*>(Asker::asked[2].yesCaption), "&Parameters");
  EXPECT_EQ(OnDisk(5 * kSs, 4), "next");
  EXPECT_TRUE(DevWriteAllowed(*dev));  // allowed in the parameters, it stays
}

// The pending-changes question takes the offer and the parameters loop
// from the settings.
TEST_F(ApplyTest, PendingChangesQuestionOffersDirectWriteWhenTheSettingSaysSo) {
  Start(true);
  DevicePtr dev = OpenBiosDisk(0x80, 0);
  ASSERT_TRUE(dev);
  Write(*dev, 5 * kSs, "edit");
  Asker::onAsk = [](DevQuestion& q) {
    if (q.message == 2685) q.checked |= 1;
    if (q.message == 1561) q.checked |= q.firstCheckChanged(true) ? 1 : 0;
  };
  Asker::answers = {kAnswerYes, kAnswerWrite};
  EXPECT_FALSE(AskPendingChanges(*dev, true, false));
  EXPECT_FALSE(Asker::Asked(2685));  // off by default: refused as before
  EXPECT_EQ(OnDisk(5 * kSs, 4), Original(5 * kSs, 4));
  DevSettings().applyEditMode = true;
  Asker::asked.clear();
  Asker::answers = {kAnswerYes, kAnswerWrite};
  EXPECT_TRUE(AskPendingChanges(*dev, true, false));
  EXPECT_TRUE(Asker::Asked(2685));
  EXPECT_EQ(OnDisk(5 * kSs, 4), "edit");
  EXPECT_FALSE(DevWriteAllowed(*dev));
}

}  // namespace
}  // namespace zova
