/*
 * Checks a Machine from the program's side: the tests issue int 31h calls and selector moves, then
 * compare low memory and returned registers. FlatSelector supplies a selector whose offsets are
 * linear addresses, and ProgramReadsTicks reads the tick count through it. The
 * MachineEnvironmentTest cases build no Machine; they call the functions that turn host folders
 * and PATH into DOS paths and environment blocks.
 */
#include "host/machine.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/bios_data.h"
#include "host/machine_layout.h"

namespace zova {
namespace {

constexpr uint64_t kNsPerSecond = 1000000000;

// A flat selector made the way the program makes one.
uint16_t FlatSelector(Machine& m) {
  DpmiRegs r;
  // DPMI 0000h allocates CX descriptors and returns the first selector in AX. A new descriptor has
  // base 0 and limit 0, so 0008h must raise the limit, passed in CX:DX, before addresses above 0
  // can be reached.
  r.setAx(0x0000);
  r.setCx(1);
  m.int31(r);
  const uint16_t sel = r.ax();
  r = {};
  r.setAx(0x0008);
  r.setBx(sel);
  DpmiRegs::SetPair(r.ecx, r.edx, 0xFFFFFFFF);
  m.int31(r);
  return sel;
}

// Reads through selectorMove rather than m.memory(), so the value is the one a program would get.
// The destination offset is a host pointer, used with the program's data selector as it is.
uint32_t ProgramReadsTicks(Machine& m, uint16_t flat) {
  uint32_t ticks = 0;
  EXPECT_TRUE(m.selectorMove(flat, kBdaTickCount, m.startupInfo().dataSelector, reinterpret_cast<uintptr_t>(&ticks), 4));
  return ticks;
}

TEST(MachineTest, BiosDataAreaStartsIn80x25ColourText) {
  ManualClock clock;
  Machine m(MachineOptions{}, clock, 0);
  const LowMemory& mem = m.memory();
  EXPECT_EQ(mem.read8(kBdaVideoMode), 3);
  EXPECT_EQ(mem.read16(kBdaColumns), 80);
  EXPECT_EQ(mem.read8(kBdaRowsMinusOne), 24);
  EXPECT_EQ(mem.read16(kBdaCharHeight), 16);
  EXPECT_EQ(mem.read16(kBdaMemorySizeKb), 640);
  EXPECT_EQ(mem.read8(kBdaKeyboardFlags), 0);
}

TEST(MachineTest, TickCountFollowsTheClockWheneverTheProgramReadsIt) {
  struct Case {
    const char* what;
    uint64_t timeOfDayNs;
    uint64_t advanceNs;
    uint32_t ticks;
    bool midnight;
  };
  // The PC timer gives about 18.2065 ticks a second and only whole ticks count: an hour is 18.2065
  // * 3600 = 65543.4, so 65543. The last case starts one second before midnight and advances two,
  // which leaves 18 ticks of the new day and the midnight flag set.
  const Case cases[] = {
      {"at power-on", 0, 0, 0, false},
      {"one second", 0, kNsPerSecond, 18, false},
      {"one hour", 0, 3600 * kNsPerSecond, 65543, false},
      {"starts at the time of day", 12 * 3600 * kNsPerSecond, 0, kBiosTicksPerDay / 2, false},
      {"last tick of the day", kNsPerDay - 1000, 0, kBiosTicksPerDay - 1, false},
      {"past midnight", kNsPerDay - kNsPerSecond, 2 * kNsPerSecond, 18, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ManualClock clock;
    Machine m(MachineOptions{}, clock, c.timeOfDayNs);
    const uint16_t flat = FlatSelector(m);
    clock.advanceNs(c.advanceNs);
    EXPECT_EQ(ProgramReadsTicks(m, flat), c.ticks);
    EXPECT_EQ(m.memory().read8(kBdaMidnightFlag), c.midnight ? 1 : 0);
  }
}

TEST(MachineTest, ProgramStartsWithPspEnvironmentAndItsOwnArguments) {
  MachineOptions options;
  options.drives[2] = "/";
  // The first entry does not become argv[0], which names the running test program; the blank in
  // the third tests quoting in the command tail.
  options.programArgs = {"/ignored/zova", "-i", "my settings.ini", "-d"};
  ManualClock clock;
  Machine m(options, clock, 0);
  const StartupInfo info = m.startupInfo();

  ASSERT_EQ(info.argc, 4);
  EXPECT_EQ(std::string(info.argv[0]).substr(0, 3), "C:\\");  // this test program, as DOS sees it
  EXPECT_EQ(std::string(info.argv[2]), "my settings.ini");
  EXPECT_EQ(info.argv[4], nullptr);
  std::vector<std::string> env;
  for (const char* const* e = info.envp; *e; ++e) env.emplace_back(*e);
  ASSERT_FALSE(env.empty());
  EXPECT_EQ(env[0], "COMSPEC=C:\\bin\\sh");

  // The same environment lies in DOS memory, reached from the PSP.
  EXPECT_EQ(info.pspSegment, kPspSegment);
  const LowMemory& mem = m.memory();
  const uint32_t psp = LinearOf(kPspSegment, 0);
  EXPECT_EQ(mem.read16(psp), 0x20CD);
  // Offset 2Ch of the PSP holds the environment's segment. The strings lie back to back, each with
  // its NUL, hence the steps of size + 1.
  uint32_t at = LinearOf(mem.read16(psp + 0x2C), 0);
  for (const std::string& e : env) {
    EXPECT_EQ(reinterpret_cast<const char*>(mem.at(at, uint32_t(e.size()) + 1)), e);
    at += uint32_t(e.size()) + 1;
  }
  // An empty string ends the list. A word counting the strings after it follows, here 1, and then
  // the program's path at + 3.
  EXPECT_EQ(mem.read8(at), 0);
  EXPECT_EQ(mem.read16(at + 1), 1);
  EXPECT_STREQ(reinterpret_cast<const char*>(mem.at(at + 3, 1)), info.argv[0]);

  // The tail starts with a blank and omits the program name. Its length byte at 80h is 1 + 2 + 1 +
  // 17 + 1 + 2 = 24; the closing 0Dh at 81h + 24 = 99h is not counted.
  const std::string tail = " -i \"my settings.ini\" -d";
  EXPECT_EQ(mem.read8(psp + 0x80), tail.size());
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(mem.at(psp + 0x81, 1)), tail.size()), tail);
  EXPECT_EQ(mem.read8(psp + 0x81 + uint32_t(tail.size())), 0x0D);

  EXPECT_EQ(info.transferBufferLinear, LinearOf(kTransferBufferSegment, 0));
  EXPECT_EQ(info.transferBufferSize, kTransferBufferSize);
  EXPECT_NE(info.dataSelector, info.codeSelector);
}

TEST(MachineTest, DosAndTheDiskBiosAnswerThroughTheirVectors) {
  MachineOptions options;
  options.drives[2] = "/";
  ManualClock clock;
  Machine m(options, clock, 0);
  auto simulate = [&](uint8_t vector, RealModeRegs& rec) {
    DpmiRegs r;
    // DPMI 0300h runs the real-mode interrupt in BL with the registers in the record at ES:EDI and
    // writes the results back there. The returned bool covers only the DPMI call; the interrupt's
    // own failure shows in the record's carry.
    r.setAx(0x0300);
    r.setBl(vector);
    r.es = m.startupInfo().dataSelector;
    r.edi = reinterpret_cast<uintptr_t>(&rec);
    m.int31(r);
    return !r.carry;
  };
  RealModeRegs dos{};
  dos.setAx(0x1900);  // current drive: the working folder lies on C:
  ASSERT_TRUE(simulate(0x21, dos));
  EXPECT_EQ(dos.al(), 2);
  RealModeRegs disk{};
  disk.setAx(0x0800);  // parameters of 80h, which this machine does not have
  disk.setDl(0x80);
  ASSERT_TRUE(simulate(0x13, disk));
  EXPECT_TRUE(disk.carry());
}

// A disk's data leaves the first megabyte whole whoever reads it next: the
// move into a buffer of other processors streams, the one this thread reads
// back does not; both at every placement of the program's buffer.
TEST(MachineTest, ALargeMoveOutOfTheFirstMegabyteArrivesWholeForEitherReader) {
  Machine m{MachineOptions{}};
  const uint16_t flat = FlatSelector(m);
  const uint16_t data = m.startupInfo().dataSelector;
  constexpr uint32_t kConventional = 0x20000;
  constexpr size_t kBytes = 65536 + 37;
  std::vector<uint8_t> pattern(kBytes);
  for (size_t i = 0; i < kBytes; ++i) pattern[i] = uint8_t(i * 131 + i / 251);
  ASSERT_TRUE(m.selectorMove(data, reinterpret_cast<uintptr_t>(pattern.data()), flat, kConventional, kBytes));
  for (const MoveReader reader : {MoveReader::kOtherThreads, MoveReader::kThisThread}) {
    for (const size_t placement : {size_t(0), size_t(1), size_t(16), size_t(63)}) {
      // A guard line on either side of the moved bytes.
      std::vector<uint8_t> to(kBytes + 128, 0xEE);
      // With placement 63 the byte after the data has index 64 + 63 + kBytes, the last one in the
      // vector, so a larger placement needs a larger guard.
      uint8_t* at = to.data() + 64 + placement;
      ASSERT_TRUE(m.selectorMove(flat, kConventional, data, reinterpret_cast<uintptr_t>(at), kBytes, reader));
      EXPECT_EQ(std::memcmp(at, pattern.data(), kBytes), 0) << placement;
      EXPECT_EQ(at[-1], 0xEE) << placement;
      EXPECT_EQ(at[kBytes], 0xEE) << placement;
    }
  }
}

TEST(MachineTest, TheNewestLiveMachineIsCurrentAndWithoutOneCallsFail) {
  ManualClock clock;
  {
    Machine outer(MachineOptions{}, clock, 0);
    {
      Machine inner(MachineOptions{}, clock, 0);
      EXPECT_EQ(Machine::Current(), &inner);
    }
    EXPECT_EQ(Machine::Current(), &outer);
  }
  EXPECT_EQ(Machine::Current(), nullptr);
  DpmiRegs r;
  r.setAx(0x0000);
  r.setCx(1);
  // With no machine alive the free functions still return, each with its own sign of failure:
  // carry and an error code, false, or a transfer buffer size of 0.
  DpmiInt31(r);
  EXPECT_TRUE(r.carry);
  EXPECT_EQ(r.ax(), kDpmiErrUnsupported);
  uint8_t byte = 0;
  EXPECT_FALSE(SelectorMove(0x17, 0x400, 0x1F, reinterpret_cast<uintptr_t>(&byte), 1));
  EXPECT_EQ(ProgramStartupInfo().transferBufferSize, 0u);
}

TEST(MachineEnvironmentTest, HostPathsBecomeDosPathsOnTheDriveThatHoldsThemMostClosely) {
  DriveFolders drives;
  drives[2] = "/";
  drives[3] = "/home/u";
  struct Case {
    const char* host;
    const char* dos;
  };
  // When two drives hold a path, the longer folder wins: /home/u/x/y.txt lies under both and
  // becomes D:. A relative path has no DOS form and gives an empty string.
  const Case cases[] = {
      {"/bin/sh", "C:\\bin\\sh"},     {"/", "C:\\"},
      {"/home/u", "D:\\"},            {"/home/u/x/y.txt", "D:\\x\\y.txt"},
      {"/home/user/a", "C:\\home\\user\\a"},  // not inside /home/u
      {"relative/path", ""},          {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(DosPathOf(drives, c.host), c.dos) << c.host;

  DriveFolders onlyD;
  onlyD[3] = "/srv";
  EXPECT_EQ(DosPathOf(onlyD, "/bin/sh"), "");
}

TEST(MachineEnvironmentTest, CurrentDriveIsTheOneHoldingTheWorkingFolder) {
  MachineOptions options;
  options.drives[2] = "/";
  options.drives[3] = "/home/u";
  DosConfig c = DosConfigFor(options, "/home/u/work");
  EXPECT_EQ(c.currentDrive, 3);
  EXPECT_EQ(c.currentDirHost, "/home/u/work");
  options.drives[2] = "/data";
  // With D: gone and C: at /data, no drive holds /elsewhere, so the current drive falls back to C:
  // and the directory to its folder.
  options.drives[3].reset();
  options.longNames = false;
  c = DosConfigFor(options, "/elsewhere");
  EXPECT_EQ(c.currentDrive, 2);
  EXPECT_EQ(c.currentDirHost, "/data");
  EXPECT_FALSE(c.longNames);
}

TEST(MachineEnvironmentTest, PathKeepsTheFoldersThatFitAndThatDosCanList) {
  DriveFolders drives;
  drives[2] = "/";
  drives[3] = "/opt";
  // Two of the five folders drop out: the relative one has no drive path, and the semicolon in
  // /odd;dir would split it in a DOS PATH.
  const char* hostPath = "/usr/bin:relative:/opt/tools:/odd;dir:/bin";
  DosEnvironment env = MakeDosEnvironment(drives, "/bin/sh", hostPath, "/opt/zova", 4096);
  EXPECT_EQ(env.programPath, "D:\\zova");
  ASSERT_EQ(env.entries.size(), 2u);
  EXPECT_EQ(env.entries[1], "PATH=C:\\usr\\bin;D:\\tools;C:\\bin");

  // A small block keeps the first folders only.
  const size_t withTwo = EnvironmentBlock(env).size() - std::string(";C:\\bin").size();
  // The limit equals the size of a block with two folders, so a block exactly as large as the
  // limit must still fit.
  env = MakeDosEnvironment(drives, "/bin/sh", hostPath, "/opt/zova", withTwo);
  ASSERT_EQ(env.entries.size(), 2u);
  EXPECT_EQ(env.entries[1], "PATH=C:\\usr\\bin;D:\\tools");
  EXPECT_EQ(EnvironmentBlock(env).size(), withTwo);
  // One too small for even COMSPEC leaves an empty environment.
  env = MakeDosEnvironment(drives, "/bin/sh", hostPath, "/opt/zova", 8);
  EXPECT_TRUE(env.entries.empty());
  EXPECT_LE(EnvironmentBlock(env).size(), 8u);
}

}  // namespace
}  // namespace zova
