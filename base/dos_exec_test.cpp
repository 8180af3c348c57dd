#include "base/dos_exec.h"

#include <gtest/gtest.h>

#include <string>

#include "base/dos_call.h"
#include "base/dos_test_machine.h"
#include "base/realmode_buffer.h"
#include "base/startup_env.h"

namespace zova {
namespace {

// What DOS saw of an EXEC call: the command tail and the first FCB's name.
struct ExecSeen {
  std::string tail;
  std::string fcb1Name;
  uint16_t environmentSegment = 0;
  int calls = 0;
};

void WatchExec(DosTestMachine& m, ExecSeen& seen) {
  m.setHook([&m, &seen](RealModeRegs& r) {
    if (r.ax() != 0x4B00) return false;
    const LowMemory& mem = m.machine().memory();
    const uint32_t block = LinearOf(r.es, r.bx());
    const uint32_t tail = LinearOf(mem.read16(block + 4), mem.read16(block + 2));
    const uint8_t count = mem.read8(tail);
    seen.tail.clear();
    for (uint32_t i = 0; i <= count; ++i) seen.tail += char(mem.read8(tail + 1 + i));
    const uint32_t fcb = LinearOf(mem.read16(block + 8), mem.read16(block + 6));
    seen.fcb1Name.clear();
    for (uint32_t i = 1; i <= 11; ++i) seen.fcb1Name += char(mem.read8(fcb + i));
    seen.environmentSegment = mem.read16(block);
    ++seen.calls;
    return false;
  });
}

TEST(DosExec, ExitCodesComeBack) {
  DosTestMachine m;
  EXPECT_EQ(RunDosProgram("C:\\bin\\true", "", false), 0);
  EXPECT_EQ(RunDosProgram("C:\\bin\\false", "", false), 1);
  const char* shell = GetEnvVar("COMSPEC");
  ASSERT_NE(shell, nullptr);
  EXPECT_EQ(RunDosProgram(shell, "/C exit 3", false), 3);
  EXPECT_EQ(TransferBufferAcquire(), true);
  TransferBufferRelease();
}

TEST(DosExec, CommandTailEnvironmentAndFcbs) {
  DosTestMachine m;
  ExecSeen seen;
  WatchExec(m, seen);
  EXPECT_EQ(DosExecProgram("C:\\bin\\true", "", false), 0);
  EXPECT_EQ(seen.tail, std::string("\r"));
  EXPECT_EQ(seen.fcb1Name, std::string(11, '\0'));

  const std::string longText(200, 'x');
  EXPECT_EQ(DosExecProgram("C:\\bin\\true", longText.c_str(), false), 0);
  EXPECT_EQ(seen.tail, std::string(126, 'x') + "\r");

  EXPECT_EQ(DosExecProgram("C:\\bin\\true", " file.txt other", true), 0);
  EXPECT_EQ(seen.tail, " file.txt other\r");
  EXPECT_EQ(seen.fcb1Name, "FILE    TXT");

  // The copy of the environment starts on a paragraph and holds every entry.
  const LowMemory& mem = m.machine().memory();
  std::string copy;
  for (uint32_t at = LinearOf(seen.environmentSegment, 0); mem.read8(at) || mem.read8(at + 1); ++at)
    copy += char(mem.read8(at));
  std::string expected;
  for (const char* const* e = EnvironmentEntries(); *e; ++e) expected += std::string(*e) + '\0';
  expected.pop_back();
  EXPECT_EQ(copy, expected);
  EXPECT_NE(GetEnvVar("COMSPEC"), nullptr);
}

TEST(DosExec, FailuresGiveMinusOneAndLeaveTheBufferFree) {
  DosTestMachine m;
  EXPECT_EQ(DosExecProgram("C:\\no\\such\\program", "", false), -1);
  EXPECT_NE(DosLastError, 0u);

  const std::string hugePath = "C:\\" + std::string(TransferBuffer().size, 'p');
  ExecSeen seen;
  WatchExec(m, seen);
  EXPECT_EQ(DosExecProgram(hugePath.c_str(), "", false), -1);
  EXPECT_EQ(seen.calls, 0);

  ASSERT_TRUE(TransferBufferAcquire());
  EXPECT_EQ(DosExecProgram("C:\\bin\\true", "", false), -1);
  TransferBufferRelease();
  EXPECT_EQ(seen.calls, 0);

  EXPECT_EQ(DosExecProgram("C:\\bin\\false", "", false), 1);
  EXPECT_EQ(seen.calls, 1);
  EXPECT_EQ(DosExecProgram(nullptr, "", false), -1);
}

struct HookLog {
  static inline std::string log;
  static void Install() { log += "i"; }
  static void Remove() { log += "r"; }
};

TEST(DosExec, ExceptionHooksAreOffWhileTheChildRuns) {
  DosTestMachine m;
  HookLog::log.clear();
  ExceptHookToggle();  // nothing registered: nothing happens
  ExceptHooksRegister(HookLog::Install, HookLog::Remove);
  m.setHook([](RealModeRegs& r) {
    if (r.ax() == 0x4B00) HookLog::log += "x";
    return false;
  });
  EXPECT_EQ(RunDosProgram("C:\\bin\\true", "", false), 0);
  EXPECT_EQ(HookLog::log, "rxi");
  ExceptHooksRegister(nullptr, nullptr);
}

TEST(StartupEnv, ArgumentsProgramPathAndVariables) {
  DosTestMachine m;
  char16_t arg[8];
  EXPECT_EQ(ParamStrWide(arg, 1, 7), 0);  // the test machine has no arguments
  EXPECT_EQ(arg[0], 0);
  EXPECT_EQ(ParamStrWide(arg, 0, 7), 0);
  char path[300];
  EXPECT_GT(ProgramPath(path, 299), 3);
  EXPECT_EQ(path[1], ':');
  EXPECT_STREQ(GetEnvVar(nullptr), path);
  EXPECT_EQ(GetEnvVar("COMSPE"), nullptr);  // a prefix of a name is not the name
  EXPECT_EQ(GetEnvVar("comspec"), nullptr);
  EXPECT_EQ(GetEnvVar("NO_SUCH_VARIABLE"), nullptr);
}

}  // namespace
}  // namespace zova
