/*
 * Builds machines on temporary images and checks how ATA positions map to disk indexes and when a
 * folder counts as lying on a source.
 */
#include "host/host_storage.h"

#include <gtest/gtest.h>

#include "host/storage_hardware.h"
#include "host/storage_test_harness.h"

namespace zova {
namespace {

using namespace storagetest;

// Four disks fill both positions at 1F0h and 170h, so the fifth lands at C040h as device 0. Device
// 1 there is empty and device 2 is no position, so both give -1.
TEST(HostStorageTest, ATAPositionsNameTheMachinesDisks) {
  TempDiskFiles files;
  MachineOptions o;
  for (size_t i = 0; i < 5; ++i) o.disks.push_back(Disk(PatternedDisk(files, "d" + std::to_string(i) + ".img", 8)));
  StorageMachine m(std::move(o));
  EXPECT_EQ(AtaDiskIndexAt(0x1F0, 0), 0);
  EXPECT_EQ(AtaDiskIndexAt(0x1F0, 1), 1);
  EXPECT_EQ(AtaDiskIndexAt(0x170, 1), 3);
  EXPECT_EQ(AtaDiskIndexAt(0xC040, 0), 4);
  EXPECT_EQ(AtaDiskIndexAt(0xC040, 1), -1);
  EXPECT_EQ(AtaDiskIndexAt(0x1F0, 2), -1);
}

TEST(HostStorageTest, AFolderBesideAnImageIsNotOnIt) {
  TempDiskFiles files;
  MachineOptions o;
  o.disks.push_back(Disk(PatternedDisk(files, "d.img", 8)));
  StorageMachine m(std::move(o));
  StorageSource bios;
  bios.biosDrive = 0x80;
  EXPECT_FALSE(HostFolderOnSource("C:\\not\\there\\yet", bios));
  // Drive 81h means index 1, past the single disk attached, so no source path is found.
  bios.biosDrive = 0x81;  // no such disk
  EXPECT_FALSE(HostFolderOnSource("C:\\", bios));
  StorageSource byPath;
  byPath.kind = StorageSourceKind::kDosPath;
  byPath.dosPath = "C:\\missing.img";
  EXPECT_FALSE(HostFolderOnSource("C:\\", byPath));
}

}  // namespace
}  // namespace zova
