/*
 * Exercises the DOS file calls from the outside: registers and path strings go in through
 * DosHarness, and the tests check the returned registers as well as the files on the host. Outcome
 * and Error reduce a call to a comparable value, "ok" or a DOS error code. The tests build their
 * own harnesses, so nothing carries over from one to the next, but within a test the calls often
 * build on the files left by earlier ones.
 */
#include <sys/stat.h>

#include "host/dos_test_harness.h"

namespace zova {
namespace {

using dostest::DosHarness;
using dostest::Error;
using dostest::kPath;
using dostest::kPath2;
using dostest::kRecord;
using dostest::Outcome;

// The harness with C: in a subfolder "drive" of its temporary folder, so that
// files beside the drive's folder exist to be reached for.
struct InnerDrive {
  // Index 2 is C:. The current folder is one level down, so a single ".." is still legal and a
  // second one would leave the drive.
  InnerDrive()
      : h([](DosConfig& c, const std::filesystem::path& root) {
          std::filesystem::create_directories(root / "drive" / "sub");
          c.drives[2] = (root / "drive").string();
          c.currentDirHost = (root / "drive" / "sub").string();
        }) {}
  DosHarness h;
};

TEST(DosPathTest, ComponentsAreFoundWithoutRegardToCaseAndThroughAliases) {
  DosHarness h;
  h.writeHost("Data Files/Report.TXT", "r");
  // Between them the paths cover both separators, a missing drive letter, a path relative to the
  // current folder, "." and "..", an alias in place of the long name, and a trailing dot that has
  // to be dropped.
  const char* paths[] = {
      "C:\\data files\\report.txt", "c:/DATA FILES/REPORT.TXT", "\\Data Files\\.\\Report.TXT",
      "C:\\DATAFI~1\\REPORT.TXT",   "DATAFI~1/report.txt",      "C:\\Data Files\\..\\Data Files\\Report.TXT.",
  };
  for (const char* p : paths) {
    // Action 01h opens existing files only, so a lookup that misses can't pass by creating a new
    // file.
    const RealModeRegs r = h.extendedOpen(0x716C, p, 0x2000, 0x01);
    ASSERT_EQ(Outcome(r), "ok") << p;
    EXPECT_EQ(h.readAll(r.ax()), "r") << p;
    h.close(r.ax());
  }
  // The classic call takes the alias but not the long name.
  EXPECT_EQ(Outcome(h.open("C:\\DATAFI~1\\REPORT.TXT")), "ok");
  // "Data Files" is no valid 8.3 name, and it is a folder component here, so the result is path
  // not found rather than file not found.
  EXPECT_EQ(Outcome(h.open("C:\\Data Files\\Report.TXT")), Error(3));
}

// The two errors show where a path is stopped. Paths that climb too far, name a server or pass
// through a folder link fail with 3, path not found. A link in the last place is reached by the
// lookup and is refused with 5, access denied.
TEST(DosPathTest, NoPathLeavesTheDriveFolder) {
  InnerDrive d;
  DosHarness& h = d.h;
  h.writeHost("secret.txt", "outside");
  h.writeHost("drive/sub/inside.txt", "in");
  h.mkdirHost("drive/folder");
  std::filesystem::create_symlink(h.root(), h.host("drive/up"));
  std::filesystem::create_symlink(h.host("secret.txt"), h.host("drive/secret-link.txt"));
  std::filesystem::create_symlink("../secret.txt", h.host("drive/relative-link.txt"));
  std::filesystem::create_symlink("/etc", h.host("drive/etc"));
  // In the first case the current folder is "sub": the first ".." removes it and the second finds
  // nothing left. In the fourth, "folder" is added and removed again before the second ".." fails
  // the same way.
  const struct {
    const char* path;
    uint16_t error;
  } cases[] = {
      {"..\\..\\secret.txt", 3},
      {"C:\\..\\secret.txt", 3},
      {"C:\\..\\..\\..\\etc\\passwd", 3},
      {"C:\\folder\\..\\..\\secret.txt", 3},
      {"\\\\server\\share\\secret.txt", 3},
      {"C:\\up\\secret.txt", 3},  // a folder link out of the drive
      {"C:\\etc\\passwd", 3},
      {"C:\\secret-link.txt", 5},  // a file link out of the drive
      {"C:\\relative-link.txt", 5},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Outcome(h.extendedOpen(0x716C, c.path, 0x2000, 0x01)), Error(c.error)) << c.path;
    // Read/write access with create or truncate, so a path that got through would empty the
    // outside file or make a new one.
    EXPECT_EQ(Outcome(h.extendedOpen(0x716C, c.path, 0x2002, 0x12)), Error(c.error)) << c.path;
    // BX = 1 sets attributes and CX = 1 is read-only, which on the host would take away the write
    // permission tested below.
    EXPECT_EQ(Outcome(h.pathCall(0x7143, c.path,
                                 [](RealModeRegs& r) {
                                   r.setBx(1);
                                   r.setCx(1);
                                 })),
              Error(c.error == 3 ? 3 : 5))
        << c.path;
  }
  // The error codes alone don't prove that nothing happened, so the content and the write
  // permission of the outside file are checked too.
  EXPECT_EQ(h.readHost("secret.txt"), "outside");
  EXPECT_EQ(std::filesystem::status(h.host("secret.txt")).permissions() & std::filesystem::perms::owner_write,
            std::filesystem::perms::owner_write);
  // ".." below the root and relative paths from the current folder work.
  EXPECT_EQ(Outcome(h.open("..\\SUB\\INSIDE.TXT")), "ok");
  EXPECT_EQ(Outcome(h.open("INSIDE.TXT")), "ok");
}

// The counterpart of the test above: an absolute target is as good as a relative one if it lies
// below the drive's folder. Two links stand in for a folder on the way, the third for the last
// component.
TEST(DosPathTest, LinksThatStayInsideTheDriveAreFollowed) {
  InnerDrive d;
  DosHarness& h = d.h;
  h.writeHost("drive/sub/inside.txt", "in");
  std::filesystem::create_symlink("sub", h.host("drive/relative"));
  std::filesystem::create_symlink(h.host("drive/sub"), h.host("drive/absolute"));
  std::filesystem::create_symlink("sub/inside.txt", h.host("drive/file-link.txt"));
  for (const char* p : {"C:\\relative\\inside.txt", "C:\\absolute\\inside.txt", "C:\\file-link.txt"}) {
    const RealModeRegs r = h.extendedOpen(0x716C, p, 0x2000, 0x01);
    ASSERT_EQ(Outcome(r), "ok") << p;
    EXPECT_EQ(h.readAll(r.ax()), "in") << p;
  }
}

TEST(DosPathTest, CurrentFolderInShortAndLongForms) {
  DosHarness h;
  h.mkdirHost("Long Folder/sub");
  h.writeHost("Long Folder/sub/File.txt", "");
  // The namespace resolves its current folder once, on construction, so the folders must exist
  // before this second harness is built over them. h is declared first and so outlives it.
  DosHarness inside([&](DosConfig& c, const std::filesystem::path&) {
    c.drives[2] = h.root().string();
    c.currentDirHost = (h.root() / "Long Folder" / "sub").string();
  });
  EXPECT_EQ(Outcome(inside.call(0x4700, [](RealModeRegs& r) { r.setSi(kPath); })), "ok");
  EXPECT_EQ(inside.string(kPath), "LONGFO~1\\SUB");
  EXPECT_EQ(Outcome(inside.call(0x7147,
                                [](RealModeRegs& r) {
                                  r.setDl(3);  // C:
                                  r.setSi(kPath);
                                })),
            "ok");
  EXPECT_EQ(inside.string(kPath), "Long Folder\\sub");
  // DL counts from 1 here, so 4 is D:, which has no folder; 15 is invalid drive.
  EXPECT_EQ(Outcome(inside.call(0x4700, [](RealModeRegs& r) { r.setDl(4); })), Error(15));

  // CL picks the form: 0 as given, 1 aliases, 2 long names. A failure comes back as the error's
  // value, so one comparison serves both outcomes.
  auto trueName = [&](const char* path, uint8_t form) {
    inside.put(kPath, path);
    const RealModeRegs r = inside.call(0x7160, [&](RealModeRegs& r) {
      r.setCl(form);
      r.setCh(0x80);
      r.setSi(kPath);
      r.setDi(kPath2);
    });
    return r.carry() ? Error(r.ax()) : inside.string(kPath2);
  };
  EXPECT_EQ(trueName("file.txt", 1), "C:\\LONGFO~1\\SUB\\FILE.TXT");
  EXPECT_EQ(trueName("C:\\LONGFO~1\\SUB", 2), "C:\\Long Folder\\sub");
  // "other" doesn't exist and neither does "new.txt"; form 0 works on the text and doesn't mind.
  EXPECT_EQ(trueName("other\\..\\new.txt", 0), "C:\\Long Folder\\sub\\new.txt");
  // Forms 1 and 2 need the entry itself, so a missing last component is file not found.
  EXPECT_EQ(trueName("missing.txt", 2), Error(2));
  EXPECT_EQ(trueName("\\", 2), "C:\\");
}

TEST(DosPathTest, FoldersFilesAndAttributes) {
  DosHarness h;
  EXPECT_EQ(Outcome(h.pathCall(0x7139, "C:\\New Folder")), "ok");
  EXPECT_TRUE(std::filesystem::is_directory(h.host("New Folder")));
  // Differs from the existing folder only in case, so it counts as already there.
  EXPECT_EQ(Outcome(h.pathCall(0x7139, "C:\\new folder")), Error(5));
  EXPECT_EQ(Outcome(h.pathCall(0x3900, "C:\\NEWFOL~1\\INNER")), "ok");
  EXPECT_TRUE(std::filesystem::is_directory(h.host("New Folder/INNER")));
  EXPECT_EQ(Outcome(h.pathCall(0x3900, "C:\\missing\\INNER")), Error(3));
  // BP = 5053h marks the extended-length variant of 43h, with the real function in CL: 39h, create
  // folder.
  EXPECT_EQ(Outcome(h.pathCall(0x43FF, "C:\\EXTDIR",
                               [](RealModeRegs& r) {
                                 r.ebp = 0x5053;
                                 r.setCl(0x39);
                               })),
            "ok");
  EXPECT_TRUE(std::filesystem::is_directory(h.host("EXTDIR")));

  h.writeHost("a.txt", "a");
  // 21h is read-only (01h) plus archive (20h). On the host, read-only takes the write permission
  // from owner, group and others alike, leaving just the three read bits.
  RealModeRegs r = h.pathCall(0x4301, "C:\\A.TXT", [](RealModeRegs& r) { r.setCx(0x21); });
  EXPECT_EQ(Outcome(r), "ok");
  EXPECT_EQ(
      std::filesystem::status(h.host("a.txt")).permissions() & std::filesystem::perms::all,
      std::filesystem::perms::owner_read | std::filesystem::perms::group_read | std::filesystem::perms::others_read);
  r = h.pathCall(0x4300, "C:\\A.TXT");
  EXPECT_EQ(r.cx(), 0x21);
  r = h.pathCall(0x7143, "C:\\New Folder", [](RealModeRegs& r) { r.setBx(0); });
  EXPECT_EQ(r.cx(), 0x10);
  // 10h is the folder attribute, which can't be given to a file.
  EXPECT_EQ(Outcome(h.pathCall(0x4301, "C:\\A.TXT", [](RealModeRegs& r) { r.setCx(0x10); })), Error(5));
  // Drops read-only again, since DOS refuses to delete a read-only file.
  h.pathCall(0x4301, "C:\\A.TXT", [](RealModeRegs& r) { r.setCx(0x20); });
  EXPECT_EQ(Outcome(h.pathCall(0x4100, "C:\\A.TXT")), "ok");
  EXPECT_FALSE(std::filesystem::exists(h.host("a.txt")));
}

TEST(DosPathTest, RenameNeverReplacesAFile) {
  // D: needs a folder of its own, or the rename across drives would fail for an unknown drive
  // instead of with 17, not same device.
  DosHarness h([](DosConfig& c, const std::filesystem::path&) { c.drives[3] = "/tmp"; });
  h.writeHost("old.txt", "old");
  h.writeHost("taken.txt", "keep me");
  auto rename = [&](uint16_t ax, const char* from, const char* to) {
    h.put(kPath2, to);
    return Outcome(h.pathCall(ax, from, [](RealModeRegs& r) { r.setDi(kPath2); }));
  };
  // The target differs from "taken.txt" in case, so a check by exact host name alone would miss
  // the clash.
  EXPECT_EQ(rename(0x7156, "C:\\old.txt", "C:\\Taken.TXT"), Error(5));
  EXPECT_EQ(h.readHost("taken.txt"), "keep me");
  EXPECT_EQ(rename(0x7156, "C:\\old.txt", "D:\\old.txt"), Error(17));
  EXPECT_EQ(rename(0x7156, "C:\\missing.txt", "C:\\x.txt"), Error(2));
  // Here the target's name finds the source itself, which must not count as a clash.
  EXPECT_EQ(rename(0x7156, "C:\\old.txt", "C:\\OLD.TXT"), "ok");  // a change of case only
  EXPECT_EQ(h.readHost("OLD.TXT"), "old");
  EXPECT_FALSE(std::filesystem::exists(h.host("old.txt")));
  h.mkdirHost("dir");
  // The classic call moves between folders as well, and "DIR" has to find the host's "dir".
  EXPECT_EQ(rename(0x5600, "C:\\OLD.TXT", "C:\\DIR\\MOVED.TXT"), "ok");
  EXPECT_EQ(h.readHost("dir/MOVED.TXT"), "old");
}

TEST(DosPathTest, DrivesAndVolumes) {
  DosHarness h;
  // Function 19h counts drives from 0, so C: is 2. The 44h calls below count from 1, with 0 for
  // the current drive, so there C: is 3.
  EXPECT_EQ(h.call(0x1900).al(), 2);
  RealModeRegs r = h.call(0x4409, [](RealModeRegs& r) { r.setBl(3); });
  EXPECT_EQ(Outcome(r), "ok");
  EXPECT_EQ(r.dx() & 0x1800, 0x1000);  // like a redirected drive: no 440Eh needed
  EXPECT_EQ(Outcome(h.call(0x4409, [](RealModeRegs& r) { r.setBl(1); })), Error(15));
  EXPECT_EQ(Outcome(h.call(0x4409, [](RealModeRegs& r) { r.setBl(0); })), "ok");
  r = h.call(0x440E, [](RealModeRegs& r) { r.setBl(3); });
  EXPECT_EQ(Outcome(r), "ok");
  // AL = 0 means that the device has just one drive letter.
  EXPECT_EQ(r.al(), 0);

  h.put(kPath, "C:\\");
  r = h.call(0x71A0, [](RealModeRegs& r) {
    r.setDx(kPath);
    r.setDi(kRecord);
    r.setCx(32);
  });
  ASSERT_EQ(Outcome(r), "ok");
  EXPECT_EQ(r.bx() & 0x4000, 0x4000);  // long names
  EXPECT_EQ(r.bx() & 0x0001, 0);       // searches ignore case
  // The longest name is 255 characters and the longest path 260, which programs use to size their
  // buffers.
  EXPECT_EQ(r.cx(), 255);
  EXPECT_EQ(r.dx(), 260);
  EXPECT_FALSE(h.string(kRecord).empty());
  h.put(kPath, "Q:\\");
  EXPECT_EQ(Outcome(h.call(0x71A0,
                           [](RealModeRegs& r) {
                             r.setDx(kPath);
                             r.setDi(kRecord);
                             r.setCx(32);
                           })),
            Error(15));
}

TEST(DosPathTest, WithoutLongNamesEveryLongNameCallIsAbsent) {
  DosHarness h([](DosConfig& c, const std::filesystem::path&) { c.longNames = false; });
  // No other registers are set, so the refusal must come before any argument is looked at. Carry
  // with AX = 7100h is how programs learn that long names are absent and fall back to the classic
  // calls.
  for (uint16_t ax : {0x7139, 0x7141, 0x7143, 0x7147, 0x714E, 0x714F, 0x7156, 0x7160, 0x716C, 0x71A0, 0x71A1, 0x71A6}) {
    const RealModeRegs r = h.call(ax);
    EXPECT_TRUE(r.carry()) << std::hex << ax;
    EXPECT_EQ(r.ax(), 0x7100) << std::hex << ax;
  }
  // The classic calls still work.
  h.writeHost("file.txt", "x");
  EXPECT_EQ(Outcome(h.open("C:\\FILE.TXT")), "ok");
  // And with long names an unknown long-name function looks the same.
  DosHarness lfn;
  EXPECT_EQ(Outcome(lfn.call(0x71FF)), Error(0x7100));
  // Outside the 71h group an unserved function gives error 1, invalid function, instead of 7100h.
  EXPECT_EQ(Outcome(lfn.call(0x0B00)), Error(1));
}

}  // namespace
}  // namespace zova
