#pragma once
// Test support for the recovery engine: a headless machine with a source
// disk (an image with an optional fault map) and two destination drives
// T: and U: over temporary folders; a synthetic volume over that disk whose
// files are contiguous runs of sectors; a scripted asker and a progress
// window that records what it was told.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/codepage.h"
#include "base/codepage_tables.h"
#include "base/dos_call.h"
#include "base/dos_file.h"
#include "base/dos_open.h"
#include "device/layer.h"
#include "device/test_image_machine.h"
#include "device/test_open_device.h"
#include "host/machine.h"
#include "host/test_temp_folder.h"
#include "recovery/lrename_bat.h"
#include "recovery/recovery_asker.h"
#include "recovery/recovery_copy.h"
#include "recovery/recovery_destination.h"
#include "recovery/recovery_event_policy.h"
#include "recovery/recovery_messages.h"
#include "recovery/recovery_names.h"
#include "recovery/recovery_progress.h"
#include "recovery/recovery_run.h"
#include "recovery/recovery_test_messages.h"
#include "recovery/recovery_volume.h"
#include "recovery/recovery_walk.h"
#include "volume/file_ref.h"
#include "volume/reader.h"

namespace zova::test {

constexpr uint32_t kTestSector = 512;
constexpr int64_t kTestTime = 133000000000000000;  // a FILETIME in 2022

// One item of a synthetic volume.
struct TestItem {
  std::u16string name;
  bool directory = false;
  uint32_t attributes = 0x20;
  int64_t created = kTestTime;
  int64_t accessed = kTestTime;
  int64_t modified = kTestTime;
  std::vector<uint8_t> data;
  int64_t holeBytes = 0;  // past the data: in the size, not in the runs
  std::vector<TestItem> children;
  std::vector<TestItem> streams;  // alternate streams: name after the ':'
  bool excluded = false;
  bool openFails = false;
  bool unreadable = false;  // a directory the walk cannot read
};

inline TestItem FileItem(std::u16string name, std::vector<uint8_t> data) {
  TestItem f;
  f.name = std::move(name);
  f.data = std::move(data);
  return f;
}
inline TestItem DirItem(std::u16string name, std::vector<TestItem> children) {
  TestItem d;
  d.name = std::move(name);
  d.directory = true;
  d.attributes = 0x10;
  d.children = std::move(children);
  return d;
}
inline std::vector<uint8_t> Bytes(size_t n, uint32_t seed = 1) {
  std::vector<uint8_t> out(n);
  uint32_t x = seed * 2654435761u + 1;
  for (uint8_t& b : out) {
    x = x * 1103515245u + 12345u;
    b = uint8_t(x >> 16);
  }
  return out;
}

// The handle of an open item: its run on the disk and its size.
struct TestHandle : FsHandle {
  ExtentList runs;  // in sectors
  int64_t size = 0;
};

class TestReader : public FsReader {
 public:
  explicit TestReader(DeviceObject* device) : FsReader(device, kFsRaw) {
    runSource.unitSize = kTestSector;
    RunSourceUseExtentLists(runSource);
  }
  int32_t GetBlockSize(FsHandle*) override { return int32_t(kTestSector); }
  int64_t GetFileSize(FsHandle* h, bool) override { return h ? static_cast<TestHandle*>(h)->size : 0; }
  ExtentList* GetExtentList(FsHandle* h) override { return h ? &static_cast<TestHandle*>(h)->runs : nullptr; }
};

// A volume of TestItems whose data lie one after the other in an image.
class TestVolume : public RecoveryVolume {
 public:
  struct Node {
    TestItem item;  // without children
    int32_t parent = -1;
    std::vector<int32_t> children;
    std::vector<int64_t> streamOffsets;
    int64_t offset = 0;  // byte position of the data on the disk
  };

  explicit TestVolume(const TestItem& root) { Add(root, -1); }

  std::vector<uint8_t> Image() const {
    std::vector<uint8_t> image(size_t(imageBytes_), 0);
    for (const Node& n : nodes_) {
      std::copy(n.item.data.begin(), n.item.data.end(), image.begin() + n.offset);
      for (size_t s = 0; s < n.item.streams.size(); ++s)
        std::copy(n.item.streams[s].data.begin(), n.item.streams[s].data.end(), image.begin() + n.streamOffsets[s]);
    }
    return image;
  }
  // The node of a path below the root ("dir\\file").
  int32_t NodeOf(const std::u16string& path) const {
    int32_t node = 0;
    size_t start = 0;
    while (start < path.size()) {
      const size_t slash = path.find(u'\\', start);
      const std::u16string part = path.substr(start, slash == std::u16string::npos ? std::u16string::npos : slash - start);
      int32_t found = -1;
      for (const int32_t c : nodes_[size_t(node)].children)
        if (nodes_[size_t(c)].item.name == part) found = c;
      if (found < 0) return -1;
      node = found;
      if (slash == std::u16string::npos) break;
      start = slash + 1;
    }
    return node;
  }
  // The sector that holds a byte of an item's data.
  int64_t SectorOf(const std::u16string& path, int64_t offset) const {
    return (nodes_[size_t(NodeOf(path))].offset + offset) / kTestSector;
  }
  Node& NodeAt(int32_t n) { return nodes_[size_t(n)]; }
  void Attach(DeviceObject* device) {
    device_ = device;
    reader_ = std::make_unique<TestReader>(device);
  }
  ItemFileRecord EntryOf(int32_t node) const {
    const TestItem& i = nodes_[size_t(node)].item;
    ItemFileRecord e;
    e.itemNumber = node;
    e.attributes = i.attributes | (i.directory ? 0x10 : 0);
    e.created = i.created;
    e.accessed = i.accessed;
    e.modified = i.modified;
    e.size = int64_t(i.data.size()) + i.holeBytes;
    const size_t n = std::min(i.name.size(), size_t(kItemFileNameMax));
    std::copy(i.name.begin(), i.name.begin() + n, e.name);
    e.name[n] = 0;
    e.nameLength = int32_t(n);
    return e;
  }

  std::vector<VfsItemId> toggled;  // SelectItem calls
  bool dosAttributes = true;

  // RecoveryVolume.
  DeviceObject* Device() override { return device_; }
  bool ReadEntry(VfsItemId item, int32_t, ItemFileRecord& entry, RecoveryOptions& options) override {
    const int32_t n = Resolve(item);
    if (n < 0) return false;
    entry = EntryOf(n);
    if (nodes_[size_t(n)].item.openFails) return false;
    if (options.fileRef) Open(n, -1, *options.fileRef);
    return true;
  }
  RecoveryWalkItem* WalkEntry(RecoveryOptions& options, ItemFileRecord& entry, RecoveryWalkFlags& flags) override {
    return Level(Resolve(options.sourceItem), entry, flags);
  }
  RecoveryWalkItem* WalkNext(RecoveryWalkItem& dir, ItemFileRecord& entry, RecoveryWalkFlags& flags,
                             VfsItemId& id) override {
    const int32_t n = Current(dir);
    id = VfsItemId{n, kVfsNodeItem};
    return Level(n, entry, flags);
  }
  bool WalkCheckItem(RecoveryOptions&, RecoveryWalkItem& item, bool& failed, VfsItemId& id, FileRef* file,
                     ItemFileRecord& entry) override {
    const int32_t n = Current(item);
    id = VfsItemId{n, kVfsNodeItem};
    entry = EntryOf(n);
    return Check(n, failed, file);
  }
  bool WalkChild(VfsItemId id, RecoveryOptions& options, bool open, ItemFileRecord& entry) override {
    const int32_t n = Resolve(id);
    if (n < 0) return false;
    entry = EntryOf(n);
    if (open && options.fileRef) Open(n, -1, *options.fileRef);
    return true;
  }
  bool WalkEnter(VfsItemId id, RecoveryOptions& options, bool& failed, ItemFileRecord& entry) override {
    const int32_t n = Resolve(id);
    failed = n < 0;
    if (n < 0) return false;
    entry = EntryOf(n);
    return Check(n, failed, options.fileRef);
  }
  bool NextItem(RecoveryWalkItem& item, ItemFileRecord& entry) override {
    Walk& w = static_cast<Walk&>(item);
    if (++w.index >= nodes_[size_t(w.dir)].children.size()) return false;
    entry = EntryOf(Current(item));
    return true;
  }
  void FreeWalkItem(RecoveryWalkItem* item) override {
    ++freed;
    delete item;
  }
  bool NextStream(RecoveryOptions&, bool, bool& first, ItemFileRecord& entry) override {
    first = false;
    if (opened_ < 0) return false;
    const Node& n = nodes_[size_t(opened_)];
    if (++stream_ >= int32_t(n.item.streams.size())) return false;
    entry = EntryOf(opened_);
    const TestItem& s = n.item.streams[size_t(stream_)];
    const std::u16string name = n.item.name + u":" + s.name;
    std::copy(name.begin(), name.end(), entry.name);
    entry.name[name.size()] = 0;
    entry.nameLength = int32_t(n.item.name.size());
    entry.size = int64_t(s.data.size());
    return true;
  }
  bool OpenStream(RecoveryOptions& options) override {
    if (opened_ < 0 || stream_ < 0 || nodes_[size_t(opened_)].item.streams[size_t(stream_)].openFails) return false;
    Open(opened_, stream_, *options.fileRef);
    return true;
  }
  void SetRecoveryMode(bool) override {}
  bool ForEachPanelItem(RecoveryOptions& options, const std::function<bool(VfsItemId)>& fn) override {
    const int32_t dir = Resolve(options.sourceItem);
    for (size_t k = 0; k < nodes_[size_t(dir)].children.size(); ++k)
      if (!fn(VfsItemId{dir, int32_t(k)})) return false;
    return true;
  }
  bool QuickCount(VfsItemId item, RecoveryOptions&, bool, RecoveryQuickCount& count) override {
    Count(Resolve(item), count);
    return true;
  }
  void SelectItem(VfsItemId item, int32_t) override { toggled.push_back(item); }
  const char* StateGlyphs(uint32_t, uint32_t, ArgRecord&) override { return "-"; }
  bool HasDosAttributes() override { return dosAttributes; }
  bool DeliversEncryptedRaw() override { return false; }
  char16_t* CheckedDestination() override { return checked_; }

  int32_t freed = 0;

 private:
  struct Walk : RecoveryWalkItem {
    int32_t dir = 0;
    size_t index = 0;
  };

  int32_t Add(const TestItem& item, int32_t parent) {
    const int32_t n = int32_t(nodes_.size());
    nodes_.push_back(Node{});
    Node node;
    node.item = item;
    node.item.children.clear();
    node.parent = parent;
    node.offset = Place(int64_t(item.data.size()));
    for (const TestItem& s : item.streams) node.streamOffsets.push_back(Place(int64_t(s.data.size())));
    nodes_[size_t(n)] = std::move(node);
    for (const TestItem& c : item.children) {
      const int32_t child = Add(c, n);
      nodes_[size_t(n)].children.push_back(child);
    }
    return n;
  }
  int64_t Place(int64_t bytes) {
    const int64_t at = imageBytes_;
    imageBytes_ += (bytes + kTestSector - 1) / kTestSector * kTestSector + kTestSector;
    return at;
  }
  int32_t Resolve(VfsItemId id) const {
    if (id.node < 0 || size_t(id.node) >= nodes_.size()) return -1;
    if (id.entry < 0) return id.node;
    const std::vector<int32_t>& c = nodes_[size_t(id.node)].children;
    return size_t(id.entry) < c.size() ? c[size_t(id.entry)] : -1;
  }
  int32_t Current(const RecoveryWalkItem& item) const {
    const Walk& w = static_cast<const Walk&>(item);
    return nodes_[size_t(w.dir)].children[w.index];
  }
  RecoveryWalkItem* Level(int32_t dir, ItemFileRecord& entry, RecoveryWalkFlags& flags) {
    if (dir < 0) return nullptr;
    if (nodes_[size_t(dir)].item.unreadable) {
      flags.unreadable = true;
      return nullptr;
    }
    if (nodes_[size_t(dir)].children.empty()) return nullptr;
    auto* w = new Walk;
    w->dir = dir;
    entry = EntryOf(Current(*w));
    return w;
  }
  bool Check(int32_t n, bool& failed, FileRef* file) {
    const TestItem& i = nodes_[size_t(n)].item;
    failed = i.openFails;
    if (i.excluded || i.openFails) return false;
    if (file) Open(n, -1, *file);
    return true;
  }
  void Open(int32_t n, int32_t stream, FileRef& ref) {
    FileRefClose(ref);
    const Node& node = nodes_[size_t(n)];
    const std::vector<uint8_t>& data = stream < 0 ? node.item.data : node.item.streams[size_t(stream)].data;
    const int64_t offset = stream < 0 ? node.offset : node.streamOffsets[size_t(stream)];
    auto* h = new TestHandle;
    h->size = int64_t(data.size()) + (stream < 0 ? node.item.holeBytes : 0);
    if (!data.empty())
      ExtentListAppend(h->runs, false, kFsOk, 0, offset / kTestSector,
                       (int64_t(data.size()) + kTestSector - 1) / kTestSector);
    ref.device = device_;
    ref.reader = reader_.get();
    ref.handle = h;
    if (stream < 0) {
      opened_ = n;
      stream_ = -1;
    }
  }
  void Count(int32_t n, RecoveryQuickCount& count) const {
    for (const int32_t c : nodes_[size_t(n)].children) {
      if (nodes_[size_t(c)].item.directory) {
        ++count.directories;
        Count(c, count);
      } else {
        ++count.files;
      }
    }
  }

  std::vector<Node> nodes_;
  int64_t imageBytes_ = kTestSector;
  DeviceObject* device_ = nullptr;
  std::unique_ptr<TestReader> reader_;
  int32_t opened_ = -1;
  int32_t stream_ = -1;
  char16_t checked_[kCheckedDestinationUnits] = {};
};

// A headless machine whose disk 80h is the volume's image (with the fault
// map) and whose T: and U: are empty temporary folders.
class RecoveryMachine {
 public:
  // before: called with the image and T:'s folder before the machine maps them.
  RecoveryMachine(const std::vector<uint8_t>& image, const std::string& faults = "", bool longNames = true,
                  const std::function<void(const std::filesystem::path&, const std::filesystem::path&)>& before = {}) {
    source_.WriteBytes("source.img", image);
    if (before) before(source_ / "source.img", t_.path());
    std::string disk = (source_ / "source.img").string();
    if (!faults.empty()) {
      source_.Write("faults.map", faults);
      disk += ",faults=" + (source_ / "faults.map").string();
    }
    std::vector<std::string> words = {"--disk", disk, "--drive", "T=" + t_.path().string(),
                                      "--drive", "U=" + u_.path().string()};
    if (!longNames) words.push_back("--no-lfn");
    image_ = std::make_unique<ImageMachine>(words);
    ok_ = image_->ok();
    DevLayerInit();
    DosLastError = 0;
    DosLfnEnabled = longNames;
    DosLfnFlags = kLfnFlagsDefault;
    CodepageDefaultsInit();
    CurrentCodepage = CodepageIndexOf(850);
    CodepageTablesRebuild();
    SetMessageTextCallback(RecoveryTestMessages);
    if (ok_) device_ = OpenBiosDisk(0x80);
  }
  ~RecoveryMachine() {
    SetMessageTextCallback(nullptr);
    device_.reset();
    DevLayerDone();
    image_.reset();
  }
  DeviceObject* device() { return device_.get(); }
  Machine& machine() { return image_->machine(); }
  const std::filesystem::path& t() const { return t_.path(); }
  const std::filesystem::path& u() const { return u_.path(); }
  std::string ReadT(const std::string& name) const { return Read(t_.path() / name); }
  static std::string Read(const std::filesystem::path& p) {
    const std::vector<uint8_t> b = ReadBytes(p);
    return std::string(b.begin(), b.end());
  }

 private:
  TempFolder source_{"zova-rsrc"};
  TempFolder t_{"zova-rdst"};
  TempFolder u_{"zova-rdst2"};
  std::unique_ptr<ImageMachine> image_;
  DevicePtr device_;
  bool ok_ = false;
};

// Answers the questions from a script: per message the lines OK takes, in
// order (kOtherWay for any other way out). An unscripted box of the action
// menu aborts the run; any other unscripted box ends the other way.
class ScriptedAsker : public RecoveryAsker {
 public:
  static constexpr int32_t kOtherWay = -1;
  struct Seen {
    uint16_t message = 0;
    std::u16string detail;
    uint32_t enabled = 0;
    int32_t chosen = 0;  // the preselected line
  };

  ScriptedAsker() { SetRecoveryAsker(this); }
  ~ScriptedAsker() override { SetRecoveryAsker(nullptr); }

  void Answer(uint16_t message, std::vector<int32_t> lines) {
    for (const int32_t l : lines) answers[message].push_back(l);
  }
  int32_t Count(uint16_t message) const {
    int32_t n = 0;
    for (const Seen& s : seen) n += s.message == message;
    for (const uint16_t m : messages) n += m == message;
    return n;
  }

  RecoveryBoxEnd Choose(RecoveryChoiceBox& box) override {
    seen.push_back(Seen{box.message, box.detail ? box.detail : u"", box.enabled, box.chosen});
    if (onBox) onBox(box.message);
    std::deque<int32_t>& q = answers[box.message];
    if (q.empty()) {
      if (box.message != kMsgChooseAction) return RecoveryBoxEnd::kOther;
      box.chosen = 0;
      return RecoveryBoxEnd::kOk;
    }
    const int32_t line = q.front();
    q.pop_front();
    if (line == kOtherWay) return RecoveryBoxEnd::kOther;
    box.chosen = line;
    return RecoveryBoxEnd::kOk;
  }
  int32_t Message(uint16_t message, const char16_t* argument, RecoveryButtons) override {
    messages.push_back(message);
    arguments.push_back(argument ? argument : u"");
    return kRecoveryAnswerOk;
  }
  int32_t Question(uint16_t message, const char16_t*, uint16_t) override {
    messages.push_back(message);
    return questionAnswer;
  }
  bool Options(uint16_t message, const uint16_t*, int32_t, int32_t& chosen) override {
    messages.push_back(message);
    chosen = optionsAnswer;
    return true;
  }
  bool RenameDialog(uint16_t prompt, const char16_t*, char16_t* name, int32_t capacity) override {
    messages.push_back(prompt);
    proposed.push_back(name);
    if (!renameTo.empty()) {
      const std::u16string next = renameTo.front();
      renameTo.pop_front();
      std::u16string text = next.substr(0, size_t(capacity - 1));
      std::copy(text.begin(), text.end(), name);
      name[text.size()] = 0;
    }
    return true;
  }
  bool ThresholdDialog(uint16_t label, int32_t& value) override {
    messages.push_back(label);
    if (threshold > 0) value = threshold;
    return true;
  }
  bool ContinueToDialog(char16_t* path, int32_t capacity, bool& substitute) override {
    messages.push_back(kMsgContinueTo);
    if (onContinue) onContinue();
    if (continueTo.empty()) return false;
    const std::u16string next = continueTo.front();
    continueTo.pop_front();
    std::copy(next.begin(), next.begin() + std::min<ptrdiff_t>(ptrdiff_t(next.size()), capacity - 1), path);
    path[std::min<size_t>(next.size(), size_t(capacity - 1))] = 0;
    (void)substitute;
    return true;
  }
  // Offered paths are kept; an empty choice is Cancel.
  bool ChooseDirectory(char16_t* path, int32_t capacity) override {
    offeredDirectories.push_back(path);
    if (chosenDirectory.empty() || chosenDirectory.size() >= size_t(capacity)) return false;
    std::copy(chosenDirectory.begin(), chosenDirectory.end(), path);
    path[chosenDirectory.size()] = 0;
    return true;
  }
  void EventHandlerDialog(RecoveryEventPolicy&) override {}
  void DeviceParamsDialog(DeviceObject*, bool) override {}

  std::map<uint16_t, std::deque<int32_t>> answers;
  std::vector<Seen> seen;
  std::vector<uint16_t> messages;
  std::vector<std::u16string> arguments;
  std::vector<std::u16string> proposed;
  std::deque<std::u16string> renameTo;
  std::deque<std::u16string> continueTo;
  std::u16string chosenDirectory;
  std::vector<std::u16string> offeredDirectories;
  std::function<void()> onContinue;
  std::function<void(uint16_t message)> onBox;
  int32_t questionAnswer = kRecoveryAnswerYes;
  int32_t optionsAnswer = 0;
  int32_t threshold = 0;
};

// The progress window: its last texts and a scripted abort.
class TestProgress : public RecoveryProgress {
 public:
  void SetText(uint16_t message, const ArgRecord&, int32_t percent) override {
    last = message;
    lastPercent = percent;
    ++texts;
  }
  bool QueryAbort() override {
    if (abortRequested) {
      abortRequested = false;
      return true;
    }
    return false;
  }
  void RequestAbort() override { abortRequested = true; }

  uint16_t last = 0;
  int32_t lastPercent = 0;
  int32_t texts = 0;
  bool abortRequested = false;
};

// A run over the volume's root with the report off.
class TestRecovery {
 public:
  TestRecovery(TestVolume& volume, DeviceObject* device) : volume_(volume), device_(device) {
    options.sourceItem = VfsItemId{0, kVfsNodeItem};
    options.sourceEntry = volume.EntryOf(0);
    options.scope = kRecoveryScopeAllFrom;
    options.directoryWalk = 1;
    options.skipDestinationCheck = 1;
    RecoveryEventPolicyReset(policy);
    run.options = &options;
    run.volume = &volume;
    run.eventPolicy = &policy;
    run.progress = &progress;
    run.substituteNames = false;
    run.utf8Names = true;
    ShortNameCounter() = 0;
  }
  ~TestRecovery() {
    CloseReport();
    LrenameBatClose(run);
    RecoverEngineEnd(run);
  }
  bool SetDestination(const std::u16string& destination) {
    return RecoverSetDestination(run, destination, false, nullptr);
  }
  // The report in CSV or text on the given DOS path, with the digests.
  void OpenReport(const char* dosPath, bool csv) {
    options.createReport = 1;
    RecoveryLogState& log = run.log;
    log.listFile = uint16_t(DosExtendedOpen(dosPath, 2, 0x12, 0, DosLfnFlags, nullptr));
    log.csvMode = csv;
    log.utf8Output = true;
    log.itemRows = log.logActions = log.logErrorPositions = log.logBytes = true;
    run.digests.md5 = run.digests.crc32 = true;
    RecoveryCsvWriteHeader(run);
  }
  void CloseReport() {
    if (run.log.listFile == kNoRecoveryFile) return;
    DosCloseHandle(run.log.listFile);
    run.log.listFile = kNoRecoveryFile;
  }
  // The walk over the source's tree.
  void Walk() {
    RecoverEngineStart(run, device_);
    RecoverWalkStart(run);
    if (run.walkItem) RecoverWalkLevel(run);
  }

  RecoveryOptions options;
  RecoveryRun run;
  RecoveryEventPolicy policy;
  TestProgress progress;

 private:
  TestVolume& volume_;
  DeviceObject* device_;
};

// Makes the machine's DOS answer writes as a full disk does once budget
// bytes were written: short, then with nothing, until refilled.
class DiskFullHook {
 public:
  DiskFullHook(Machine& machine, int64_t budget) : budget_(budget) {
    machine.setInterruptService(0x21, [this, &machine](RealModeRegs& r) {
      constexpr uint8_t kWrite = 0x40;
      if (r.ah() != kWrite || r.cx() == 0 || budget_ < 0 || r.bx() == exempt_) return machine.dos().int21(r);
      if (budget_ == 0) {
        r.setAx(0);
        r.setCarry(false);
        return;
      }
      const uint16_t asked = r.cx();
      if (asked > budget_) r.setCx(uint16_t(budget_));
      machine.dos().int21(r);
      if (!r.carry()) budget_ -= r.ax();
      r.setCx(asked);
    });
  }
  // -1: no limit.
  void Refill(int64_t budget) { budget_ = budget; }
  // Writes to this handle (the report's) always go through.
  void Exempt(uint16_t handle) { exempt_ = handle; }

 private:
  int64_t budget_;
  uint32_t exempt_ = ~0u;
};

// Every file below a host folder with its contents, by relative path.
inline std::map<std::string, std::string> Tree(const std::filesystem::path& root) {
  std::map<std::string, std::string> out;
  for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
    const std::string rel = std::filesystem::relative(e.path(), root).string();
    out[rel] = e.is_directory() ? std::string("<dir>") : RecoveryMachine::Read(e.path());
  }
  return out;
}

}  // namespace zova::test
