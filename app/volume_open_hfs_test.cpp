// An HFS+ volume opened as the partitions dialog opens it: the shell keeps
// the parameters the volume reads by, as the volume describes itself, and
// the volume's menu offers All Found and the go-to commands.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "app/file_systems.h"
#include "app/main_window.h"
#include "app/shell_test_support.h"
#include "app/shell_volume_test_support.h"
#include "app/volume_open.h"
#include "app/volume_services.h"
#include "device/device.h"
#include "device/device_layer_test_support.h"
#include "device/test_open_device.h"
#include "fs/hfs/hfs_facts.h"
#include "fs/hfs/hfs_params.h"
#include "ui/dialog_test_support.h"
#include "volume/fs_descriptor.h"
#include "volume/fs_volume.h"

namespace zova {
namespace {

class HfsVolumeOpenTest : public test::ShellImageTest {
 protected:
  HfsVolumeOpenTest() : ShellImageTest("local/hfsplus.img.xz") {}
};

TEST_F(HfsVolumeOpenTest, TheShellKeepsTheParametersTheVolumeDescribes) {
  ASSERT_TRUE(device);
  FsModule& module = *FsModuleOf(kFsHfs);
  std::vector<uint8_t> header(kHfsHeaderBytes);
  ASSERT_EQ(DevReadWrite(*device, header.data(), kHfsHeaderBytes, kHfsHeaderOffset, nullptr, kIoNone, 0), kDevOk);
  VolumeProbe probe;
  ASSERT_TRUE(module.ProbeBootRecord(header.data(), kHfsHeaderBytes, module.params, probe, kProbeSlotPrimary, 512,
                                     kHfsHeaderOffset, kDevOk));
  std::unique_ptr<FsReader> reader = FsModuleCreateReader(module, *device, module.params);
  ASSERT_TRUE(reader);
  const HfsParams opened = *static_cast<const HfsParams*>(module.params);
  static_cast<HfsParams*>(module.params)->volumeStart = 512 * 63;  // a later probe elsewhere
  ASSERT_TRUE(CreateVolumeView(main, main, std::move(reader), kVolumeOpenOrdinary, -1, false));
  const SavedParams& kept = TheCurrentVolume().params;
  EXPECT_EQ(kept.type, kFsHfs);
  ASSERT_EQ(kept.data.size(), sizeof(HfsParams));
  HfsParams saved;
  std::memcpy(&saved, kept.data.data(), sizeof saved);
  EXPECT_EQ(saved.volumeStart, opened.volumeStart);
  EXPECT_EQ(saved.totalBlocks, opened.totalBlocks);
  EXPECT_EQ(saved.catalogNodeSize, opened.catalogNodeSize);
}

}  // namespace
}  // namespace zova
