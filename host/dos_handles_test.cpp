/*
 * Drives the DOS file-handle functions through a test harness and checks both ends of them: the
 * registers a program gets back, and what then lies in the host folder. Every test builds its own
 * DosHarness, so files and handle numbers start afresh. Calls go in through helpers such as open,
 * extendedOpen and write, or through h.call with a lambda that loads the registers. AX holds a
 * handle or a byte count on success and an error number on failure, so tests compare Outcome with
 * "ok" or Error(n) where the difference matters.
 */
#include <sys/stat.h>
#include <sys/types.h>

#include "host/dos_test_harness.h"

namespace zova {
namespace {

using dostest::DosHarness;
using dostest::Error;
using dostest::kBuffer;
using dostest::kRecord;
using dostest::Outcome;

// The first file size that a 32-bit position cannot express. The literal must be 64 bits wide,
// since shifting a 32-bit 1 by 32 is undefined.
constexpr uint64_t k4GiB = 1ull << 32;

// Sets the length with ftruncate and writes no data, so a file of several GiB costs hardly any
// disk space where the host file system supports holes; its contents read as zeros.
void MakeSparse(const std::filesystem::path& p, uint64_t size) {
  const int fd = ::open(p.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
  // A failed ASSERT returns from this helper only. The calling test goes on and fails later, at
  // its own checks on the file.
  ASSERT_GE(fd, 0);
  ASSERT_EQ(ftruncate(fd, off_t(size)), 0);
  ::close(fd);
}

TEST(DosHandleTest, WrittenThroughDosReadsBackOnTheHost) {
  DosHarness h;
  // Action 0x12 creates a missing file and replaces an existing one, so the same arguments serve
  // both halves of this test; CX tells which of the two happened.
  const RealModeRegs created = h.extendedOpen(0x716C, "C:\\Report 2024.txt", 0x2002, 0x12);
  ASSERT_EQ(Outcome(created), "ok");
  EXPECT_EQ(created.cx(), 2);  // created
  const uint16_t f = created.ax();
  // Ten letters and blanks plus CR and LF make 12. The host file must hold the same CR LF, so no
  // line-end translation may creep in.
  EXPECT_EQ(h.write(f, "first line\r\n").ax(), 12);
  EXPECT_EQ(h.write(f, "second").ax(), 6);
  h.close(f);
  EXPECT_EQ(h.readHost("Report 2024.txt"), "first line\r\nsecond");

  const RealModeRegs replaced = h.extendedOpen(0x716C, "c:\\report 2024.TXT", 0x2002, 0x12);
  ASSERT_EQ(Outcome(replaced), "ok");
  EXPECT_EQ(replaced.cx(), 3);  // the same file, found without regard to case, replaced
  h.write(replaced.ax(), "new");
  h.close(replaced.ax());
  EXPECT_EQ(h.readHost("Report 2024.txt"), "new");
  // On a case-sensitive host a second file could appear under the new spelling. The replaced file
  // must keep the name it was created with.
  EXPECT_FALSE(std::filesystem::exists(h.host("report 2024.TXT")));
}

TEST(DosHandleTest, HostFileReadsThroughDosInChunks) {
  DosHarness h;
  std::string data;
  // Because 7 is odd, i * 7 runs through all 256 byte values within 256 steps. The data thus holds
  // zeros, line ends and 0x1A, which text-style handling would alter or stop at.
  for (int i = 0; i < 300; ++i) data += char(i * 7);
  h.writeHost("data/input.bin", data);
  // Both the folder and the file are spelt in another case than on the host, so each path
  // component has to be looked up without regard to case.
  const RealModeRegs r = h.open("C:\\DATA\\INPUT.BIN");
  ASSERT_EQ(Outcome(r), "ok");
  EXPECT_EQ(h.readAll(r.ax()), data);
  EXPECT_EQ(h.read(r.ax(), 10).ax(), 0);  // at the end: zero bytes, no error
  h.close(r.ax());
}

// The 32-bit write of the extender path: a large block at an odd file
// pointer lands whole, and the pointer moves past it.
TEST(DosHandleTest, LargeDirectWriteLandsWholeAtThePointer) {
  DosHarness h;
  const uint16_t f = h.create("C:\\big.bin");
  // 200,003 is more than a 16-bit count can hold and no multiple of 4096, so a write done in
  // pieces ends with a short one.
  std::string block(200'003, '\0');
  // i * 131 alone repeats every 256 bytes. Adding i / 4096 shifts the pattern by one per 4096-byte
  // page, so a page written twice or in the wrong place shows up.
  for (size_t i = 0; i < block.size(); ++i) block[i] = char(i * 131 + i / 4096);
  // The pointer moves past the end of an empty file; the gap of 1000 bytes must read back as
  // zeros.
  h.seek(f, 0, 1000);
  RealModeRegs r = DosHarness::Regs(0x4000);
  r.setBx(f);
  h.dos->writeHandleFrom(r, reinterpret_cast<const uint8_t*>(block.data()), uint32_t(block.size()));
  ASSERT_EQ(Outcome(r), "ok");
  // The count comes back in the whole of EAX. AX alone would hold 200,003 - 3 * 65,536 = 3,395.
  EXPECT_EQ(r.eax, block.size());
  // There is no seek before this write, so "end" lands behind the block only if the large write
  // moved the pointer to 201,003.
  h.write(f, "end");
  h.close(f);
  EXPECT_EQ(h.readHost("big.bin"), std::string(1000, '\0') + block + "end");
}

// A write of no bytes sets the file's length to the pointer, in both directions: first it cuts 100
// bytes to 10, then it extends 10 to 50.
TEST(DosHandleTest, ZeroByteWriteEndsTheFileAtThePointer) {
  DosHarness h;
  const uint16_t f = h.create("C:\\size.bin");
  h.write(f, std::string(100, 'a'));
  h.seek(f, 0, 10);
  EXPECT_EQ(Outcome(h.write(f, "")), "ok");
  // The size is read while the handle is still open, so the cut has to reach the host at once and
  // not at close.
  EXPECT_EQ(std::filesystem::file_size(h.host("size.bin")), 10u);
  // The pointer now stands 40 bytes past the end. The empty write must fill that gap with zeros,
  // which makes 10 + 40 = 50 bytes.
  h.seek(f, 0, 50);
  h.write(f, "");
  h.close(f);
  EXPECT_EQ(h.readHost("size.bin"), std::string(10, 'a') + std::string(40, '\0'));
}

TEST(DosHandleTest, FailuresGiveDosErrorNumbers) {
  DosHarness h;
  h.writeHost("exists.txt", "x");
  h.writeHost("readonly.txt", "x");
  std::filesystem::permissions(h.host("readonly.txt"), std::filesystem::perms::owner_read);
  h.mkdirHost("folder");
  // Without this file, error 2 for the device name would prove nothing, as a plain search would
  // miss as well. With it, 2 shows that the search did not fall through to the folder.
  h.writeHost("SCSIMGR$", "a file that must not pass for the device");
  // The two halves of the action byte: 0x10 alone creates and refuses an existing file (80), 0x01
  // alone opens and refuses a missing one (2).
  const uint16_t createNew = 0x10, openExisting = 0x01;
  // The initializers run from top to bottom, so all calls are done before the loop below looks at
  // the first result. Handle 99 lies beyond the default table of 20, while 7 lies inside it but is
  // free as long as the opens above fail as expected.
  const struct {
    const char* what;
    RealModeRegs r;
    uint16_t error;
  } cases[] = {
      {"open a missing file", h.open("C:\\missing.txt"), 2},
      {"open in a missing folder", h.open("C:\\nofolder\\x.txt"), 3},
      {"long open of a missing file", h.extendedOpen(0x716C, "C:\\missing file.txt", 0x2000, openExisting), 2},
      {"create new over an existing file", h.extendedOpen(0x716C, "C:\\EXISTS.TXT", 0x2002, createNew), 80},
      {"classic create new over it", h.extendedOpen(0x6C00, "C:\\exists.txt", 0x2002, createNew), 80},
      {"open a folder", h.open("C:\\folder"), 5},
      {"write to a read-only file", h.open("C:\\readonly.txt", 2), 5},
      {"truncate a read-only file", h.extendedOpen(0x716C, "C:\\readonly.txt", 0x2002, 0x12), 5},
      {"unknown access code", h.open("C:\\exists.txt", 3), 12},
      {"read a handle never opened", h.read(99, 1), 6},
      {"close a handle never opened", h.call(0x3E00, [](RealModeRegs& r) { r.setBx(7); }), 6},
      {"delete a folder", h.pathCall(0x4100, "C:\\folder"), 5},
      {"delete a missing file", h.pathCall(0x4100, "C:\\missing.txt"), 2},
      {"delete a read-only file", h.pathCall(0x4100, "C:\\readonly.txt"), 5},
      // No ASPI manager is installed.
      {"open the ASPI device", h.open("SCSIMGR$", 2), 2},
  };
  for (const auto& c : cases) EXPECT_EQ(Outcome(c.r), Error(c.error)) << c.what;
  // A refused call must also leave the host alone: the read-only file survives its delete, and the
  // create-new attempts have not emptied the existing file.
  EXPECT_TRUE(std::filesystem::exists(h.host("readonly.txt")));
  EXPECT_EQ(h.readHost("exists.txt"), "x");
}

// The devices' names never reach a host file of that name, whatever their
// extension or folder: NUL swallows writes and reads empty; the other devices
// refuse the program.
TEST(DosHandleTest, DeviceNamesAreTheDevicesNotFiles) {
  DosHarness h;
  h.mkdirHost("sub");
  // Real files with device names are put in place first. Were a name to slip through to the host,
  // the calls below would open, empty or delete one of them, and the final loop would notice.
  for (const char* name : {"NUL", "nul.txt", "CON", "AUX.LOG", "prn", "COM1", "LPT2.TXT", "CLOCK$"})
    h.writeHost(std::string("sub/") + name, "a host file that must stay as it is");
  h.writeHost("sub/plain.txt", "plain");
  // Action 0x12 would empty sub/nul.txt if the path reached it.
  const RealModeRegs nul = h.extendedOpen(0x716C, "C:\\sub\\nul.txt", 0x2002, 0x12);
  ASSERT_EQ(Outcome(nul), "ok");
  // NUL reports the full count, 9 for "discarded", so that a program does not take a short count
  // for a full disk.
  EXPECT_EQ(h.write(nul.ax(), "discarded").ax(), 9);
  EXPECT_EQ(h.read(nul.ax(), 10).ax(), 0);
  h.close(nul.ax());
  const RealModeRegs classic = h.open("C:\\NUL", 2);
  ASSERT_EQ(Outcome(classic), "ok");
  h.close(classic.ax());
  // Opening the device from the root must not create a host file either.
  EXPECT_FALSE(std::filesystem::exists(h.host("NUL")));
  const struct {
    const char* what;
    RealModeRegs r;
  } refused[] = {
      {"open CON", h.open("C:\\sub\\CON", 2)},
      {"open AUX with an extension", h.open("C:\\sub\\AUX.LOG")},
      {"create PRN", h.extendedOpen(0x6C00, "C:\\prn", 0x2001, 0x12)},
      {"long create COM1", h.extendedOpen(0x716C, "C:\\sub\\com1", 0x2001, 0x12)},
      {"open LPT2", h.open("C:\\sub\\LPT2.TXT")},
      {"open the clock", h.open("C:\\sub\\CLOCK$")},
      {"delete NUL", h.pathCall(0x4100, "C:\\sub\\NUL")},
      {"delete CON", h.pathCall(0x4100, "C:\\sub\\CON")},
      {"make a folder NUL", h.pathCall(0x3900, "C:\\NUL")},
      {"mark PRN read-only", h.pathCall(0x4301, "C:\\sub\\prn", [](RealModeRegs& r) { r.setCx(1); })},
      {"rename onto CON", h.pathCall(0x5600, "C:\\sub\\plain.txt", [&](RealModeRegs& r) {
         // Rename takes its second path from ES:DI, so the lambda stores the text in DOS memory
         // and points the registers at it before the call runs. The .TXT shows that an extension
         // does not turn the device name into a file name.
         h.put(dostest::kPath2, "C:\\sub\\CON.TXT");
         r.es = dostest::kSeg;
         r.setDi(dostest::kPath2);
       })},
  };
  for (const auto& c : refused) EXPECT_EQ(Outcome(c.r), Error(5)) << c.what;
  for (const char* name : {"NUL", "nul.txt", "CON", "AUX.LOG", "prn", "COM1", "LPT2.TXT", "CLOCK$"})
    EXPECT_EQ(h.readHost(std::string("sub/") + name), "a host file that must stay as it is") << name;
  // The source of the refused rename has to stay under its old name with its contents.
  EXPECT_EQ(h.readHost("sub/plain.txt"), "plain");
  // Names that only begin like a device are files.
  EXPECT_EQ(Outcome(h.extendedOpen(0x716C, "C:\\console.txt", 0x2002, 0x12)), "ok");
  // COM10 has five characters before the dot, while a numbered device name has exactly four.
  EXPECT_EQ(Outcome(h.extendedOpen(0x716C, "C:\\COM10", 0x2002, 0x12)), "ok");
}

// The low bits of the open mode fix what a handle may do: 0 reads, 1 writes. The opposite call
// gives error 5 although the host file itself would allow it.
TEST(DosHandleTest, HandleAccessIsEnforced) {
  DosHarness h;
  h.writeHost("a.txt", "abc");
  const uint16_t reader = h.open("C:\\A.TXT", 0).ax();
  EXPECT_EQ(Outcome(h.write(reader, "zz")), Error(5));
  const uint16_t writer = h.open("C:\\A.TXT", 1).ax();
  EXPECT_EQ(Outcome(h.read(writer, 3)), Error(5));
  EXPECT_EQ(h.write(writer, "xy").ax(), 2);
  h.close(reader);
  h.close(writer);
  // The refused "zz" left no trace, and opening for writing does not empty the file: "xy" replaces
  // two bytes and the old "c" remains.
  EXPECT_EQ(h.readHost("a.txt"), "xyc");
}

TEST(DosHandleTest, ClassicCallsNeverCutALongNameTo83) {
  DosHarness h;
  h.writeHost("longfilename.txt", "long");
  // This is the name that cutting longfilename.txt to eight plus three would give, so a wrong cut
  // would hit an existing file with other contents.
  h.writeHost("LONGFILE.TXT", "other");
  // DOS would cut the name to LONGFILE.TXT and replace the wrong file.
  EXPECT_EQ(Outcome(h.extendedOpen(0x6C00, "C:\\longfilename.txt", 0x2002, 0x12)), Error(3));
  EXPECT_EQ(h.readHost("LONGFILE.TXT"), "other");
  // The long name stays reachable for classic calls through its alias: six base characters, then
  // ~1.
  const RealModeRegs byAlias = h.open("C:\\LONGFI~1.TXT");
  ASSERT_EQ(Outcome(byAlias), "ok");
  EXPECT_EQ(h.readAll(byAlias.ax()), "long");
  // A classic create stores the upper-case 8.3 name.
  h.close(h.extendedOpen(0x6C00, "C:\\new.txt", 0x2002, 0x10).ax());
  EXPECT_TRUE(std::filesystem::exists(h.host("NEW.TXT")));
}

TEST(DosHandleTest, HandlesStartAboveTheStandardOnesAndAreLimited) {
  DosHarness h;
  h.writeHost("f.txt", "x");
  std::vector<uint16_t> handles;
  // The loop has no count of its own; it ends when the handle table is full and open returns error
  // 4.
  for (;;) {
    const RealModeRegs r = h.open("C:\\F.TXT");
    if (r.carry()) {
      EXPECT_EQ(r.ax(), 4);
      break;
    }
    handles.push_back(r.ax());
  }
  ASSERT_EQ(handles.size(), 15u);  // 20 handles, 5 standard
  EXPECT_EQ(handles.front(), 5);
  // Function 0x6700 resizes the handle table to the count in BX.
  EXPECT_EQ(Outcome(h.call(0x6700, [](RealModeRegs& r) { r.setBx(30); })), "ok");
  const RealModeRegs more = h.open("C:\\F.TXT");
  ASSERT_EQ(Outcome(more), "ok");
  // Handles 0 to 19 are taken, so the first one in the enlarged part is 20.
  EXPECT_EQ(more.ax(), 20);
  // Shrinking below an open handle fails.
  EXPECT_EQ(Outcome(h.call(0x6700, [](RealModeRegs& r) { r.setBx(20); })), Error(4));
  // The failed shrink leaves the table as it was. With 5 to 20 in use, closing 5 opens a gap that
  // must be filled before 21 is given out.
  h.close(5);
  EXPECT_EQ(h.open("C:\\F.TXT").ax(), 5);  // the lowest free handle again
}

TEST(DosHandleTest, SeeksAre32BitAsOnDos) {
  DosHarness h;
  // The real size lies beyond 32 bits, so the wrap-around below comes from the seek arithmetic and
  // not from the end of the file.
  MakeSparse(h.host("big.img"), 5 * (k4GiB / 4));  // 5 GiB
  const uint16_t f = h.open("C:\\BIG.IMG").ax();
  // Offsets wrap at 4 GiB as DOS adds them modulo 2^32.
  RealModeRegs r = h.seek(f, 0, 0xFFFFFFFF);
  EXPECT_EQ(r.dx(), 0xFFFF);
  EXPECT_EQ(r.ax(), 0xFFFF);
  r = h.seek(f, 1, 2);
  // The new position comes back in DX:AX, high half first. 0xFFFFFFFF + 2 is 1 modulo 2^32.
  EXPECT_EQ((uint32_t(r.dx()) << 16) | r.ax(), 1u);
  // A step back is passed as an unsigned offset: 1 + 0xFFFFFFFF wraps to 0.
  r = h.seek(f, 1, uint32_t(-1));
  EXPECT_EQ((uint32_t(r.dx()) << 16) | r.ax(), 0u);
  // The end of a file past 4 GiB has no 32-bit position.
  EXPECT_EQ(Outcome(h.seek(f, 2, 0)), Error(87));
  // The last bytes below 4 GiB can still be read, but no further.
  h.seek(f, 0, uint32_t(k4GiB - 512));
  // Of the 1024 bytes asked for, 512 lie below 4 GiB. The next read gives 0 as at an end of file,
  // although the host file goes on to 5 GiB.
  EXPECT_EQ(h.read(f, 1024).ax(), 512);
  EXPECT_EQ(h.read(f, 1024).ax(), 0);
  // Origins are 0 for the start, 1 for the pointer and 2 for the end; 3 is refused as an invalid
  // function.
  EXPECT_EQ(Outcome(h.seek(f, 3, 0)), Error(1));
  h.close(f);

  const uint16_t w = h.create("C:\\edge.bin");
  // 16 bytes below 4 GiB. Of the 32 bytes offered, 15 fit before the size reaches 0xFFFFFFFF, the
  // largest a 32-bit field can hold; the write is short but not an error.
  h.seek(w, 0, 0xFFFFFFF0);
  EXPECT_EQ(h.write(w, std::string(32, 'z')).ax(), 15);  // a DOS file ends at 4 GiB - 1
  h.close(w);
  EXPECT_EQ(std::filesystem::file_size(h.host("edge.bin")), k4GiB - 1);
}

TEST(DosHandleTest, FileTimesAreSetAndReadInLocalTime) {
  DosHarness h;
  const uint16_t f = h.create("C:\\stamped.txt");
  // DOS packs the year since 1980, month and day into 7, 4 and 5 bits, and hour, minute and half
  // seconds into 5, 6 and 5. Seconds are stored in steps of two, so 30 comes back exactly where 31
  // would not.
  const uint16_t date = ((2021 - 1980) << 9) | (6 << 5) | 15, time = (13 << 11) | (45 << 5) | (30 / 2);
  EXPECT_EQ(Outcome(h.call(0x5701,
                           [&](RealModeRegs& r) {
                             r.setBx(f);
                             r.setCx(time);
                             r.setDx(date);
                           })),
            "ok");
  RealModeRegs r = h.call(0x5700, [&](RealModeRegs& r) { r.setBx(f); });
  EXPECT_EQ(r.cx(), time);
  EXPECT_EQ(r.dx(), date);
  // struct tm counts years from 1900 and months from 0, so 121 and 5 mean June 2021.
  tm local{};
  local.tm_year = 121, local.tm_mon = 5, local.tm_mday = 15, local.tm_hour = 13, local.tm_min = 45, local.tm_sec = 30;
  // With -1, mktime works out whether summer time applies on that date. A fixed 0 would be an hour
  // off in zones that have it in June.
  local.tm_isdst = -1;
  struct stat st {};
  stat(h.host("stamped.txt").c_str(), &st);
  EXPECT_EQ(st.st_mtime, mktime(&local));

  const uint16_t accessDate = ((2020 - 1980) << 9) | (1 << 5) | 2;
  EXPECT_EQ(Outcome(h.call(0x5705,
                           [&](RealModeRegs& r) {
                             r.setBx(f);
                             r.setDx(accessDate);
                           })),
            "ok");
  r = h.call(0x5704, [&](RealModeRegs& r) { r.setBx(f); });
  EXPECT_EQ(r.dx(), accessDate);
  // The access stamp carries a date only, so the time register reads 0.
  EXPECT_EQ(r.cx(), 0);
  EXPECT_EQ(Outcome(h.call(0x5706, [&](RealModeRegs& r) { r.setBx(f); })), "ok");
  // The host file system keeps creation times itself.
  EXPECT_EQ(Outcome(h.call(0x5707, [&](RealModeRegs& r) { r.setBx(f); })), Error(5));
  h.close(f);
}

TEST(DosHandleTest, HandleInformationCarriesThe64BitSize) {
  DosHarness h;
  // Just past 4 GiB, so that both halves of the size are non-zero and differ: 1 and 4096. Swapped
  // or dropped halves would show.
  MakeSparse(h.host("big.img"), k4GiB + 4096);
  const uint16_t f = h.open("C:\\BIG.IMG").ax();
  const RealModeRegs r = h.call(0x71A6, [&](RealModeRegs& r) {
    r.setBx(f);
    r.setDx(kRecord);
  });
  ASSERT_EQ(Outcome(r), "ok");
  struct stat st {};
  stat(h.host("big.img").c_str(), &st);
  const uint32_t at = LinearOf(dostest::kSeg, kRecord);
  // The record follows the Win32 file information layout of 4-byte fields, in which 0x20 is the
  // archive attribute and the high half of the size comes before the low one.
  EXPECT_EQ(h.mem.read32(at + 0), 0x20u);
  EXPECT_EQ(h.mem.read32(at + 32), 1u);     // size high
  EXPECT_EQ(h.mem.read32(at + 36), 4096u);  // size low
  EXPECT_EQ(h.mem.read32(at + 40), 1u);     // links
  EXPECT_EQ(h.mem.read32(at + 48), uint32_t(st.st_ino));
  const uint64_t written = h.mem.read32(at + 20) | (uint64_t(h.mem.read32(at + 24)) << 32);
  // The stamp counts 100 ns units from 1601. 11,644,473,600 seconds separate that from the Unix
  // epoch, and the nanoseconds are divided by 100 to match.
  EXPECT_EQ(written, (uint64_t(st.st_mtim.tv_sec) + 11644473600ull) * 10000000 + st.st_mtim.tv_nsec / 100);
  EXPECT_EQ(Outcome(h.call(0x71A6, [](RealModeRegs& r) { r.setBx(42); })), Error(6));
  h.close(f);
}

TEST(DosHandleTest, OnlyRegularFilesOpen) {
  DosHarness h;
  ASSERT_EQ(mkfifo(h.host("pipe").c_str(), 0644), 0);
  // A FIFO would block the program, a device could be a disk: both refused.
  EXPECT_EQ(Outcome(h.open("C:\\PIPE", 2)), Error(5));
  EXPECT_EQ(Outcome(h.extendedOpen(0x716C, "C:\\pipe", 0x2002, 0x12)), Error(5));
  h.writeHost("f.txt", "x");
  const uint16_t f = h.open("C:\\F.TXT").ax();
  // Function 0x4402 reads control data from a device. The handle here belongs to a disk file, so
  // the answer is error 1.
  EXPECT_EQ(Outcome(h.call(0x4402,
                           [&](RealModeRegs& r) {
                             r.setBx(f);
                             r.setCx(4);
                             r.setDx(kBuffer);
                           })),
            Error(1));
}

}  // namespace
}  // namespace zova
