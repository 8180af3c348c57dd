#include "host/storage_overlap.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <filesystem>
#include <fstream>

#include "host/test_temp_folder.h"

namespace zova {
namespace {

namespace fs = std::filesystem;

// A sysfs of its own: disk sdb (8:16) with partition sdb1 (8:17), a
// device-mapper device dm-0 (253:0) on sdb1, disk sdc (8:32), and loop0
// (7:0) backed by an image file with partition loop0p1 (259:0).
class FakeSysfs {
 public:
  FakeSysfs() {
    Device("devices/sdb", "8:16");
    Device("devices/sdb/sdb1", "8:17");
    std::ofstream(root() / "devices/sdb/sdb1/partition") << "1\n";
    Device("devices/dm-0", "253:0");
    fs::create_directories(root() / "devices/dm-0/slaves");
    fs::create_directory_symlink(root() / "devices/sdb/sdb1", root() / "devices/dm-0/slaves/sdb1");
    Device("devices/sdc", "8:32");
    Device("devices/loop0", "7:0");
    Device("devices/loop0/loop0p1", "259:0");
    std::ofstream(root() / "devices/loop0/loop0p1/partition") << "1\n";
    folder_.Write("image.img", "data");
    fs::create_directories(root() / "devices/loop0/loop");
    std::ofstream(root() / "devices/loop0/loop/backing_file") << (folder_ / "image.img").string() << "\n";
    fs::create_directories(root() / "block");
    fs::create_directory_symlink(root() / "devices/loop0", root() / "block/loop0");
    fs::create_directory_symlink(root() / "devices/sdb", root() / "block/sdb");
  }
  std::string sys() const { return root().string(); }
  fs::path image() const { return folder_ / "image.img"; }
  fs::path root() const { return folder_ / "sys"; }

 private:
  void Device(const std::string& path, const std::string& dev) {
    fs::create_directories(root() / path);
    std::ofstream(root() / path / "dev") << dev << "\n";
    fs::create_directories(root() / "dev/block");
    fs::create_directory_symlink(root() / path, root() / "dev/block" / dev);
  }
  test::TempFolder folder_{"zova-sysfs"};
};

TEST(StorageOverlapTest, WholeDisksBelowDevices) {
  FakeSysfs s;
  EXPECT_EQ(UnderlyingDisks(makedev(8, 17), s.sys()), std::set<uint64_t>{makedev(8, 16)});
  EXPECT_EQ(UnderlyingDisks(makedev(253, 0), s.sys()), std::set<uint64_t>{makedev(8, 16)});
  EXPECT_EQ(UnderlyingDisks(makedev(8, 32), s.sys()), std::set<uint64_t>{makedev(8, 32)});
  // A device sysfs does not know stands for itself.
  EXPECT_EQ(UnderlyingDisks(makedev(0, 44), s.sys()), std::set<uint64_t>{makedev(0, 44)});
}

TEST(StorageOverlapTest, AnImageIsHeldByTheLoopDevicesItBacks) {
  FakeSysfs s;
  EXPECT_EQ(SourceDevices(s.image().string(), s.sys()), std::set<uint64_t>{makedev(7, 0)});
  // A file system mounted from the image's partition lies on the image.
  const StorageFacts facts{s.sys(), (s.root() / "mountinfo").string()};
  EXPECT_TRUE(FolderOnSource(makedev(259, 0), s.image().string(), facts));
  EXPECT_TRUE(FolderOnSource(makedev(7, 0), s.image().string(), facts));
  // Beside the image on another file system it does not.
  EXPECT_FALSE(FolderOnSource(makedev(8, 17), s.image().string(), facts));
  EXPECT_TRUE(SourceDevices((s.root() / "missing").string(), s.sys()).empty());
}

TEST(StorageOverlapTest, AnonymousDevicesAreTakenFromTheMountTable) {
  test::TempFolder folder;
  // /dev/null is no block device: a mount from it keeps its number.
  folder.Write("mountinfo",
               "36 35 0:44 / /data rw - btrfs /dev/null rw\n"
               "37 35 0:45 / /other rw - overlay overlay rw\n");
  const std::string table = (folder / "mountinfo").string();
  EXPECT_EQ(MountedDevice(makedev(0, 44), table), makedev(0, 44));
  EXPECT_EQ(MountedDevice(makedev(8, 1), table), makedev(8, 1));
  EXPECT_EQ(MountedDevice(makedev(0, 99), (folder / "missing").string()), makedev(0, 99));
  // A mount from a block device takes the device's number.
  std::error_code ec;
  for (const fs::directory_entry& e : fs::directory_iterator("/dev", ec)) {
    struct stat st {};
    if (::stat(e.path().c_str(), &st) != 0 || !S_ISBLK(st.st_mode)) continue;
    folder.Write("mountinfo", "36 35 0:44 / /data rw - btrfs " + e.path().string() + " rw\n");
    EXPECT_EQ(MountedDevice(makedev(0, 44), table), st.st_rdev) << e.path();
    return;
  }
  GTEST_SKIP() << "no block device in /dev";
}

}  // namespace
}  // namespace zova
