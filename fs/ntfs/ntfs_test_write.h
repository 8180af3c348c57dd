#pragma once
// Test support for the NTFS write tools: a scratch copy of a volume in a
// folder of its own (drive T: of a headless machine), attached read-write or
// not, with its reader; the tools' questions answered from a script; and the
// outside checkers run on the image (ntfs-3g's ntfsfix, The Sleuth Kit's fls,
// icat and ifind).
#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <fstream>
#include <iterator>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "device/apply_changes.h"
#include "device/layer.h"
#include "device/test_image_machine.h"
#include "device/test_open_device.h"
#include "fs/ntfs/ntfs_boot.h"
#include "fs/ntfs/ntfs_reader.h"
#include "fs/ntfs/ntfs_test_image.h"
#include "fs/ntfs/ntfs_tool_hooks.h"
#include "fs/ntfs/ntfs_tools.h"
#include "host/test_temp_folder.h"

namespace zova::test {

inline bool HasTool(const char* name) {
  return std::system(("PATH=$PATH:/usr/sbin:/sbin command -v " + std::string(name) + " >/dev/null 2>&1").c_str()) == 0;
}

#define REQUIRE_NTFS_TOOLS()                                                                               \
  if (!test::HasTool("mkntfs") || !test::HasTool("ntfsfix") || !test::HasTool("fls") || !test::HasTool("icat")) \
  GTEST_SKIP() << "ntfs-3g and sleuthkit are needed (Debian packages ntfs-3g, sleuthkit)"

// The tools' questions: every question and notice is recorded; questions
// take the next scripted answer (Yes when none is left).
class ScriptedQuestions : public NtfsToolQuestions {
 public:
  ScriptedQuestions() { SetNtfsToolQuestions(this); }
  ~ScriptedQuestions() override { SetNtfsToolQuestions(nullptr); }

  std::vector<uint16_t> shown;    // questions and notices
  std::vector<uint16_t> dialogs;  // name dialogs by title
  std::vector<NtfsToolText> texts;
  std::deque<bool> answers;
  std::u16string name;            // what the name dialog is given; empty: the name offered
  std::u16string source;          // the file the open dialog picks
  std::u16string savePath = u"T:\\SAVED.BIN";
  bool cancelFiles = false;

  bool Ask(const NtfsToolText& text, bool) override {
    Record(text);
    if (answers.empty()) return true;
    const bool a = answers.front();
    answers.pop_front();
    return a;
  }
  void Notice(const NtfsToolText& text) override { Record(text); }
  bool NameDialog(NtfsNameRequest& request) override {
    dialogs.push_back(request.title);
    if (!name.empty()) request.name = name;
    return !request.name.empty();
  }
  bool FileDialog(uint16_t, const char*, bool save, std::u16string& path) override {
    if (cancelFiles) return false;
    path = save ? savePath : source;
    return true;
  }
  bool Shown(uint16_t message) const { return std::count(shown.begin(), shown.end(), message) > 0; }
  // The status the last notice of this message carried, or 0.
  uint32_t StatusOf(uint16_t message) const {
    for (auto it = texts.rbegin(); it != texts.rend(); ++it)
      if (it->message == message) return it->number;
    return 0;
  }

 private:
  void Record(const NtfsToolText& text) {
    shown.push_back(text.message);
    texts.push_back(text);
  }
};

// A scratch volume image and, while attached, the machine, device and reader.
class WriteVolume {
 public:
  explicit WriteVolume(const std::string& prefix = "ntfs-write") : folder_(prefix) {}
  ~WriteVolume() { Detach(); }

  const TempFolder& folder() const { return folder_; }
  std::filesystem::path Image() const { return folder_ / "vol.img"; }

  void Unpack(const NtfsFixture& fixture) { folder_.Unpack(fixture.file, "vol.img"); }
  // A volume made by mkntfs; false when it cannot be made.
  bool Make(const std::string& size, uint32_t cluster) {
    return !Shell("truncate -s " + size + " vol.img && mkntfs -F -f -q -c " + std::to_string(cluster) +
                  " -L MADE vol.img && echo ok")
                .empty();
  }

  // Attached as the program attaches a disk: ",rw" or not, the device's
  // write permission from options.
  bool Attach(bool readWrite = true, uint16_t options = kWriteAllowed) {
    Detach();
    const std::string spec = Image().string() + (readWrite ? ",rw" : "");
    machine_ = std::make_unique<ImageMachine>(std::vector<std::string>{spec}, folder_.path().string());
    DevLayerInit();
    if (!machine_->ok()) return false;
    device_ = OpenBiosDisk(0x80, options);
    if (!device_) return false;
    std::vector<uint8_t> boot(512);
    if (DevReadWrite(*device_, boot.data(), 512, 0, nullptr, kIoNone, 0) != kDevOk) return false;
    NtfsParams p;
    NtfsParamsFromBoot(boot, NtfsBootTest(boot, 512, true), kNtfsVerdictNone, p, 0, 0);
    reader_ = std::make_unique<NtfsReader>(device_.get(), p);
    return reader_->MftDataHead() != nullptr;
  }
  void Detach() {
    reader_.reset();
    if (machine_) {
      device_.reset();
      DevLayerDone();
      machine_.reset();
    }
  }
  NtfsReader& reader() { return *reader_; }
  // Whether the device holds changes not written yet.
  bool Pending() const { return device_ && device_->overlay.OverlayHasUnconfirmed(); }
  // The held changes written to the image as Apply Changes writes them;
  // true when every one was written.
  bool Apply() {
    bool failed = false;
    return ApplyChanges(*device_, false, &failed, 0);
  }
  std::filesystem::file_time_type ImageTime() const { return std::filesystem::last_write_time(Image()); }
  DeviceObject& device() { return *device_; }

  std::vector<uint8_t> Bytes() const { return ReadBytes(Image()); }

  // A command in the folder; its standard output, or "" when it failed.
  std::string Shell(const std::string& command) const {
    const std::string out = (folder_ / "shell.txt").string();
    const std::string line = "cd '" + folder_.path().string() + "' && { PATH=$PATH:/usr/sbin:/sbin; " + command +
                             " ; } > '" + out + "' 2>&1";
    const int rc = std::system(line.c_str());
    std::ifstream in(out);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return rc == 0 ? text : "";
  }

  // ntfs-3g's check reports no problem.
  bool FsckClean(std::string* report = nullptr) const {
    const std::string text = Shell("ntfsfix -n vol.img");
    if (report) *report = text;
    return !text.empty() && text.find("processed successfully") != std::string::npos &&
           text.find("FAILED") == std::string::npos && text.find("rror") == std::string::npos;
  }

  struct Listed {
    std::string address;  // record-type-id, or record alone
    bool deleted = false;
    bool directory = false;
    std::string path;
  };
  std::vector<Listed> Fls() const {
    std::vector<Listed> out;
    const std::regex row(R"(^(.)/(.) (\* )?([0-9-]+):\t(.*)$)");
    std::istringstream in(Shell("fls -r -p vol.img"));
    for (std::string s; std::getline(in, s);) {
      std::smatch m;
      if (std::regex_match(s, m, row)) out.push_back({m[4], m[3].matched, m[2] == "d", m[5]});
    }
    return out;
  }
  int CountListed(const std::string& path, bool deleted = false) const {
    int n = 0;
    for (const Listed& l : Fls()) n += l.path == path && l.deleted == deleted;
    return n;
  }
  std::string Address(const std::string& path) const {
    for (const Listed& l : Fls())
      if (l.path == path && !l.deleted) return l.address;
    return "";
  }
  std::string IcatMd5(const std::string& address) const {
    const std::string text = Shell("icat vol.img " + address + " | md5sum | cut -c1-32");
    return text.size() >= 32 ? text.substr(0, 32) : "";
  }

 private:
  TempFolder folder_;
  std::unique_ptr<ImageMachine> machine_;
  DevicePtr device_;
  std::unique_ptr<NtfsReader> reader_;
};

// A tool run as the user has it: the tool only holds its changes (the
// image is not written), then the device's changes are applied.
inline NtfsToolResult RunTool(WriteVolume& v, const NtfsToolCommand& command) {
  const auto written = v.ImageTime();
  const NtfsToolResult result = NtfsToolRun(v.reader(), command);
  EXPECT_TRUE(v.ImageTime() == written) << "the tool wrote to the disk itself";
  if (v.Pending()) {
    EXPECT_TRUE(v.Apply()) << "the held changes were applied";
  }
  return result;
}

inline std::string Md5Of(const std::vector<uint8_t>& bytes) { return Md5Hex(bytes); }

// The 512-byte sectors where two images differ.
inline std::vector<int64_t> ChangedSectors(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  std::vector<int64_t> out;
  const size_t n = std::min(a.size(), b.size());
  for (size_t s = 0; s < n; s += 512)
    if (!std::equal(a.begin() + ptrdiff_t(s), a.begin() + ptrdiff_t(std::min(n, s + 512)), b.begin() + ptrdiff_t(s)))
      out.push_back(int64_t(s / 512));
  return out;
}

}  // namespace zova::test
