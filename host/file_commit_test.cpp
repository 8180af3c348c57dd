/*
 * Runs commits on a real file through the DOS harness, covering the life of one BackgroundCommit:
 * start, wait, finish and start again.
 */
#include "host/file_commit.h"

#include <gtest/gtest.h>

#include "host/dos_errors.h"
#include "host/dos_test_harness.h"

namespace zova {
namespace {

using dostest::DosHarness;

TEST(BackgroundCommitTest, CommitsAFileBesideTheProgramAndThenAnotherOne) {
  DosHarness h;
  const uint16_t handle = h.create("C:\\OUT.IMG");
  ASSERT_FALSE(h.write(handle, "first").carry());
  BackgroundCommit c;
  EXPECT_FALSE(c.Started());
  ASSERT_EQ(h.dos->startCommit(handle, c), kDosOk);
  EXPECT_TRUE(c.Started());
  // One at a time.
  EXPECT_EQ(h.dos->startCommit(handle, c), kDosErrInvalidFunction);
  // The handle goes on being written, and may be closed, while it runs.
  ASSERT_FALSE(h.write(handle, " second").carry());
  EXPECT_TRUE(c.Ended(true));
  EXPECT_EQ(c.Finish(), kDosOk);
  EXPECT_FALSE(c.Started());
  ASSERT_EQ(h.dos->startCommit(handle, c), kDosOk);
  // Function 3Eh closes the handle while the second commit may still be running. Finish is then
  // called without Ended, so it has to do the waiting itself.
  EXPECT_FALSE(h.call(0x3E00, [&](RealModeRegs& r) { r.setBx(handle); }).carry());
  EXPECT_EQ(c.Finish(), kDosOk);
  EXPECT_EQ(h.readHost("OUT.IMG"), "first second");
}

TEST(BackgroundCommitTest, AHandleThatIsNotOpenStartsNothing) {
  DosHarness h;
  BackgroundCommit c;
  EXPECT_EQ(h.dos->startCommit(40, c), kDosErrInvalidHandle);
  EXPECT_FALSE(c.Started());
  // With no job there is nothing to wait for, so Ended is true and Finish reports success.
  EXPECT_TRUE(c.Ended(false));
  EXPECT_EQ(c.Finish(), kDosOk);
}

}  // namespace
}  // namespace zova
