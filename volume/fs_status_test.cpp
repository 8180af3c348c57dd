#include "volume/fs_status.h"

#include <gtest/gtest.h>

namespace zova {
namespace {

TEST(FsStatusTest, DeviceStatusesMapInOrder) {
  struct Case {
    DevStatus dev;
    uint32_t flags;
    FsStatus want;
  } cases[] = {
      {kDevOk, 0, kFsOk},
      {kDevErrAborted, 0, kFsAborted},
      {kDevErrDoubleAccess, 0, kFsBusy},
      {kDevErrSkipped, 0, kFsIoError},
      {kDevErrSkipped, 0x100, kFsSkipped},
      {kDevErrSkipUnmapped, 0x20000000, kFsSkipped},
      {kDevErrWriteNotSupported, 0, kFsNotSupported},
      {kDevErrTimeout, 0x20000100, kFsIoError},
      {0x10, 0, kFsIoError},
  };
  for (const Case& c : cases) EXPECT_EQ(FsStatusFromIo(c.dev, c.flags), c.want) << c.dev;
}

}  // namespace
}  // namespace zova
