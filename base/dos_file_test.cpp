/*
 * Tests opening, reading, writing, seeking, truncating and time stamps against a DosTestMachine,
 * which answers the DOS calls and keeps the files of drive T: in a host folder. Besides results
 * and DosLastError, many tests compare the recorded calls, so the number and order of DOS calls is
 * part of what they fix. A hook sees a call first: returning true means it has answered the call,
 * returning false lets the machine carry on with the registers as the hook left them.
 */
#include "base/dos_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/dos_call.h"
#include "base/dos_file_time.h"
#include "base/dos_open.h"
#include "base/dos_path.h"
#include "base/dos_test_machine.h"
#include "base/dos_wide.h"
#include "base/realmode_buffer.h"

namespace zova {
namespace {

constexpr uint16_t kRw = kDosModeNoCriticalError | kDosModeReadWrite;

// The i / 251 term breaks the 256-byte cycle of i * 7: byte 256 is 1 where byte 0 is 0. Data
// copied from a wrong offset therefore shows up in the comparison.
std::vector<uint8_t> Pattern(size_t n) {
  std::vector<uint8_t> bytes(n);
  for (size_t i = 0; i < n; ++i) bytes[i] = uint8_t(i * 7 + i / 251);
  return bytes;
}

int Create(const char* path) {
  return DosExtendedOpen(path, kRw, kDosActionCreateOrTruncate, 0x20, DosLfnFlags, nullptr);
}

TEST(DosCall, CarryPresetOnlyForLongNameCallsAndErrorsLand) {
  DosTestMachine m(false);
  RealModeRegs r{};
  r.setAx(0x7147);
  // Carry starts clear and the reserved and stack fields hold junk, so the recorded call shows
  // what DosCall itself puts there. Presetting carry matters for 71xxh calls, since a DOS without
  // them may return with the flag untouched, which must read as a failure.
  r.flags = 0;
  r.reserved = 77;
  r.ss = 0x1234;
  r.sp = 0x10;
  EXPECT_FALSE(DosCall(r));
  EXPECT_EQ(m.calls().back().flags & RealModeRegs::kCarry, RealModeRegs::kCarry);
  EXPECT_EQ(m.calls().back().reserved, 0u);
  EXPECT_EQ(m.calls().back().ss, 0);
  EXPECT_EQ(DosLastError, kDosLfnUnsupported);

  r = {};
  r.setAh(0x19);
  // The reverse case: for an ordinary function, a carry left over in the caller's registers must
  // not reach DOS.
  r.flags = RealModeRegs::kCarry;
  EXPECT_TRUE(DosCall(r));
  EXPECT_EQ(m.calls().back().flags, 0);
  EXPECT_EQ(DosLastError, 0u);
}

TEST(DosCall, RefusedRealModeCallIs8002) {
  // The real-mode interrupt table has 4 bytes per vector, so the one for 21h is at address 0x84.
  DosTestMachine m;
  // A vector that points at code the machine does not know.
  m.machine().memory().write32(0x21 * 4, 0x12345678);
  RealModeRegs r{};
  r.setAh(0x19);
  EXPECT_FALSE(DosCall(r));
  EXPECT_EQ(DosLastError, kDosErrCallFailed);
}

TEST(DosFile, WriteReadSeekSizeAndTruncateThroughChunks) {
  DosTestMachine m;
  const size_t n = TransferBuffer().size * 2 + 1234;  // three chunks each way
  const std::vector<uint8_t> data = Pattern(n);
  const int h = Create("T:\\A Long Data File.bin");
  ASSERT_GT(h, 0) << DosLastError;
  uint32_t done = 0;
  ASSERT_TRUE(DosWriteHandle(uint16_t(h), data.data(), uint32_t(n), &done));
  EXPECT_EQ(done, n);
  EXPECT_EQ(DosFileSizeHandle(uint16_t(h)), int64_t(n));
  EXPECT_EQ(DosSeekIfOpen(uint16_t(h), kDosSeekCurrent, 0), int64_t(n));  // the size seeks put the position back

  ASSERT_EQ(DosSeekIfOpen(uint16_t(h), kDosSeekStart, 0), 0);
  // Asks for 100 bytes more than the file holds, so the read has to stop at a short chunk and
  // report n.
  std::vector<uint8_t> back(n + 100, 0xEE);
  ASSERT_TRUE(DosReadHandle(uint16_t(h), back.data(), uint32_t(back.size()), &done));
  EXPECT_EQ(done, n);
  back.resize(n);
  EXPECT_EQ(back, data);
  // At the end of the file a read succeeds with 0 bytes; it is not an error.
  ASSERT_TRUE(DosReadHandle(uint16_t(h), back.data(), 10, &done));
  EXPECT_EQ(done, 0u);

  EXPECT_EQ(DosSeekIfOpen(uint16_t(h), kDosSeekEnd, -10), int64_t(n - 10));
  // The file shrinks to 5000 bytes while the position stays at n - 10, now beyond the end. DOS
  // allows such a position, and the next line checks that it was kept.
  EXPECT_TRUE(DosSetFileSize(uint16_t(h), 5000));
  EXPECT_EQ(DosSeekIfOpen(uint16_t(h), kDosSeekCurrent, 0), int64_t(n - 10));
  EXPECT_EQ(DosFileSizeBySeek(uint16_t(h)), 5000);
  // Setting a larger size extends the file from 5000 to 70000 bytes.
  EXPECT_TRUE(DosSetFileSize(uint16_t(h), 70000));
  EXPECT_EQ(std::filesystem::file_size(m.host("A Long Data File.bin")), 70000u);
  EXPECT_FALSE(DosSetFileSize(uint16_t(h), -1));

  ASSERT_EQ(DosSeekIfOpen(uint16_t(h), kDosSeekStart, 10), 10);
  EXPECT_TRUE(DosTruncateAtPosition(uint16_t(h)));
  EXPECT_EQ(DosFileSizeHandle(uint16_t(h)), 10);
  ASSERT_TRUE(DosCloseHandle(uint16_t(h)));
  EXPECT_EQ(m.readHostFile("A Long Data File.bin"), std::string(data.begin(), data.begin() + 10));

  // The handle is already closed, so closing, sizing and reading must all fail. The size is -1
  // because both the seeks and the handle information are refused.
  EXPECT_FALSE(DosCloseHandle(uint16_t(h)));
  EXPECT_EQ(DosLastError, kDosErrInvalidHandle);
  EXPECT_EQ(DosFileSizeHandle(uint16_t(h)), -1);
  EXPECT_FALSE(DosReadHandle(uint16_t(h), back.data(), 10, &done));
  EXPECT_EQ(done, 0u);
}

TEST(DosFile, OffsetsBeyond32BitsNeverReachDos) {
  DosTestMachine m;
  const int h = Create("T:\\f");
  ASSERT_GT(h, 0);
  const size_t before = m.calls().size();
  // One more than the largest offset, 4294967295. It must add no call, so the two calls counted
  // below both belong to DosSetFileSize.
  EXPECT_EQ(DosSeekIfOpen(uint16_t(h), kDosSeekStart, int64_t(1) << 32), -1);
  EXPECT_FALSE(DosSetFileSize(uint16_t(h), int64_t(5) << 30));
  EXPECT_EQ(m.calls().size(), before + 2);  // where am I, and back: no seek to the size
  EXPECT_EQ(DosSeekIfOpen(uint16_t(h), kDosSeekCurrent, 0), 0);
  DosCloseHandle(uint16_t(h));
}

TEST(DosFile, ReadFailsWhenTheTransferBufferIsTaken) {
  DosTestMachine m;
  m.writeHostFile("x", "abc");
  const int h = DosOpenRead("T:\\x", kDosModeRead);
  ASSERT_GT(h, 0);
  // The test holds the transfer buffer itself, so the read cannot get it. The 99 in got shows that
  // a failed read still stores 0.
  ASSERT_TRUE(TransferBufferAcquire());
  char buf[4];
  uint32_t got = 99;
  EXPECT_FALSE(DosReadHandle(uint16_t(h), buf, 3, &got));
  EXPECT_EQ(got, 0u);
  EXPECT_EQ(DosLastError, kDosErrCallFailed);
  TransferBufferRelease();
  ASSERT_TRUE(DosReadHandle(uint16_t(h), buf, 3, &got));
  EXPECT_EQ(std::string(buf, got), "abc");
  DosCloseHandle(uint16_t(h));
}

TEST(DosFile, ShortOrFailedWritesAreReported) {
  DosTestMachine m;
  const int h = Create("T:\\w");
  ASSERT_GT(h, 0);
  // A disk that takes only 3 bytes.
  m.setHook([](RealModeRegs& r) {
    // Only the count in CX is changed before the machine performs the write. DosWriteHandle asks
    // for 6 bytes, is told 3, and stops there with success and a count of 3.
    if (r.ah() != 0x40 || r.cx() <= 3) return false;
    r.setCx(3);
    return false;
  });
  uint32_t done = 0;
  EXPECT_TRUE(DosWriteHandle(uint16_t(h), "abcdef", 6, &done));
  EXPECT_EQ(done, 3u);
  // This hook answers the write itself with error 5 and carry set, so nothing is added to the file
  // and it still holds abc at the end.
  m.setHook([](RealModeRegs& r) {
    if (r.ah() != 0x40) return false;
    r.setAx(5);
    r.setCarry(true);
    return true;
  });
  EXPECT_FALSE(DosWriteHandle(uint16_t(h), "abcdef", 6, &done));
  EXPECT_EQ(done, 0u);
  EXPECT_EQ(DosLastError, kDosErrAccessDenied);
  m.setHook(nullptr);
  DosCloseHandle(uint16_t(h));
  EXPECT_EQ(m.readHostFile("w"), "abc");
}

TEST(DosOpen, ErrorsOfOpenAndCreate) {
  DosTestMachine m;
  m.writeHostFile("exists.txt", "x");
  struct Case {
    const char* path;
    uint16_t action;
    uint32_t error;
  } cases[] = {
      {"T:\\missing.txt", kDosActionOpen, kDosErrFileNotFound},
      {"T:\\no such dir\\f.txt", kDosActionOpen, kDosErrPathNotFound},
      {"T:\\no such dir\\f.txt", kDosActionCreateOrTruncate, kDosErrPathNotFound},
      {"T:\\exists.txt", kDosActionCreateNew, kDosErrFileExists},
  };
  // The long-name and the classic calls must give the same error for the same mistake.
  for (bool lfn : {true, false}) {
    DosLfnEnabled = lfn;
    for (const Case& c : cases) {
      EXPECT_EQ(DosExtendedOpen(c.path, kRw, c.action, 0x20, DosLfnFlags, nullptr), kDosNoHandle) << c.path;
      EXPECT_EQ(DosLastError, c.error) << c.path << " lfn " << lfn;
    }
  }
  // A path no DOS takes never reaches DOS.
  const std::string longPath = "T:\\" + std::string(600, 'a');
  const size_t before = m.calls().size();
  EXPECT_EQ(DosOpenRead(longPath.c_str(), kDosModeRead), kDosNoHandle);
  EXPECT_EQ(DosLastError, kDosErrPathNotFound);
  // An unchanged call count proves that the path was rejected before any DOS call.
  EXPECT_EQ(m.calls().size(), before);
}

TEST(DosOpen, LongCallFirstAndClassicOpenOrCreateSplits) {
  DosTestMachine m;
  // Starting at 9 shows that the open really stores 0 or 1 here.
  uint8_t usedLong = 9;
  int h = DosExtendedOpen("T:\\Long Name.txt", kRw, kDosActionOpenOrCreate, 0x20, DosLfnFlags, &usedLong);
  ASSERT_GT(h, 0);
  EXPECT_EQ(usedLong, 1);
  // A single recorded call means that no classic fallback was tried after the long-name open
  // succeeded.
  EXPECT_EQ(m.functions(), (std::vector<uint16_t>{0x716C}));
  EXPECT_EQ(m.calls().back().bx() & kDosModeExtendedSize, kDosModeExtendedSize);
  DosCloseHandle(uint16_t(h));

  DosLfnEnabled = false;
  // The first round creates the file and the second finds it, so the order of the two values
  // matters. The recorded calls are cleared in each round to be counted separately.
  for (const bool exists : {false, true}) {
    m.calls().clear();
    h = DosExtendedOpen("T:\\SHORT.TXT", kRw | 0x40, kDosActionOpenOrCreate, 0x20, DosLfnFlags, &usedLong);
    ASSERT_GT(h, 0);
    EXPECT_EQ(usedLong, 0);
    const std::vector<RealModeRegs>& calls = m.calls();
    if (exists) {
      ASSERT_EQ(calls.size(), 1u);  // the open found it
    } else {
      ASSERT_EQ(calls.size(), 3u);  // open, plain open, create
      EXPECT_EQ(calls[0].dx(), kDosActionOpen);
      EXPECT_EQ(calls[1].ah(), 0x3D);
      EXPECT_EQ(calls[2].dx(), kDosActionCreateNew);
      // The sharing bits 0x40 go with the first open but must be absent from the create.
      EXPECT_EQ(calls[2].bx() & kDosModeSharingMask, 0);
    }
    EXPECT_EQ(calls[0].ax(), 0x6C00);
    EXPECT_EQ(calls[0].bx() & kDosModeSharingMask, 0x40);
    DosCloseHandle(uint16_t(h));
  }
  EXPECT_TRUE(std::filesystem::exists(m.host("SHORT.TXT")));
}

TEST(DosOpen, DosWithoutLongNamesFallsBackAsTheFlagsAllow) {
  DosTestMachine m(false);
  m.writeHostFile("DATA.TXT", "x");
  uint8_t usedLong = 9;
  int h = DosExtendedOpen("T:\\DATA.TXT", kRw, kDosActionOpen, 0x20, DosLfnFlags, &usedLong);
  ASSERT_GT(h, 0);
  EXPECT_EQ(usedLong, 0);
  // The long-name call is refused, then the classic extended open is tried and succeeds.
  EXPECT_EQ(m.functions(), (std::vector<uint16_t>{0x716C, 0x6C00}));
  DosCloseHandle(uint16_t(h));

  // Without the retry bit only the plain open of an existing file is left.
  const uint8_t noRetry = kLfnFlagsDefault & ~kLfnRetryClassic;
  m.calls().clear();
  h = DosExtendedOpen("T:\\DATA.TXT", kRw, kDosActionOpen, 0x20, noRetry, &usedLong);
  ASSERT_GT(h, 0);
  EXPECT_EQ(m.functions(), (std::vector<uint16_t>{0x716C, 0x3D00}));
  DosCloseHandle(uint16_t(h));
  // The plain open cannot create a file, so with no retry allowed a create fails with the
  // long-name error and leaves no file behind.
  EXPECT_EQ(DosExtendedOpen("T:\\NEW.TXT", kRw, kDosActionCreateOrTruncate, 0x20, noRetry, &usedLong), kDosNoHandle);
  EXPECT_EQ(DosLastError, kDosLfnUnsupported);
  EXPECT_FALSE(std::filesystem::exists(m.host("NEW.TXT")));
}

TEST(DosOpen, InvalidParameterDropsTheExtendedSizeBitForGood) {
  DosTestMachine m;
  // A DOS that does not know the extended-size bit.
  m.setHook([](RealModeRegs& r) {
    // Only the two extended opens are refused, and only while the bit is set, so the same call
    // without it gets through.
    if ((r.ax() != 0x716C && r.ax() != 0x6C00) || !(r.bx() & kDosModeExtendedSize)) return false;
    r.setAx(uint16_t(kDosErrInvalidParameter));
    r.setCarry(true);
    return true;
  });
  int h = Create("T:\\f.txt");
  ASSERT_GT(h, 0);
  DosCloseHandle(uint16_t(h));
  EXPECT_EQ(DosLfnFlags, kLfnFlagsDefault & ~kLfnExtSizeLong);
  // One refused open, one repeat without the bit, then the close.
  EXPECT_EQ(m.functions(), (std::vector<uint16_t>{0x716C, 0x716C, 0x3E00}));

  m.calls().clear();
  h = DosOpenRead("T:\\f.txt", kDosModeRead);
  ASSERT_GT(h, 0);
  // The cleared flag is remembered, so a later open leaves the bit out at once and needs a single
  // call.
  EXPECT_EQ(m.calls().size(), 1u);
  EXPECT_EQ(m.calls()[0].bx() & kDosModeExtendedSize, 0);
  DosCloseHandle(uint16_t(h));

  // The classic call has a flag of its own, which is still set here and is dropped by its own
  // refusal.
  DosLfnEnabled = false;
  h = Create("T:\\g.txt");
  ASSERT_GT(h, 0);
  DosCloseHandle(uint16_t(h));
  EXPECT_EQ(DosLfnFlags, kLfnFlagsDefault & ~(kLfnExtSizeLong | kLfnExtSizeClassic));
}

TEST(DosOpen, TooManyOpenFilesRaisesTheCountOncePerOpen) {
  DosTestMachine m;
  DosHandleLimit = 20;
  int refusals = 0;
  m.setHook([&](RealModeRegs& r) {
    // The counter sets how many long-name opens in a row fail before the machine answers again.
    if (r.ax() != 0x716C || refusals == 0) return false;
    --refusals;
    r.setAx(uint16_t(kDosErrTooManyOpenFiles));
    r.setCarry(true);
    return true;
  });
  refusals = 1;
  const int h = Create("T:\\f.txt");
  ASSERT_GT(h, 0);
  DosCloseHandle(uint16_t(h));
  EXPECT_EQ(DosHandleLimit, 30);
  // After the refusal the handle count is raised by function 67h, here from 20 to 30, and the open
  // is repeated once.
  std::vector<uint16_t> expected = {0x716C, 0x6700, 0x716C, 0x3E00};
  EXPECT_EQ(m.functions(), expected);

  // With two refusals the repeat fails as well. The limit has gone up by one step, to 40, and the
  // error is returned instead of a further raise.
  refusals = 2;
  m.calls().clear();
  EXPECT_EQ(Create("T:\\f.txt"), kDosNoHandle);
  EXPECT_EQ(DosLastError, kDosErrTooManyOpenFiles);
  EXPECT_EQ(DosHandleLimit, 40);
  EXPECT_EQ(m.functions(), (std::vector<uint16_t>{0x716C, 0x6700, 0x716C}));
}

TEST(DosOpen, HandleZeroIsClosedAndCountsAsAFailure) {
  DosTestMachine m;
  m.setHook([](RealModeRegs& r) {
    // Long-name, classic extended and plain opens all report success with handle 0, so each
    // fallback is reached in turn.
    if (r.ax() != 0x716C && r.ax() != 0x6C00 && r.ah() != 0x3D) return false;
    r.setAx(0);
    r.setCarry(false);
    return true;
  });
  EXPECT_EQ(DosOpenRead("T:\\any", kDosModeRead), kDosNoHandle);
  EXPECT_EQ(DosLastError, kDosErrInvalidHandle);
  const std::vector<uint16_t> f = m.functions();
  EXPECT_EQ(std::count(f.begin(), f.end(), 0x3E00), 3);  // each handle 0 given back
}

TEST(DosFileTimes, RoundTripAndUnsettableCreation) {
  DosTestMachine m;
  const int h = Create("T:\\t.txt");
  ASSERT_GT(h, 0);
  // 2021-06-15 13:45:30 and 2020-02-29 (date only).
  const uint32_t write = (uint32_t((41 << 9) | (6 << 5) | 15) << 16) | ((13 << 11) | (45 << 5) | 15);
  // Years count from 1980, so 40 stands for 2020. The time half is 0 because an access time is set
  // by date alone, and anything else would not compare equal.
  const uint32_t access = uint32_t((40 << 9) | (2 << 5) | 29) << 16;
  const uint32_t creation = write;
  EXPECT_TRUE(DosSetFileTimes(uint16_t(h), &creation, &access, &write));
  uint32_t c = 1, a = 1, w = 1;
  EXPECT_TRUE(DosGetFileTimes(uint16_t(h), &c, &a, &w));
  EXPECT_EQ(w, write);
  EXPECT_EQ(a, access);

  // Null and 0 leave times alone.
  const uint32_t zero = 0;
  // Nothing is given to set, so this succeeds and the values read next must be unchanged.
  EXPECT_TRUE(DosSetFileTimes(uint16_t(h), nullptr, &zero, nullptr));
  EXPECT_TRUE(DosGetFileTimes(uint16_t(h), nullptr, &a, &w));
  EXPECT_EQ(w, write);
  EXPECT_EQ(a, access);
  DosCloseHandle(uint16_t(h));

  EXPECT_FALSE(DosSetFileTimes(uint16_t(h), nullptr, nullptr, &write));
  EXPECT_FALSE(DosGetFileTimes(uint16_t(h), &c, &a, &w));
  // The three variables held values before the call, and their OR is 0 only if the failed read
  // cleared each of them.
  EXPECT_EQ(c | a | w, 0u);
}

TEST(DosFileTimes, FileTimeConversionsKeepZero) {
  EXPECT_EQ(DosDateTimeToFileTime(0), 0u);
  EXPECT_EQ(FileTimeToDosDateTime(0), 0u);
  const uint32_t packed = (uint32_t((41 << 9) | (6 << 5) | 15) << 16) | ((13 << 11) | (45 << 5) | 15);
  // DOS times count in steps of 2 seconds. The 30 seconds here are stored as 15, so the round trip
  // loses nothing.
  EXPECT_EQ(FileTimeToDosDateTime(DosDateTimeToFileTime(packed)), packed);
  // FILETIME counts 100-nanosecond units from 1601-01-01, and 138426 days later is 1980-01-01, the
  // first DOS date.
  EXPECT_EQ(DosDateTimeToFileTime(uint32_t((0 << 9) | (1 << 5) | 1) << 16), 119600064000000000u);  // 1980-01-01
}

}  // namespace
}  // namespace zova
