/*
 * Runs the path, system, vector and BIOS-data calls against a DosTestMachine, whose drive T: is a
 * temporary host folder. Results are checked from several sides: the return value and
 * DosLastError, the files on the host, and the int 21h calls the machine recorded. Each test
 * builds its machine first, because the constructor resets the shared switches (DosLfnEnabled,
 * DosLfnFlags) that some tests change and leave changed. A test that compares the whole call list
 * either clears calls() just before the operation or relies on a new machine's empty list.
 */
#include "base/dos_path.h"

#include <gtest/gtest.h>

#include <string>

#include "base/bios_ticks.h"
#include "base/dos_call.h"
#include "base/dos_find.h"
#include "base/dos_system.h"
#include "base/dos_test_machine.h"
#include "base/dos_wide.h"
#include "base/vectors.h"

namespace zova {
namespace {

TEST(DosPath, AttributesAreMaskedAndReadBack) {
  DosTestMachine m;
  m.writeHostFile("file.txt", "x");
  for (bool lfn : {true, false}) {
    DosLfnEnabled = lfn;
    // FFh also carries bits that cannot be set on a file, such as 08h (volume label) and 10h
    // (directory); the read-back must show none outside kDosAttrFileBits.
    ASSERT_TRUE(DosSetAttributes("T:\\FILE.TXT", 0xFF));
    uint16_t attributes = 0;
    ASSERT_TRUE(DosGetAttributes("T:\\FILE.TXT", &attributes));
    EXPECT_EQ(attributes & ~kDosAttrFileBits, 0) << lfn;
    EXPECT_EQ(attributes & kDosAttrReadOnly, kDosAttrReadOnly);
    ASSERT_TRUE(DosSetAttributes("T:\\FILE.TXT", kDosAttrArchive));
    ASSERT_TRUE(DosGetAttributes("T:\\FILE.TXT", &attributes));
    EXPECT_EQ(attributes, kDosAttrArchive);
  }
  // The long-name round runs first, so the list starts with 7143h and ends with the classic read
  // 4300h.
  EXPECT_EQ(m.calls().front().ax(), 0x7143);
  EXPECT_EQ(m.calls().back().ax(), 0x4300);
  uint16_t attributes = 7;
  EXPECT_FALSE(DosGetAttributes("T:\\missing", &attributes));
  EXPECT_EQ(DosLastError, kDosErrFileNotFound);
  // A missing last component gives "file not found", a missing folder before it "path not found".
  EXPECT_FALSE(DosGetAttributes("T:\\missing\\x", &attributes));
  EXPECT_EQ(DosLastError, kDosErrPathNotFound);
}

TEST(DosPath, MakeRenameDeleteWithLongNames) {
  DosTestMachine m;
  ASSERT_TRUE(MakeDirWide(u"T:\\Some Folder"));
  EXPECT_TRUE(IsDirectoryWide(u"T:\\Some Folder"));
  // Drops the calls of the setup, so that the list below holds only those of the failing
  // MakeDirWide.
  m.calls().clear();
  EXPECT_FALSE(MakeDirWide(u"T:\\Some Folder"));
  // functions() keeps AL only for AH 71h and 57h, so the extended call 43FFh shows up as 4300h.
  EXPECT_EQ(m.functions(), (std::vector<uint16_t>{0x7139, 0x3900, 0x4300}));  // long, classic, extended
  EXPECT_NE(DosLastError, 0u);
  // Both accented letters exist in CP850, which the machine makes current, so the name survives
  // the conversion to bytes.
  const int h = DosCreateWide(u"T:\\Some Folder\\\u00e9l\u00e8ve long.txt", kDosAttrArchive);
  ASSERT_GT(h, 0);
  RealModeRegs close{};
  // 3Eh closes the handle in BX, so the rename below works on a file that is no longer open.
  close.setAh(0x3E);
  close.setBx(uint16_t(h));
  DosCall(close);
  EXPECT_TRUE(std::filesystem::exists(m.host("Some Folder/\u00e9l\u00e8ve long.txt")));
  // The old path differs in case from the name on disk and must still be found; the new name is
  // stored as spelled.
  ASSERT_TRUE(RenameFileWide(u"T:\\SOME FOLDER\\\u00e9l\u00e8ve LONG.TXT", u"T:\\Some Folder\\renamed file.txt"));
  EXPECT_TRUE(std::filesystem::exists(m.host("Some Folder/renamed file.txt")));
  // The mask would match the renamed file; the delete after it succeeds only because this one left
  // the file alone.
  EXPECT_FALSE(DeleteFileWide(u"T:\\Some Folder\\*.txt"));  // no wildcards
  ASSERT_TRUE(DeleteFileWide(u"T:\\Some Folder\\renamed file.txt"));
  EXPECT_FALSE(std::filesystem::exists(m.host("Some Folder/renamed file.txt")));
  EXPECT_FALSE(DeleteFileWide(u"T:\\Some Folder\\renamed file.txt"));
  EXPECT_FALSE(DeleteFileWide(u"T:\\NOFILE.TXT"));
  EXPECT_EQ(DosLastError, kDosErrFileNotFound);
  EXPECT_FALSE(RenameFileWide(u"T:\\nothing", u"T:\\other"));
  EXPECT_EQ(DosLastError, kDosErrFileNotFound);
}

TEST(DosPath, DosWithoutLongNamesTakesTheClassicCalls) {
  DosTestMachine m(false);
  // DosLfnEnabled is still true here and only the DOS behind it lacks long names, so 7139h is
  // tried, fails and is followed by 3900h.
  ASSERT_TRUE(DosMakeDir("T:\\NEWDIR"));
  EXPECT_EQ(m.functions(), (std::vector<uint16_t>{0x7139, 0x3900}));
  m.writeHostFile("NEWDIR/A.TXT", "a");
  ASSERT_TRUE(DosRenameFile("T:\\NEWDIR\\A.TXT", "T:\\NEWDIR\\B.TXT", false));
  ASSERT_TRUE(DosDeleteFile("T:\\NEWDIR\\B.TXT", true));
  EXPECT_TRUE(std::filesystem::is_empty(m.host("NEWDIR")));

  // Without the retry bit the long call's failure stands; the extended
  // make-directory call is the last resort.
  DosLfnFlags = kLfnFlagsDefault & ~kLfnRetryClassic;
  m.calls().clear();
  EXPECT_FALSE(DosDeleteFile("T:\\NEWDIR\\X", true));
  EXPECT_EQ(m.functions(), (std::vector<uint16_t>{0x7141}));
  m.calls().clear();
  ASSERT_TRUE(DosMakeDir("T:\\OTHER"));
  EXPECT_EQ(m.functions(), (std::vector<uint16_t>{0x7139, 0x4300}));
  // The full registers tell 43FFh from an ordinary attribute call, which functions() cannot; 5053h
  // in BP must go with it.
  EXPECT_EQ(m.calls().back().ax(), 0x43FF);
  EXPECT_EQ(m.calls().back().bp(), 0x5053);
  EXPECT_TRUE(std::filesystem::is_directory(m.host("OTHER")));
}

// A classic retry cannot take a long name at all: its "path not found"
// must not hide why the long call failed.
TEST(DosPath, TheLongCallsReasonStandsAfterTheClassicRetry) {
  DosTestMachine m(true);
  // Made on the host rather than through DOS, so that the call list holds nothing but the calls of
  // DosMakeDir.
  std::filesystem::create_directory(m.host("Existing Long Folder"));
  EXPECT_FALSE(DosMakeDir("T:\\Existing Long Folder"));
  EXPECT_EQ(m.functions(), (std::vector<uint16_t>{0x7139, 0x3900, 0x4300}));  // long, classic, extended
  EXPECT_EQ(DosLastError, kDosErrAccessDenied);
}

TEST(DosPath, CurrentDirectoryLongAndShort) {
  // The subfolder becomes the current directory of the machine's DOS, which is what drive 0 reads
  // below.
  DosTestMachine m(true, "Long Folder Name/sub");
  char dir[kDosCurrentDirBytes];
  ASSERT_TRUE(DosGetCurrentDir(0, dir));
  EXPECT_STREQ(dir, "T:\\Long Folder Name\\sub");
  DosLfnEnabled = false;
  ASSERT_TRUE(DosGetCurrentDir(0, dir));
  EXPECT_STREQ(dir, "T:\\LONGFO~1\\SUB");
  char16_t wide[kCurrentDirWideUnits + 1];
  ASSERT_TRUE(GetCurrentDirWide(wide));
  EXPECT_EQ(std::u16string(wide), u"T:\\LONGFO~1\\SUB");

  // Eight bytes hold seven characters and the NUL, so "LONGFO~1\SUB" is cut to "LONGFO~".
  char raw[8];
  ASSERT_TRUE(DosGetCurrentDirRaw(0, raw, sizeof raw, true));
  EXPECT_STREQ(raw, "LONGFO~");
  char trueName[300];
  // Here the limit excludes the NUL: a maximum of 6 leaves the six characters "T:\Lon".
  ASSERT_TRUE(DosTrueName("T:\\LONGFO~1", trueName, kTrueNameLong, 6));
  EXPECT_STREQ(trueName, "T:\\Lon");

  // The root of another drive: no long-name expansion.
  DosLfnEnabled = true;
  m.calls().clear();
  // Drives count from 1 = A in this call, so 3 is C:; kDriveT counts from 0.
  ASSERT_TRUE(DosGetCurrentDir(3, dir));
  EXPECT_STREQ(dir, "C:\\");
  EXPECT_EQ(m.functions(), (std::vector<uint16_t>{0x7147}));
}

TEST(DosPath, CurrentDirectoryOfADosWithoutLongNames) {
  DosTestMachine m(false, "Long Folder Name");
  char dir[kDosCurrentDirBytes];
  // Long names are switched on, but this DOS has none to give, so the short form is a success and
  // not an error.
  ASSERT_TRUE(DosGetCurrentDir(0, dir));
  EXPECT_STREQ(dir, "T:\\LONGFO~1");
  EXPECT_FALSE(DosGetCurrentDir(25, dir));  // Y: is no drive
}

TEST(DosSystem, DrivesVolumeCodePageAndClock) {
  DosTestMachine m;
  const uint32_t mask = DosDrivesPresentMask();
  EXPECT_TRUE(mask & (1u << DosTestMachine::kDriveT));
  EXPECT_FALSE(mask & (1u << ('Q' - 'A')));
  VolumeInfo info;
  // The file need not exist: only the drive letter is used, and the question goes to the root
  // "T:\".
  ASSERT_TRUE(DosVolumeInfoOfPath("T:\\whatever\\file", &info));
  EXPECT_EQ(info.maxFileNameLength, 255);
  EXPECT_GT(info.maxPathLength, 64);
  EXPECT_NE(info.fileSystemName[0], 0);
  // This is the code page DOS itself reports; it stays 437 although the constructor set the
  // layer's own CurrentCodepage to 850.
  EXPECT_EQ(DosGetCodePage(), 437);
  // The answer is kept for the life of the process, so the first test that asks fixes it for the
  // later ones.
  EXPECT_FALSE(IsWindowsRunning());

  DateTimeRec now;
  ASSERT_TRUE(DosGetDateTime(&now));
  EXPECT_GE(now.year, 2024);
  EXPECT_LE(now.fraction, 99);
  EXPECT_GE(now.month, 1);
}

TEST(DosSystem, VolumeInfoOfADosWithoutLongNamesIs8001) {
  DosTestMachine m(false);
  VolumeInfo info;
  // A null path stands for the current drive; 71A0h is the last call made, so no classic call is
  // tried after it.
  EXPECT_FALSE(DosVolumeInfoOfPath(nullptr, &info));
  EXPECT_EQ(DosLastError, kDosErrNotSupported);
  EXPECT_EQ(m.calls().back().ax(), 0x71A0);
}

TEST(DosSystem, AliasLettersAreLeftOutOfTheDriveMask) {
  DosTestMachine m;
  // D: answers generic IOCTL and is the second letter of C:.
  m.setHook([](RealModeRegs& r) {
    // BL counts from 1 = A, so 4 is D: and the 3 returned in AL is C:, while D: is bit 3 of the
    // mask. Every other call returns false and goes on to the machine's DOS.
    if (r.bl() != 4 || (r.ax() != 0x4409 && r.ax() != 0x440E)) return false;
    if (r.ax() == 0x4409) r.setDx(0x0800);
    if (r.ax() == 0x440E) r.setAl(3);
    r.setCarry(false);
    return true;
  });
  const uint32_t mask = DosDrivesPresentMask();
  EXPECT_FALSE(mask & (1u << 3));
  EXPECT_TRUE(mask & (1u << DosTestMachine::kDriveT));
}

TEST(Vectors, RealAndProtectedModeVectorsRoundTrip) {
  DosTestMachine m;
  ASSERT_TRUE(DosSetVector(0x60, 0x12345678));
  EXPECT_EQ(DosGetVector(0x60), 0x12345678u);
  // The vector set through DosSetVector must be visible through the real-mode read as well.
  EXPECT_EQ(GetRealModeVector(0x60), 0x12345678u);
  ProtModeVector v;
  // The old vector 9 is kept in v and put back by the last line of the test.
  ASSERT_TRUE(GetProtModeVector(9, &v));
  ASSERT_TRUE(SetProtModeVectorHere(9, 0x4321));
  ProtModeVector now;
  ASSERT_TRUE(GetProtModeVector(9, &now));
  EXPECT_EQ(now.offset, 0x4321u);
  EXPECT_NE(now.selector, 0);
  EXPECT_TRUE(SetProtModeVector(9, v));
}

TEST(BiosData, TicksAndKeyboardFlagsFromLowMemory) {
  DosTestMachine m;
  // 417h is the BIOS keyboard flag byte at 0040:0017.
  m.machine().memory().write8(0x417, 0x23);
  EXPECT_EQ(BiosKeyboardFlags(), 0x23);
  const uint32_t ticks = BiosTickCount();
  const uint32_t ms = BiosTickMs();
  EXPECT_EQ(ms % 55, 0u);
  // Up to two ticks may pass between the two reads: ticks 100 and ms 5555 give 101 - 100 = 1. The
  // subtraction is unsigned, so a count that ran backwards would wrap to a huge number and fail
  // too.
  EXPECT_LE(ms / 55 - ticks, 2u);
}

}  // namespace
}  // namespace zova
