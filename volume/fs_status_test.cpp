/*
 * Pins which file-system status each listed device status yields under given flags, where the
 * flags matter only for skipped sectors.
 */
#include "volume/fs_status.h"

#include <gtest/gtest.h>

namespace zova {
namespace {

// The timeout row carries the skip-aware flags to show that they leave other errors as kFsIoError.
TEST(FsStatusTest, DeviceStatusesMapInOrder) {
  struct Case {
    DevStatus dev;
    DevIoFlags flags;
    FsStatus want;
  } cases[] = {
      {kDevOk, kIoNone, kFsOk},
      {kDevErrAborted, kIoNone, kFsAborted},
      {kDevErrDoubleAccess, kIoNone, kFsBusy},
      {kDevErrSkipped, kIoNone, kFsIoError},
      {kDevErrSkipped, kIoStopAtFirstError, kFsSkipped},
      {kDevErrSkipUnmapped, kIoSkippedOwnStatus, kFsSkipped},
      {kDevErrWriteNotSupported, kIoNone, kFsNotSupported},
      {kDevErrTimeout, kFsSkipAwareFlags, kFsIoError},
      {0x10, kIoNone, kFsIoError},
  };
  for (const Case& c : cases) EXPECT_EQ(FsStatusFromIo(c.dev, c.flags), c.want) << c.dev;
}

}  // namespace
}  // namespace zova
