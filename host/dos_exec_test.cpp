#include <sys/stat.h>

#include "host/dos_test_harness.h"

namespace zova {
namespace {

using dostest::DosHarness;
using dostest::Error;
using dostest::kEnvSeg;
using dostest::kRecord;
using dostest::kSeg;
using dostest::kTail;
using dostest::Outcome;

// C: is the host's root so that host programs are reachable; the current
// folder is the test's temporary folder.
void RootDrive(DosConfig& c, const std::filesystem::path& folder) {
  c.drives[2] = "/";
  c.currentDirHost = folder.string();
}

class DosExecTest : public ::testing::Test {
 protected:
  DosExecTest() : h(RootDrive) {}

  // EXEC with the tail and, when given, an environment block of its own.
  RealModeRegs exec(const std::string& program, const std::string& tail,
                    const std::vector<std::string>* env = nullptr) {
    std::string tailBytes(1, char(std::min<size_t>(tail.size(), 255)));
    tailBytes += tail + "\r";
    h.putBytes(kTail, tailBytes);
    uint16_t envSeg = 0;
    if (env) {
      std::string block;
      for (const std::string& e : *env) block += e + '\0';
      block += '\0';
      h.putBytes(0, block, kEnvSeg);
      envSeg = kEnvSeg;
    }
    const uint32_t pb = LinearOf(kSeg, kRecord);
    h.mem.write16(pb + 0, envSeg);
    h.mem.write16(pb + 2, kTail);
    h.mem.write16(pb + 4, kSeg);
    return h.pathCall(0x4B00, program, [](RealModeRegs& r) { r.setBx(kRecord); });
  }
  int returnCode() { return h.call(0x4D00).ax(); }

  std::string script(const std::string& name, const std::string& body) {
    h.writeHost(name, "#!/bin/sh\n" + body + "\n");
    std::filesystem::permissions(h.host(name), std::filesystem::perms::owner_all);
    return "C:" + h.host(name).string();  // "/tmp/..." reads as a DOS path from C:'s root
  }

  DosHarness h;
};

TEST_F(DosExecTest, ReturnCodesOfHostPrograms) {
  ASSERT_EQ(Outcome(exec("C:\\bin\\true", "")), "ok");
  EXPECT_EQ(returnCode(), 0);
  ASSERT_EQ(Outcome(exec("C:\\BIN\\FALSE", "")), "ok");
  EXPECT_EQ(returnCode(), 1);
  ASSERT_EQ(Outcome(exec(script("three.sh", "exit 3"), "")), "ok");
  EXPECT_EQ(returnCode(), 3);
  EXPECT_EQ(returnCode(), 0);  // given once
  const std::string killer = script("killed.sh", "kill -TERM $$");
  ASSERT_EQ(Outcome(exec(killer, "")), "ok");
  EXPECT_EQ(returnCode(), 0x0100 | (128 + SIGTERM));
}

TEST_F(DosExecTest, TheTailBecomesArgumentsThatNoShellParses) {
  const std::string echo = script("args.sh", "printf '%s|' \"$#\" \"$@\" > args.txt");
  ASSERT_EQ(Outcome(exec(echo, "a;b  \"c d\" $HOME `x` *")), "ok");
  EXPECT_EQ(h.readHost("args.txt"), "5|a;b|c d|$HOME|`x`|*|");
  // At most 126 characters of a tail count.
  ASSERT_EQ(Outcome(exec(echo, std::string(200, 'x'))), "ok");
  EXPECT_EQ(h.readHost("args.txt"), "1|" + std::string(126, 'x') + "|");
}

TEST_F(DosExecTest, TheHostShellRunsSlashCCommands) {
  const std::vector<std::string> env = {"ZOVA_GREETING=hello there", "PATH=/usr/bin:/bin"};
  ASSERT_EQ(Outcome(exec("C:\\bin\\sh", " /C echo \"$ZOVA_GREETING\" > shell.txt; exit 7", &env)), "ok");
  EXPECT_EQ(returnCode(), 7);
  // The child gets the environment block and runs in the current folder.
  EXPECT_EQ(h.readHost("shell.txt"), "hello there\n");
}

TEST_F(DosExecTest, FailuresLeaveNoChild) {
  EXPECT_EQ(Outcome(exec("C:\\no\\such\\program", "")), Error(3));
  EXPECT_EQ(Outcome(exec("C:\\bin\\no-such-program", "")), Error(2));
  EXPECT_EQ(Outcome(exec("C:\\bin", "")), Error(5));
  h.writeHost("plain.txt", "not a program");
  EXPECT_EQ(Outcome(exec("C:" + h.host("plain.txt").string(), "")), Error(5));
  const std::string prog = script("ok.sh", "exit 0");
  h.putBytes(0, std::string(40000, 'x'), kEnvSeg);  // an environment without its end
  const uint32_t pb = LinearOf(kSeg, kRecord);
  h.mem.write16(pb + 0, kEnvSeg);
  EXPECT_EQ(Outcome(h.pathCall(0x4B00, prog, [](RealModeRegs& r) { r.setBx(kRecord); })), Error(10));
  // After failed runs, the next one works.
  ASSERT_EQ(Outcome(exec(prog, "")), "ok");
  EXPECT_EQ(returnCode(), 0);
  EXPECT_EQ(Outcome(h.call(0x4B03)), Error(1));
}

}  // namespace
}  // namespace zova
