#pragma once
// Test support: a scanner that records what it is handed, an asker with
// scripted answers, and a bare device of a given size.
#include <functional>
#include <memory>
#include <vector>

#include "base/format.h"
#include "base/text_reader.h"
#include "scan/scan_hooks.h"
#include "scan/scan_module.h"
#include "scan/scan_window_link.h"

namespace zova {

// Kinds for stand-in file-system scanners: the scan core tells such kinds
// apart by their numbers alone (0 is the raw search's, 6 the RAID
// calculation's).
constexpr int32_t kFsKindA = 1;
constexpr int32_t kFsKindB = 2;
constexpr int32_t kFsKindC = 3;
constexpr int32_t kFsKindD = 4;
constexpr int32_t kFsKindE = 5;

// A window's record as a test makes it: its pointers are only passed on.
class TestWindowLink final : public ScanWindowLink {
 public:
  bool Bound() const override { return window != nullptr; }
  Progress* CalcProgress() const override { return calc; }
  Progress* ProgressWindow() const override { return shown; }
  void LetGo() override {
    window = nullptr;
    shown = nullptr;
  }
  View* window = nullptr;
  Progress* calc = nullptr;
  Progress* shown = nullptr;
};
// The state's test record, made on first use.
inline TestWindowLink& TestWindowOf(DeviceScanState& state) {
  if (auto* link = dynamic_cast<TestWindowLink*>(state.window.link.get())) return *link;
  auto made = std::make_unique<TestWindowLink>();
  TestWindowLink& link = *made;
  state.window.link = std::move(made);
  return link;
}

// Records every block it is handed (position, valid and skipped bytes).
class ProbeScanModule : public ScanModuleBase {
 public:
  struct Block {
    int64_t sector = 0;
    uint32_t valid = 0;
    uint32_t skipped = 0;
    int64_t runStart = 0;
  };
  ProbeScanModule(DeviceScanState& state, int32_t kind, bool* destroyed = nullptr)
      : ScanModuleBase(state, kind), destroyed_(destroyed) {}
  ~ProbeScanModule() override {
    if (destroyed_) *destroyed_ = true;
  }
  int32_t GetName(char16_t* buffer, int32_t capacity) const override {
    const char16_t name[] = u"Probe";
    int32_t n = 0;
    for (; name[n] && n + 1 < capacity; ++n) buffer[n] = name[n];
    if (capacity > 0) buffer[n] = 0;
    return n;
  }
  bool ProcessBlock(const ScanBlock& b) override {
    if (!b.between) blocks.push_back({b.sector, b.valid, b.skipped, b.runStart});
    return false;
  }
  int64_t FoundCount() override { return found; }
  // A section of its own: "[probeK]" and the found count.
  bool SaveSection(uint16_t handle) override {
    char line[64];
    return DosWriteFormattedLine(handle, "[probe%l]", ArgRecord().i32(kind), int(sizeof line) - 1, line) &&
           DosWriteFormattedLine(handle, "probe_found=%I", ArgRecord().u64(uint64_t(found)), int(sizeof line) - 1,
                                 line);
  }

  int64_t FragmentListCommand(View*, int32_t command, FragmentListContext& context) override {
    return onFragmentCommand ? onFragmentCommand(command, context) : 0;
  }
  bool LoadVolumeFragments(View*, const ScanFragmentSelection& selection) override {
    return onLoadFragments && onLoadFragments(selection);
  }

  std::vector<Block> blocks;
  int64_t found = 0;
  std::function<int64_t(int32_t command, FragmentListContext& context)> onFragmentCommand;
  std::function<bool(const ScanFragmentSelection& selection)> onLoadFragments;

 private:
  bool* destroyed_;
};

inline ProbeScanModule* AddProbe(DeviceScanState& state, int32_t kind, bool* destroyed = nullptr) {
  return static_cast<ProbeScanModule*>(ScanModuleInit(std::make_unique<ProbeScanModule>(state, kind, destroyed)));
}

class ScriptedScanAsker : public ScanAsker {
 public:
  ScriptedScanAsker() { SetScanAsker(this); }
  ~ScriptedScanAsker() override { SetScanAsker(nullptr); }
  bool StartNewScan(View*, bool& clear) override {
    ++questions;
    presetClear = clear;
    clear = answerClear;
    return answerYes;
  }
  bool CalcOptions(View*, uint32_t offered, uint32_t& checked) override {
    offeredSeen = offered;
    presets.push_back(checked);
    if (answers.empty()) return false;
    checked = answers.front();
    answers.erase(answers.begin());
    return true;
  }
  void PostCommand(uint16_t command) override { posted.push_back(command); }
  void ShowCompleting(Progress*) override { ++completing; }

  int questions = 0;
  bool presetClear = false;
  bool answerYes = true;
  bool answerClear = false;
  uint32_t offeredSeen = 0;
  std::vector<uint32_t> presets;
  std::vector<uint32_t> answers;  // the marks OK takes, one per showing; none left: Cancel
  std::vector<uint16_t> posted;
  int completing = 0;
};

// A device object that is never opened: only its size and sector size.
inline std::unique_ptr<DeviceObject> BareDevice(int64_t sectors, uint32_t sectorBytes) {
  auto device = std::make_unique<DeviceObject>();
  device->geometry.bytesPerSector = sectorBytes;
  device->geometry.totalSectors = sectors;
  return device;
}

}  // namespace zova
