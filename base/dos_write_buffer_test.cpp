#include "base/dos_write_buffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "base/dos_call.h"
#include "base/dos_file.h"
#include "base/dos_line.h"
#include "base/dos_open.h"
#include "base/dos_test_machine.h"

namespace zova {
namespace {

constexpr uint16_t kRw = kDosModeNoCriticalError | kDosModeReadWrite;
constexpr uint16_t kWriteCall = 0x4000;

int Create(const char* path) {
  return DosExtendedOpen(path, kRw, kDosActionCreateOrTruncate, 0x20, DosLfnFlags, nullptr);
}

size_t WriteCalls(DosTestMachine& m) {
  const std::vector<uint16_t> f = m.functions();
  return size_t(std::count(f.begin(), f.end(), kWriteCall));
}

TEST(DosWriteBuffer, ManyLinesReachDosAsOneWriteInOrder) {
  DosTestMachine m;
  const int h = Create("T:\\log.txt");
  ASSERT_GT(h, 0);
  std::string expected;
  {
    DosWriteBuffer buffered{uint16_t(h)};
    for (int i = 0; i < 200; ++i) {
      const std::string line = "key" + std::to_string(i) + "=" + std::to_string(i * 7);
      ASSERT_TRUE(DosWriteLine(uint16_t(h), line.c_str(), -1));
      expected += line + "\r\n";
    }
    EXPECT_EQ(WriteCalls(m), 0u);
    EXPECT_TRUE(buffered.Flush());
    EXPECT_EQ(WriteCalls(m), 1u);
    EXPECT_TRUE(buffered.Flush());  // nothing left: no call
    EXPECT_EQ(WriteCalls(m), 1u);
  }
  // Without a buffer every write goes straight through again.
  ASSERT_TRUE(DosWriteLine(uint16_t(h), "tail", -1));
  expected += "tail\r\n";
  EXPECT_EQ(WriteCalls(m), 2u);
  ASSERT_TRUE(DosCloseHandle(uint16_t(h)));
  EXPECT_EQ(m.readHostFile("log.txt"), expected);
}

TEST(DosWriteBuffer, OtherCallsOnTheHandleSeeTheBytesFirst) {
  DosTestMachine m;
  const int h = Create("T:\\f");
  const int other = Create("T:\\g");
  ASSERT_GT(h, 0);
  ASSERT_GT(other, 0);
  DosWriteBuffer buffered{uint16_t(h)};
  uint32_t done = 0;
  ASSERT_TRUE(DosWriteHandle(uint16_t(h), "abcdef", 6, &done));
  EXPECT_EQ(done, 6u);
  // Another file is not held back.
  ASSERT_TRUE(DosWriteHandle(uint16_t(other), "xy", 2, &done));
  EXPECT_EQ(WriteCalls(m), 1u);
  // The size seek flushes, then the file is read back where the bytes went.
  EXPECT_EQ(DosFileSizeBySeek(uint16_t(h)), 6);
  ASSERT_EQ(DosSeekIfOpen(uint16_t(h), kDosSeekStart, 2), 2);
  ASSERT_TRUE(DosWriteHandle(uint16_t(h), "ZZ", 2, &done));
  char back[8] = {};
  ASSERT_EQ(DosSeekIfOpen(uint16_t(h), kDosSeekStart, 0), 0);
  ASSERT_TRUE(DosReadHandle(uint16_t(h), back, sizeof back, &done));
  EXPECT_EQ(std::string(back, done), "abZZef");
  ASSERT_TRUE(DosWriteHandle(uint16_t(h), "!", 1, &done));
  EXPECT_TRUE(DosCommitHandle(uint16_t(h)));
  EXPECT_EQ(m.readHostFile("f"), "abZZef!");
  DosCloseHandle(uint16_t(h));
  DosCloseHandle(uint16_t(other));
}

TEST(DosWriteBuffer, NestedBuffersKeepEachFileInOrder) {
  DosTestMachine m;
  const int outer = Create("T:\\a");
  const int inner = Create("T:\\b");
  ASSERT_GT(outer, 0);
  ASSERT_GT(inner, 0);
  uint32_t done = 0;
  {
    DosWriteBuffer a{uint16_t(outer)};
    ASSERT_TRUE(DosWriteHandle(uint16_t(outer), "12", 2, &done));
    {
      DosWriteBuffer b{uint16_t(inner)};
      ASSERT_TRUE(DosWriteHandle(uint16_t(inner), "xy", 2, &done));
      // Still held by the outer buffer, behind its first bytes.
      ASSERT_TRUE(DosWriteHandle(uint16_t(outer), "34", 2, &done));
      EXPECT_EQ(WriteCalls(m), 0u);
    }
    EXPECT_EQ(WriteCalls(m), 1u);
    ASSERT_TRUE(DosWriteHandle(uint16_t(outer), "5", 1, &done));
  }
  EXPECT_EQ(WriteCalls(m), 2u);
  DosCloseHandle(uint16_t(outer));
  DosCloseHandle(uint16_t(inner));
  EXPECT_EQ(m.readHostFile("a"), "12345");
  EXPECT_EQ(m.readHostFile("b"), "xy");
}

TEST(DosWriteBuffer, AFailedOrShortFlushFailsEveryLaterWrite) {
  DosTestMachine m;
  const int h = Create("T:\\w");
  ASSERT_GT(h, 0);
  // A disk that takes only 3 bytes a call.
  m.setHook([](RealModeRegs& r) {
    if (r.ah() == 0x40 && r.cx() > 3) r.setCx(3);
    return false;
  });
  DosWriteBuffer buffered{uint16_t(h)};
  uint32_t done = 0;
  ASSERT_TRUE(DosWriteHandle(uint16_t(h), "abcdef", 6, &done));
  EXPECT_EQ(done, 6u);
  EXPECT_FALSE(buffered.Flush());
  EXPECT_FALSE(DosWriteHandle(uint16_t(h), "g", 1, &done));
  EXPECT_EQ(done, 0u);
  EXPECT_FALSE(buffered.Flush());
  m.setHook(nullptr);
  EXPECT_EQ(m.readHostFile("w"), "abc");
  DosCloseHandle(uint16_t(h));
}

// A log made in memory before any file exists: every write lands in the
// buffer, however large the text, and nothing reaches DOS.
TEST(DosWriteBuffer, TextMadeInMemoryNeverReachesDos) {
  DosTestMachine m;
  const size_t before = m.functions().size();
  std::string expected;
  std::vector<uint8_t> taken;
  {
    DosWriteBuffer memory{kDosMemoryHandle, DosBufferTarget::kMemory};
    for (int i = 0; i < 20000; ++i) {  // past the flush size
      const std::string line = "line" + std::to_string(i);
      ASSERT_TRUE(DosWriteLine(kDosMemoryHandle, line.c_str(), -1));
      expected += line + "\r\n";
    }
    EXPECT_TRUE(memory.Flush());
    taken = memory.Take();
    EXPECT_TRUE(memory.Take().empty());  // handed over once
  }
  EXPECT_EQ(std::string(taken.begin(), taken.end()), expected);
  EXPECT_EQ(m.functions().size(), before);
  // Without the buffer the handle is no file of DOS's.
  uint32_t done = 0;
  EXPECT_FALSE(DosWriteHandle(kDosMemoryHandle, "x", 1, &done));
}

// Texts made in memory on several threads at once: each thread's writes go
// to its own buffer, in its own order, and none reaches DOS.
TEST(DosWriteBuffer, EachThreadMakesItsOwnText) {
  DosTestMachine m;
  const size_t before = m.functions().size();
  constexpr int kThreads = 4;
  constexpr int kLines = 3000;
  std::vector<std::string> made(kThreads), expected(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &made, &expected] {
      DosWriteBuffer memory{kDosMemoryHandle, DosBufferTarget::kMemory};
      for (int i = 0; i < kLines; ++i) {
        const std::string line = std::to_string(t) + ":" + std::to_string(i);
        if (!DosWriteLine(kDosMemoryHandle, line.c_str(), -1)) return;
        expected[size_t(t)] += line + "\r\n";
      }
      const std::vector<uint8_t> taken = memory.Take();
      made[size_t(t)].assign(taken.begin(), taken.end());
    });
  }
  for (std::thread& t : threads) t.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(made[size_t(t)], expected[size_t(t)]) << "thread " << t;
  EXPECT_EQ(m.functions().size(), before);
}

}  // namespace
}  // namespace zova
