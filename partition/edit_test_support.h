#pragma once
// Test support for partition edits: a fixture image as a writable BIOS disk
// of a headless machine, its partition list, scripted answers to the edit
// questions and to the write question, an edit run and applied, and the
// standard tools' views of the image afterwards.
#include <gtest/gtest.h>

#include <cstdio>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "device/change_questions.h"
#include "device/test_image_machine.h"
#include "device/test_open_device.h"
#include "host/test_tools.h"
#include "partition/device_part.h"
#include "partition/edit_ask.h"
#include "partition/edit_rules.h"
#include "partition/edit_sequence.h"
#include "partition/rebuild.h"
#include "partition/search.h"

namespace zova::test {

// Answers the edit questions in order (Cancel when the script is empty) and
// keeps the texts asked.
struct EditAnswers {
  static inline std::deque<int32_t> answers;
  static inline std::vector<std::string> asked;
  static inline std::deque<int32_t> choices;
  static inline std::deque<std::pair<int64_t, int64_t>> ranges;  // first, count; -1: keep
  // The choice boxes shown: the items enabled and the one preselected.
  struct Offer {
    uint32_t enabled;
    int32_t preset;
  };
  static inline std::vector<Offer> offered;
  static int32_t Ask(const PartMessage& m) {
    asked.emplace_back(m.text ? m.text : "");
    if (answers.empty()) return kPartAnswerCancel;
    const int32_t a = answers.front();
    answers.pop_front();
    return a;
  }
  static int32_t Choose(const PartChoice& c) {
    asked.emplace_back(c.text ? c.text : "");
    offered.push_back({c.enabledMask, c.preset});
    if (choices.empty()) return -1;
    const int32_t a = choices.front();
    choices.pop_front();
    return a;
  }
  static bool Select(DeviceObject*, int64_t& first, int64_t& count) {
    if (ranges.empty()) return false;
    const auto [f, c] = ranges.front();
    ranges.pop_front();
    if (f >= 0) first = f;
    if (c >= 0) count = c;
    return true;
  }
  static inline std::string file;  // the path the open dialog gives, empty: cancelled
  static bool Open(const char*, const char*, std::string& path) {
    path = file;
    return !file.empty();
  }
  static bool Asked(const std::string& text) {
    for (const std::string& a : asked)
      if (a == text) return true;
    return false;
  }
  static void Reset() {
    answers.clear();
    asked.clear();
    choices.clear();
    offered.clear();
    ranges.clear();
    file.clear();
  }
};

// The write question: Yes, or the answer set; rollback data is not saved.
struct WriteAnswer {
  static inline int32_t answer = kAnswerYes;
  static inline int questions = 0;
  static int32_t Ask(DevQuestion& q) {
    ++questions;
    q.checked &= ~kOptionRollback;
    return answer;
  }
};

class EditDisk {
 public:
  // driveT: a host folder that becomes drive T:.
  explicit EditDisk(const std::string& fixture, const std::string& options = ",rw", bool allowWrite = true,
                    const std::string& driveT = "") {
    image_ = folder_.Unpack(fixture, "disk.img");
    Open(options, allowWrite, driveT);
  }
  // An image the test makes in the given path.
  explicit EditDisk(const std::function<void(const std::filesystem::path&)>& make, const std::string& options = ",rw") {
    image_ = folder_ / "disk.img";
    make(image_);
    Open(options, true);
  }
  ~EditDisk() {
    Close();
    SetPartEditHooks(nullptr);
    SetDevAskHook(nullptr);
  }
  EditDisk(const EditDisk&) = delete;
  EditDisk& operator=(const EditDisk&) = delete;

  void Open(const std::string& options, bool allowWrite, const std::string& driveT = "") {
    before = ReadBytes(image_);
    machine_ = std::make_unique<ImageMachine>(std::vector<std::string>{image_.string() + options}, driveT);
    device_ = OpenBiosDisk(0x80, allowWrite ? kWriteAllowed : 0);
    if (!device_) return;
    device_->descriptor.fixedMedia = 1;  // a hard disk, as enumeration reports it
    part_ = std::make_unique<DeviceObjectPart>(*device_);
    list = DevEnsurePartList(*part_);
    uint8_t abort = 0;
    PartListRebuild(*list, false, abort);
    PartListSearch(*list, kSearchBasic, false, abort);
    PartEditHooks hooks;
    hooks.ask = EditAnswers::Ask;
    hooks.choose = EditAnswers::Choose;
    hooks.selectSectors = EditAnswers::Select;
    hooks.openFile = EditAnswers::Open;
    SetPartEditHooks(&hooks);
    EditAnswers::Reset();
    WriteAnswer::answer = kAnswerYes;
    WriteAnswer::questions = 0;
    SetDevAskHook(WriteAnswer::Ask);
  }

  bool ok() const { return list != nullptr; }
  DeviceObject& device() { return *device_; }
  PartitionModel& model() { return list->model; }
  // Ends the machine, so that the image holds everything written.
  void Close() {
    part_.reset();
    list = nullptr;
    device_.reset();
    machine_.reset();
  }
  std::string ImagePath() const { return image_.string(); }
  std::vector<uint8_t> Bytes() const { return ReadBytes(image_); }
  std::string Tool(const std::string& command) const { return RunTool(command + " '" + image_.string() + "'"); }
  // The sectors that differ from the image as unpacked.
  std::vector<int64_t> ChangedSectors(uint32_t sectorSize = 512) const {
    const std::vector<uint8_t> now = Bytes();
    std::vector<int64_t> out;
    for (size_t s = 0; s * sectorSize < now.size() && s * sectorSize < before.size(); ++s)
      if (std::memcmp(now.data() + s * sectorSize, before.data() + s * sectorSize, sectorSize) != 0)
        out.push_back(int64_t(s));
    return out;
  }
  // The first record of a kind starting at a sector, or -1.
  int32_t RecordAt(int32_t kind, int64_t sector) const {
    const PartitionModel& m = list->model;
    for (int32_t i = 0; i < m.RecordCount(); ++i)
      if (m.records[i].kind == kind && m.records[i].start == sector * int64_t(m.sectorSize)) return i;
    return -1;
  }

  PartitionList* list = nullptr;
  std::vector<uint8_t> before;

 private:
  TempFolder folder_{"zova-edit"};
  std::filesystem::path image_;
  std::unique_ptr<ImageMachine> machine_;
  DevicePtr device_;
  std::unique_ptr<DeviceObjectPart> part_;
};

// Runs an edit answered Yes and checks that nothing reached the disk; then
// applies it.
inline void EditAndApply(EditDisk& d, int32_t action, int32_t record) {
  EditAnswers::answers = {kPartAnswerYes};
  ASSERT_TRUE(PartEditRun(*d.list, action, record));
  EXPECT_EQ(d.Bytes(), d.before) << "written before Apply";
  EXPECT_TRUE(PartHasPartitioningChanges(*d.list->device));
  ASSERT_TRUE(PartApplyChanges(*d.list, false));
  EXPECT_EQ(WriteAnswer::questions, 1);
  d.Close();
}

}  // namespace zova::test
