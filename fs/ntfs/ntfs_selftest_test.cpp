#include "fs/ntfs/ntfs_selftest.h"

#include <gtest/gtest.h>

namespace zova {
namespace {

TEST(NtfsSelfTest, RunDecoderPasses) {
  EXPECT_EQ(NtfsRunDecoderSelfTest(), nullptr);
  EXPECT_TRUE(NtfsUnitInit());
}

}  // namespace
}  // namespace zova
