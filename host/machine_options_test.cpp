/*
 * Feeds argument lists to ParseMachineOptions and checks the fields or the error message that come
 * back. The tests cover a mixed command line, the defaults with a remapped C:, drives on disk
 * sectors, and bad options. The --drive folders are resolved on the host, so the tests rely on
 * /tmp being there.
 */
#include "host/machine_options.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace zova {
namespace {

bool Parse(std::vector<const char*> args, MachineOptions& out, std::string& error) {
  // The parser takes argv[0] as the program's name and looks for options from index 1, so without
  // this entry the first option would be missed.
  args.insert(args.begin(), "zova");
  return ParseMachineOptions(int(args.size()), args.data(), out, error);
}

// /tmp may itself be a link on some hosts, and the parser stores resolved folders, so the expected
// value is resolved too.
std::string Canonical(const char* path) { return std::filesystem::canonical(path).string(); }

TEST(MachineOptionsTest, HostOptionsAreTakenAndProgramArgumentsPassUntouched) {
  MachineOptions o;
  std::string error;
  ASSERT_TRUE(Parse({"-i", "my.ini", "--disk", "a.img", "-d", "--disk=b.img,rw,sector=4096", "--cdrom", "cd.iso",
                     "--scsi=s.img,rw", "--scsi", "t.img,faults=f.txt", "--drive", "d=/tmp", "--no-lfn", "--headless", "--",
                     "--disk", "x"},
                    o, error))
      << error;
  // -i, my.ini and -d pass through from between machine options because they lack the "--"; the
  // last --disk and x pass because they follow the lone "--".
  EXPECT_EQ(o.programArgs, (std::vector<std::string>{"zova", "-i", "my.ini", "-d", "--disk", "x"}));
  ASSERT_EQ(o.disks.size(), 2u);
  EXPECT_EQ(o.disks[0].path, "a.img");
  EXPECT_FALSE(o.disks[0].writable);
  EXPECT_EQ(o.disks[1].path, "b.img");
  EXPECT_TRUE(o.disks[1].writable);
  EXPECT_EQ(o.disks[1].sectorSize, 4096u);
  EXPECT_EQ(o.cdroms, std::vector<std::string>{"cd.iso"});
  ASSERT_EQ(o.scsi.size(), 2u);
  EXPECT_TRUE(o.scsi[0].writable);
  EXPECT_FALSE(o.scsi[1].writable);
  EXPECT_EQ(o.scsi[1].faultFile, "f.txt");
  EXPECT_EQ(o.drives[2], "/");
  // The lower-case d in d=/tmp lands at index 3, the same as D.
  EXPECT_EQ(o.drives[3], Canonical("/tmp"));
  EXPECT_FALSE(o.longNames);
  EXPECT_TRUE(o.headless);
}

TEST(MachineOptionsTest, DefaultsAndOverridingDriveC) {
  MachineOptions o;
  std::string error;
  ASSERT_TRUE(Parse({}, o, error));
  EXPECT_EQ(o.drives[2], "/");
  EXPECT_TRUE(o.longNames);
  EXPECT_FALSE(o.headless);
  EXPECT_TRUE(o.disks.empty());
  // o still holds the first result here; a successful parse replaces it whole.
  ASSERT_TRUE(Parse({"--drive", "C=/tmp/."}, o, error)) << error;
  EXPECT_EQ(o.drives[2], Canonical("/tmp"));
}

TEST(MachineOptionsTest, DriveLettersCanLieOnADisksSectors) {
  MachineOptions o;
  std::string error;
  // 4294967294 is the largest count accepted; the bad options below include 4294967295.
  ASSERT_TRUE(Parse({"--drive", "D=1@2048+204800", "--drive=c=0@63+4294967294", "--drive", "E=/tmp"}, o, error))
      << error;
  ASSERT_TRUE(o.absoluteDrives[3]);
  EXPECT_EQ(o.absoluteDrives[3]->disk, 1u);
  EXPECT_EQ(o.absoluteDrives[3]->firstSector, 2048u);
  EXPECT_EQ(o.absoluteDrives[3]->sectorCount, 204800u);
  EXPECT_FALSE(o.drives[3]);
  // C: is no longer the root folder.
  ASSERT_TRUE(o.absoluteDrives[2]);
  EXPECT_EQ(o.absoluteDrives[2]->sectorCount, 4294967294u);
  EXPECT_FALSE(o.drives[2]);
  EXPECT_FALSE(o.absoluteDrives[4]);
  EXPECT_EQ(o.drives[4], Canonical("/tmp"));
}

TEST(MachineOptionsTest, BadOptionsAreNamedInTheMessage) {
  struct Case {
    std::vector<const char*> args;
    // Text that must occur somewhere in the error, so a row can give just the telling part.
    const char* message;
  };
  // The two "mapped twice" rows pair a folder with a folder and sectors with a folder, since both
  // kinds of drive share one set of letters.
  const Case cases[] = {
      {{"--bogus"}, "unknown option --bogus"},
      {{"--Disk", "a.img"}, "unknown option --Disk"},
      {{"--disk"}, "--disk needs a value"},
      {{"--disk", "a.img,zz"}, "--disk a.img: unknown option \"zz\""},
      {{"--disk="}, "--disk needs a path"},
      {{"--cdrom="}, "--cdrom needs a path"},
      {{"--scsi", "s.img,ro"}, "--scsi s.img: unknown option \"ro\""},
      {{"--drive", "D"}, "expected a letter"},
      {{"--drive", "1=/tmp"}, "expected a letter"},
      {{"--drive", "D=/no/such/folder"}, "/no/such/folder is not a folder"},
      {{"--drive", "D=/etc/hostname"}, "is not a folder"},
      {{"--drive", "D=/tmp", "--drive", "d=/"}, "drive D: is mapped twice"},
      {{"--drive", "D=0@0+1", "--drive", "d=/"}, "drive D: is mapped twice"},
      {{"--drive", "D=0@2048"}, "expected DISK@LBA+COUNT"},
      {{"--drive", "D=0@2048+0"}, "expected DISK@LBA+COUNT"},
      {{"--drive", "D=0@2048+4294967295"}, "expected DISK@LBA+COUNT"},
      {{"--drive", "D=0@x+1"}, "expected DISK@LBA+COUNT"},
      {{"--drive", "D=0@1+2+3"}, "expected DISK@LBA+COUNT"},
      {{"--drive", "D=99999999999@0+1"}, "expected DISK@LBA+COUNT"},
      {{"--headless=1"}, "--headless takes no value"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    MachineOptions o;
    // The default is false, so true here would reveal a failed parse that overwrote o with fresh
    // options.
    o.headless = true;
    std::string error;
    EXPECT_FALSE(Parse(c.args, o, error));
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
    EXPECT_TRUE(o.headless);  // a failed parse leaves the output alone
  }
}

}  // namespace
}  // namespace zova
