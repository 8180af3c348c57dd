// A file attached read-only stays unchanged whatever name DOS is given for
// it; the default C: changes only in the folder the program starts in.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "host/dos_errors.h"
#include "host/dos_test_harness.h"
#include "host/machine.h"
#include "host/machine_environment.h"
#include "host/test_temp_folder.h"

namespace zova {
namespace {

namespace fs = std::filesystem;
using dostest::DosHarness;
using dostest::Error;
using dostest::Outcome;

// Scratch segment for the calls: the path starts at linear 30000h and the data byte sits at
// 30400h, leaving 1024 bytes for a path with its terminator.
constexpr uint16_t kSeg = 0x3000;
constexpr uint16_t kPathAt = 0x0000;
constexpr uint16_t kDataAt = 0x0400;
constexpr uint32_t kImageBytes = 64 * 1024;

// Parses the words as a command line and attaches the disks; the result is null when either step
// fails, and both report through error. The argv pointers borrow from words, which is taken by
// value and no longer changed once they are collected.
std::unique_ptr<Machine> MachineOf(std::vector<std::string> words, std::string& error) {
  words.insert(words.begin(), {"zova", "--headless"});
  std::vector<const char*> argv;
  for (const std::string& w : words) argv.push_back(w.c_str());
  MachineOptions options;
  if (!ParseMachineOptions(int(argv.size()), argv.data(), options, error)) return nullptr;
  auto machine = std::make_unique<Machine>(options);
  if (!machine->attachDisks(error)) return nullptr;
  return machine;
}

// Puts the path where both kinds of open expect it: 6Ch and 716Ch take it at DS:SI, while 3Dh
// takes it at DS:DX, so for that function the dx argument is replaced.
RealModeRegs Int21(Machine& m, uint16_t ax, const std::string& path, uint16_t bx = 0, uint16_t dx = 0) {
  m.memory().write(LinearOf(kSeg, kPathAt), path.c_str(), uint32_t(path.size() + 1));
  RealModeRegs r{};
  r.setAx(ax);
  r.ds = r.es = kSeg;
  r.setBx(bx);
  r.setCx(0);
  r.setDx(dx);
  r.setSi(kPathAt);
  if ((ax >> 8) == 0x3D) r.setDx(kPathAt);
  m.dos().int21(r);
  return r;
}

// Writes one byte at the handle's current position, which is the file's first byte right after an
// open.
void WriteByte(Machine& m, uint16_t handle) {
  m.memory().write8(LinearOf(kSeg, kDataAt), 0xA5);
  RealModeRegs r{};
  r.setAx(0x4000);
  r.ds = kSeg;
  r.setBx(handle);
  r.setCx(1);
  r.setDx(kDataAt);
  m.dos().int21(r);
}

void Close(Machine& m, uint16_t handle) {
  RealModeRegs r{};
  r.setAx(0x3E00);
  r.setBx(handle);
  m.dos().int21(r);
}

// An image under C:\DIR, a hard link to it at C:\HARD.IMG and a symlinked
// folder C:\ALIAS to DIR; D: is DIR as well.
class ReadOnlyAttach : public ::testing::Test {
 protected:
  ReadOnlyAttach() {
    fs::create_directories(folder_.path() / "dir");
    std::ofstream out(image(), std::ios::binary);
    // The pattern makes byte 0 equal to 03h, so the A5h that WriteByte stores there is a visible
    // change.
    for (uint32_t i = 0; i < kImageBytes; ++i) out.put(char(i * 7 + 3));
    out.close();
    fs::create_hard_link(image(), folder_.path() / "hard.img");
    fs::create_directory_symlink(folder_.path() / "dir", folder_.path() / "alias");
    // Taken before a machine exists, as the reference for the later comparisons.
    original_ = test::ReadBytes(image());
  }

  fs::path image() const { return folder_.path() / "dir" / "disk.img"; }
  std::vector<std::string> drives() const {
    return {"--drive", "C=" + folder_.path().string(), "--drive", "D=" + (folder_.path() / "dir").string()};
  }

  test::TempFolder folder_{"zova-ro-attach"};
  std::vector<uint8_t> original_;
};

TEST_F(ReadOnlyAttach, NoNameOfTheFileOpensForWriting) {
  std::vector<std::string> words = drives();
  words.insert(words.end(), {"--disk", image().string()});
  std::string error;
  const std::unique_ptr<Machine> m = MachineOf(words, error);
  ASSERT_TRUE(m) << error;
  struct Case {
    uint16_t ax, bx, dx;  // 3Dh: AL is the mode; 6Ch/716Ch: BX the mode, DX the action
    const char* what;
  };
  // Action 01h opens an existing file and 12h replaces it or creates it when absent. Replacing
  // truncates the file, so it must be denied even in the last case, whose mode asks only for
  // reading.
  const Case opens[] = {
      {0x3D01, 0, 0, "3D01h write"},
      {0x3D02, 0, 0, "3D02h read/write"},
      {0x6C00, 0x0002, 0x01, "6C00h open read/write"},
      {0x716C, 0x0001, 0x01, "716Ch open write"},
      {0x716C, 0x2002, 0x12, "716Ch replace"},
      {0x716C, 0x0000, 0x12, "716Ch replace read-only"},
  };
  for (const char* path : {"C:\\DIR\\DISK.IMG", "C:\\HARD.IMG", "C:\\ALIAS\\DISK.IMG", "D:\\DISK.IMG"}) {
    for (const Case& c : opens) {
      const RealModeRegs r = Int21(*m, c.ax, path, c.bx, c.dx);
      EXPECT_EQ(Outcome(r), Error(kDosErrAccessDenied)) << path << " " << c.what;
      // Reached only when an open wrongly succeeds; the write then lets the final comparison show
      // whether the file itself could be changed.
      if (!r.carry()) {
        WriteByte(*m, r.ax());
        Close(*m, r.ax());
      }
    }
    // Reading stays allowed under each of the four names.
    const RealModeRegs read = Int21(*m, 0x3D00, path);
    EXPECT_EQ(Outcome(read), "ok") << path << " read-only";
    if (!read.carry()) Close(*m, read.ax());
  }
  // Also catches an open that was reported as denied but had already truncated the file.
  EXPECT_EQ(test::ReadBytes(image()), original_);
}

// The counterpart with the image attached rw: a write through the hard link reaches the same file,
// so byte 0 of the image turns to A5h and its size stays.
TEST_F(ReadOnlyAttach, AWritableAttachStillWrites) {
  std::vector<std::string> words = drives();
  words.insert(words.end(), {"--disk", image().string() + ",rw"});
  std::string error;
  const std::unique_ptr<Machine> m = MachineOf(words, error);
  ASSERT_TRUE(m) << error;
  const RealModeRegs r = Int21(*m, 0x3D02, "C:\\HARD.IMG");
  ASSERT_EQ(Outcome(r), "ok");
  WriteByte(*m, r.ax());
  Close(*m, r.ax());
  const std::vector<uint8_t> now = test::ReadBytes(image());
  ASSERT_EQ(now.size(), original_.size());
  EXPECT_EQ(now[0], 0xA5);
}

TEST_F(ReadOnlyAttach, TheSameFileCannotAlsoBeAttachedWritable) {
  const std::string hard = (folder_.path() / "hard.img").string();
  // The pairs mix both orders, different names and different device kinds, so the conflict has to
  // be found by file identity, not by path or option.
  const std::vector<std::vector<std::string>> attaches = {
      {"--disk", image().string(), "--disk", hard + ",rw"},
      {"--disk", image().string() + ",rw", "--disk", (folder_.path() / "alias" / "disk.img").string()},
      {"--disk", image().string(), "--scsi", hard + ",rw"},
      {"--scsi", image().string(), "--disk", image().string() + ",rw"},
      {"--cdrom", image().string(), "--disk", hard + ",rw"},
  };
  for (const std::vector<std::string>& words : attaches) {
    std::string error;
    EXPECT_FALSE(MachineOf(words, error)) << words[1] << " " << words[3];
    // An unrelated failure, such as a bad option, does not count as the refusal.
    EXPECT_NE(error.find("read-only"), std::string::npos) << error;
  }
  std::string error;
  // Two read-only attaches of one file do not conflict.
  EXPECT_TRUE(MachineOf({"--disk", image().string(), "--disk", hard}, error)) << error;
  EXPECT_EQ(test::ReadBytes(image()), original_);
}

TEST(DefaultDriveC, ChangesOnlyBelowTheStartFolder) {
  MachineOptions options;
  std::string error;
  const char* plain[] = {"zova"};
  ASSERT_TRUE(ParseMachineOptions(1, plain, options, error)) << error;
  // Index 2 is drive C:, counting from A: as 0.
  EXPECT_EQ(DosConfigFor(options, "/home/user/work").writeFolders[2], "/home/user/work");
  test::TempFolder folder("zova-drive-c");
  const std::string mapping = "C=" + folder.path().string();
  const char* mapped[] = {"zova", "--drive", mapping.c_str()};
  ASSERT_TRUE(ParseMachineOptions(3, mapped, options, error)) << error;
  // An explicit mapping of C: gets no write folder, even when it names the start folder.
  EXPECT_FALSE(DosConfigFor(options, folder.path().string()).writeFolders[2]);
}

TEST(DefaultDriveC, WritesOutsideTheWriteFolderAreDenied) {
  // The root of the harness is C: and only its work folder takes writes.
  DosHarness h([](DosConfig& c, const fs::path& root) { c.writeFolders[2] = (root / "work").string(); });
  h.writeHost("work/in.txt", "inside");
  h.writeHost("other.txt", "outside");
  h.mkdirHost("work/sub");
  const auto denied = Error(kDosErrAccessDenied);
  EXPECT_EQ(Outcome(h.extendedOpen(0x716C, "C:\\new.txt", 0x2002, 0x12)), denied);
  EXPECT_EQ(Outcome(h.extendedOpen(0x716C, "C:\\other.txt", 0x2002, 0x12)), denied);
  EXPECT_EQ(Outcome(h.open("C:\\OTHER.TXT", 2)), denied);
  fs::create_symlink(h.host("other.txt"), h.host("work/link.txt"));
  EXPECT_EQ(Outcome(h.open("C:\\WORK\\LINK.TXT", 2)), denied);  // inside, but it leads outside
  EXPECT_EQ(Outcome(h.pathCall(0x4100, "C:\\OTHER.TXT")), denied);
  EXPECT_EQ(Outcome(h.pathCall(0x3900, "C:\\NEWDIR")), denied);
  EXPECT_EQ(Outcome(h.pathCall(0x4301, "C:\\OTHER.TXT", [](RealModeRegs& r) { r.setCx(1); })), denied);
  // A rename changes both the source and the target folder, so it is denied when either of them
  // lies outside.
  h.put(dostest::kPath2, "C:\\WORK\\MOVED.TXT");
  EXPECT_EQ(Outcome(h.pathCall(0x5600, "C:\\OTHER.TXT", [](RealModeRegs& r) { r.setDi(dostest::kPath2); })), denied);
  h.put(dostest::kPath2, "C:\\OUT.TXT");
  EXPECT_EQ(Outcome(h.pathCall(0x5600, "C:\\WORK\\IN.TXT", [](RealModeRegs& r) { r.setDi(dostest::kPath2); })),
            denied);
  EXPECT_EQ(h.readHost("other.txt"), "outside");

  // Reading outside the write folder and changing things below it still work.
  const RealModeRegs read = h.open("C:\\OTHER.TXT");
  ASSERT_EQ(Outcome(read), "ok");
  h.close(read.ax());
  const uint16_t made = h.create("C:\\work\\sub\\new.txt");
  h.write(made, "made");
  h.close(made);
  EXPECT_EQ(h.readHost("work/sub/new.txt"), "made");
  EXPECT_EQ(Outcome(h.pathCall(0x3900, "C:\\WORK\\NEWDIR")), "ok");
  EXPECT_EQ(Outcome(h.pathCall(0x4100, "C:\\WORK\\IN.TXT")), "ok");
}

}  // namespace
}  // namespace zova
