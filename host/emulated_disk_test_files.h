#pragma once
// Test helper: a temporary folder of small disk images and fault maps,
// removed with everything in it when the test ends.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/emulated_disk.h"
#include "host/test_temp_folder.h"

namespace zova {

class TempDiskFiles {
 public:
  TempDiskFiles() : folder_("zova-disk"), dir_(folder_.path()) {}

  // Bytes that differ from sector to sector, so a transfer from the wrong
  // place shows.
  static std::vector<uint8_t> Pattern(size_t bytes) {
    std::vector<uint8_t> v(bytes);
    for (size_t i = 0; i < bytes; ++i) v[i] = uint8_t(i / 512 * 37 + i % 512 + 1);
    return v;
  }

  std::string write(const std::string& name, const std::vector<uint8_t>& bytes) const {
    std::string path = (dir_ / name).string();
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return path;
  }
  std::string writeText(const std::string& name, const std::string& text) const {
    std::string path = (dir_ / name).string();
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  // A sparse image of the given size: large disks without large files.
  std::string sparse(const std::string& name, uint64_t bytes) const {
    std::string path = (dir_ / name).string();
    int fd = open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(ftruncate(fd, off_t(bytes)), 0);
    close(fd);
    return path;
  }
  std::string dir() const { return dir_.string(); }

  static std::vector<uint8_t> ReadBack(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  static timespec ModifiedAt(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(stat(path.c_str(), &st), 0);
    return st.st_mtim;
  }

 private:
  test::TempFolder folder_;
  std::filesystem::path dir_;
};

// The disk of an image as --disk would attach it, with the sector size given.
inline std::unique_ptr<EmulatedDisk> OpenTestDisk(const std::string& path, bool rw = false,
                                                  const std::string& faults = "", uint32_t sectorSize = 512) {
  DiskSpec spec;
  spec.path = path;
  spec.writable = rw;
  spec.faultFile = faults;
  spec.sectorSize = sectorSize;
  spec.sectorSizeGiven = true;
  std::string error;
  std::unique_ptr<EmulatedDisk> disk = EmulatedDisk::Open(spec, error);
  EXPECT_TRUE(disk) << error;
  return disk;
}

}  // namespace zova
