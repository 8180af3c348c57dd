#pragma once
// Test support for recoveries from real images through the shell: the
// volume opened as the shell opens it, the root marked, and the Recover
// command run into a folder mapped as drive D:, its dialogs either scripted
// (the front end's and the engine's questions answered by stand-ins) or the
// program's own, answered by keys from what the screen shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "app/shell_test_support.h"
#include "app/volume_open.h"
#include "base/digest.h"
#include "device/device.h"
#include "device/device_layer_test_support.h"
#include "device/test_open_device.h"
#include "host/test_temp_folder.h"
#include "recovery/recovery_destination.h"
#include "recovery/recovery_event_policy.h"
#include "recovery/recovery_front.h"
#include "recovery/recovery_front_test_support.h"
#include "recovery/recovery_report.h"
#include "recovery/ui/recovery_ui.h"
#include "ui/dialog_test_support.h"
#include "volume/fs_descriptor.h"
#include "volume/fs_volume.h"
#include "volume/panel_commands.h"
#include "volume/vfs_marks.h"

namespace zova::test {

namespace fs = std::filesystem;

// The shell whose idle step, while nothing is queued, hands over to the
// test's driver: a modal dialog waits there for its keys as for a user's.
class DrivenShell : public MainWindow {
 public:
  using MainWindow::MainWindow;
  void IdleWork(bool full, View* target, bool* nothingDone) override {
    MainWindow::IdleWork(full, target, nothingDone);
    if (driver && !EventPending()) driver();
  }
  std::function<void()> driver;
};

// Answers dialogs by what the screen shows: the first rule whose text is
// on the screen, and that has answers left, posts its keys. A screen no
// rule answers is given Esc (and the action menu Enter, which aborts the
// recovery), at most kGiveUps times, and noted; after that the run is cut
// short. A box nobody expected, or one that keeps coming back, ends the
// test instead of hanging it.
class ScreenDriver {
 public:
  struct Key {
    uint16_t key;
    uint16_t ch = 0;
  };
  struct Rule {
    std::string shows;
    std::vector<Key> keys;
    int times = 1;  // how often the rule answers
    int answered = 0;
    std::string firstScreen;  // as the rule first saw it
  };
  static constexpr int kGiveUps = 20;

  void On(std::string shows, std::vector<Key> keys, int times = 1) {
    Rule rule;
    rule.shows = std::move(shows);
    rule.keys = std::move(keys);
    rule.times = times;
    rules.push_back(std::move(rule));
  }
  void Step(const std::vector<std::string>& rows) {
    std::string screen;
    for (const std::string& row : rows) screen += row + "\n";
    for (Rule& r : rules) {
      if (r.answered >= r.times || screen.find(r.shows) == std::string::npos) continue;
      if (r.answered++ == 0) r.firstScreen = screen;
      for (const Key& k : r.keys) PostKey(k.key, k.ch);
      return;
    }
    // Esc takes a recovery's box to the action menu, whose preselected
    // line aborts the run.
    if (screen.find("Choose the action.") != std::string::npos) {
      PostKey(kKeyEnter, 0x0D);
      return;
    }
    if (unanswered.size() >= size_t(kGiveUps)) {
      UiPostQuit(0);
      return;
    }
    unanswered.push_back(screen);
    PostKey(kKeyEsc, 0x1B);
  }
  // How often the rule for the text answered.
  int Answered(const std::string& shows) const {
    for (const Rule& r : rules)
      if (r.shows == shows) return r.answered;
    return 0;
  }
  const std::string& FirstScreen(const std::string& shows) const {
    static const std::string none;
    for (const Rule& r : rules)
      if (r.shows == shows) return r.firstScreen;
    return none;
  }

  std::vector<Rule> rules;
  std::vector<std::string> unanswered;  // the screens given Esc
};

constexpr ScreenDriver::Key kEnter{kKeyEnter, 0x0D};
constexpr ScreenDriver::Key kYes{0x1500, 'y'};

inline std::string Md5Of(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  uint8_t digest[kMd5DigestSize];
  Md5Buffer(bytes.data(), bytes.size(), digest);
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (const uint8_t b : digest) {
    hex += kDigits[b >> 4];
    hex += kDigits[b & 15];
  }
  return hex;
}

// Every regular file below a folder: relative path → md5.
inline std::map<std::string, std::string> OutputTree(const fs::path& root) {
  std::map<std::string, std::string> tree;
  for (const auto& e : fs::recursive_directory_iterator(root))
    if (e.is_regular_file()) tree[fs::relative(e.path(), root).string()] = Md5Of(e.path());
  return tree;
}

struct Listed {
  std::string md5;
  bool deleted = false;
};

// The .md5.txt listing: path → md5 and state (the volume label left out).
inline std::map<std::string, Listed> Md5Listing(const fs::path& file) {
  std::map<std::string, Listed> out;
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    // Neither the label nor the exFAT system files ($ALLOC_BITMAP ...) are files.
    if (line.empty() || line[0] == '#' || line.find("(Volume Label Entry)") != std::string::npos ||
        line.find("  $") != std::string::npos)
      continue;
    std::istringstream words(line);
    std::string md5, bytes, address, state;
    words >> md5 >> bytes >> address >> state;
    std::string path;
    std::getline(words, path);
    path = path.substr(path.find_first_not_of(' '));
    out[path] = Listed{md5, state == "deleted"};
  }
  return out;
}

// TSK shows a deleted 8.3 name's lost first character as '_': the output
// that matches the listed path but for those characters.
inline const std::string* MatchingOutput(const std::map<std::string, std::string>& tree, const std::string& listed) {
  for (const auto& [path, md5] : tree) {
    if (path.size() != listed.size()) continue;
    bool same = true;
    for (size_t i = 0; i < path.size() && same; ++i)
      same = path[i] == listed[i] || (listed[i] == '_' && (i == 0 || listed[i - 1] == '/'));
    if (same) return &path;
  }
  return nullptr;
}

struct ImagePath {
  fs::path path;
};

// The image is unpacked and the output folder made before the machine
// that maps them.
class RecoveryFolders {
 protected:
  RecoveryFolders(const char* fixture, const std::string& faults, void (*craft)(const fs::path&))
      : disk_(folder_.Unpack(fixture, "disk.img").string()) {
    if (craft) craft(disk_);
    WithFaults(faults);
  }
  // An image made by the test, attached read-only where it lies.
  RecoveryFolders(const ImagePath& image, const std::string& faults) : disk_(image.path.string()) {
    WithFaults(faults);
  }
  void WithFaults(const std::string& faults) {
    if (faults.empty()) return;
    folder_.Write("faults.map", faults);
    disk_ += ",faults=" + (folder_.path() / "faults.map").string();
  }
  std::vector<std::string> MachineArgs() const { return {"--disk", disk_, "--drive", "D=" + out_.path().string()}; }
  TempFolder folder_;
  TempFolder out_{"zova-recovered"};
  std::string disk_;
};

class RecoveryShellTest : public RecoveryFolders, public DialogRunTest {
 public:
  explicit RecoveryShellTest(const char* fixture = "local/fat16.img.xz", const std::string& faults = "",
                             void (*craft)(const fs::path&) = nullptr)
      : RecoveryFolders(fixture, faults, craft), DialogRunTest(MachineArgs()) {
    Start();
  }
  RecoveryShellTest(const ImagePath& image, const std::string& faults)
      : RecoveryFolders(image, faults), DialogRunTest(MachineArgs()) {
    Start();
  }
  ~RecoveryShellTest() override {
    Drain();
    CloseVolume(main, false, false, true);
    device.reset();
    StopTestShell(main);
  }
  void Start() {
    main = StartTestShell<DrivenShell>(TextArg(0));
    device = OpenBiosDisk(0x80);
    // What an earlier run left for the next command starts anew.
    RecoveryRememberedInForce() = RecoveryRemembered{};
    RecoveryDestinationInForce() = RememberedDestination{};
    RecoveryReportParamsInForce() = RecoveryReportParams{};
    RecoveryEventPolicyReset(RecoveryEventPolicyInForce());
    asker.questionAnswer = kRecoveryAnswerYes;  // the destination lies on another disk
    front.destination = u"D:\\";
  }

  // The volume of the module whose boot record lies at the image's byte
  // `at` (its first sector unless said).
  FsVolume* Open(FsTypeCode type, int64_t at = 0, uint32_t bytes = 512) {
    FsModule* module = FsModuleOf(type);
    std::vector<uint8_t> boot(bytes);
    if (!device || !module || DevReadWrite(*device, boot.data(), bytes, at, nullptr, kIoNone, 0) != kDevOk)
      return nullptr;
    VolumeProbe probe;
    if (!module->ProbeBootRecord(boot.data(), bytes, module->params, probe, kProbeSlotPrimary, 512, at, kDevOk))
      return nullptr;
    if (!OpenVolumeFromModule(main, main, *device, type, kVolumeOpenOrdinary, -1, false, false, false, false))
      return nullptr;
    // A volume whose entries are assembled (NTFS) gets them from the command
    // the shell posts after attaching it; until that ran, the volume refuses
    // Recover as it refuses every command on its entries.
    main->driver = [this] { opening.Step(Screen()); };
    RouteQueued();
    main->driver = nullptr;
    EXPECT_TRUE(opening.unanswered.empty()) << "a box while the volume opened:\n" << opening.unanswered.front();
    return CurrentVolumeObject();
  }

  // The queued events, routed as the shell's loop routes them.
  void RouteQueued() {
    UiEvent e;
    int32_t none = 0;
    for (int guard = 0; guard < 1000 && EventWait(&e, 0xFFFF, false, &none); ++guard) {
      UiRouteEvent(e);
      none = 0;
    }
  }

  // Recover on the marked root, as the panel's command posts it to the
  // shell; the dialog's choices applied.
  void RecoverRoot(FsVolume& volume, const std::function<void(RecoveryRun&)>& choices,
                   int32_t end = kRecoverDialogRecover) {
    VfsSelectRoots(volume, VfsMarkMode::Mark);
    front.steps.push_back({end, choices});
    const size_t dialogs = size_t(front.dialogs);
    ASSERT_TRUE(volume.VolumePanelCommand(nullptr, true, kCmdRecover, nullptr, nullptr));
    RouteQueued();
    ASSERT_EQ(size_t(front.dialogs), dialogs + 1) << "the shell ran the command";
  }

  // Every listed file the volume could give back: the allocated ones and
  // the deleted ones named in `deleted`.
  // the deleted ones named in `deleted`; those in `others` are checked by
  // the caller.
  void ExpectListedFiles(const char* listing, const std::vector<std::string>& deleted,
                         const std::vector<std::string>& others) {
    const auto tree = OutputTree(out_.path());
    const auto has = [](const std::vector<std::string>& v, const std::string& p) {
      return std::find(v.begin(), v.end(), p) != v.end();
    };
    for (const auto& [path, listed] : Md5Listing(FixturePath(listing))) {
      if ((listed.deleted && !has(deleted, path)) || has(others, path)) continue;
      const std::string* out = MatchingOutput(tree, "$Root/" + path);
      ASSERT_NE(out, nullptr) << path;
      EXPECT_EQ(tree.at(*out), listed.md5) << path;
    }
  }

  const fs::path& Output() const { return out_.path(); }
  Machine& TestMachine() { return m.machine(); }

  // Recover on the marked root through the program's own dialogs, the
  // destination D:\ preset as a remembered one: the driver answers every
  // dialog from what the screen shows.
  void RecoverThroughDialogs(FsVolume& volume, ScreenDriver& driver) {
    InstallRecoveryUi();
    VfsSelectRoots(volume, VfsMarkMode::Mark);
    RecoveryDestinationInForce() = RememberedDestination{u"D:\\", true};
    main->driver = [this, &driver] { driver.Step(Screen()); };
    ASSERT_TRUE(volume.VolumePanelCommand(nullptr, true, kCmdRecover, nullptr, nullptr));
    RouteQueued();
    main->driver = nullptr;
    RemoveRecoveryUi();
  }

  DeviceLayerUp layer{m.machine()};
  test::DevicePtr device;
  DrivenShell* main = nullptr;
  ScreenDriver opening;  // answers nothing: a box while the volume opens is unexpected
  ScriptedAsker asker;
  ScriptedFront front;
};


}  // namespace zova::test
