/*
 * Drives the clock, vector, code page and FCB calls through DosHarness and checks the registers
 * and memory they leave.
 */
#include <cstdlib>
#include <ctime>

#include "host/dos_test_harness.h"

namespace zova {
namespace {

using dostest::DosHarness;
using dostest::kRecord;
using dostest::kSeg;
using dostest::Outcome;

// Holds the process in UTC for its scope, then puts back the former TZ, or removes it if there was
// none; tzset makes the C library take up each change.
class Utc {
 public:
  Utc() {
    // Copied into a string, as setenv may invalidate what getenv returned.
    if (const char* tz = getenv("TZ")) old_ = tz;
    setenv("TZ", "UTC", 1);
    tzset();
  }
  ~Utc() {
    old_ ? setenv("TZ", old_->c_str(), 1) : unsetenv("TZ");
    tzset();
  }

 private:
  std::optional<std::string> old_;
};

TEST(DosServicesTest, DateAndTimeComeFromTheClockInLocalTime) {
  Utc utc;
  // 2024-02-29 23:59:58.76 UTC, a Thursday.
  const int64_t ns = 1709251198LL * 1000000000 + 760000000;
  DosHarness h([&](DosConfig& c, const std::filesystem::path&) { c.wallClockNs = [=] { return ns; }; });
  RealModeRegs r = h.call(0x2A00);
  EXPECT_EQ(r.cx(), 2024);
  EXPECT_EQ(r.dh(), 2);
  EXPECT_EQ(r.dl(), 29);
  // Days count from Sunday = 0, so Thursday is 4.
  EXPECT_EQ(r.al(), 4);
  r = h.call(0x2C00);
  EXPECT_EQ(r.ch(), 23);
  EXPECT_EQ(r.cl(), 59);
  EXPECT_EQ(r.dh(), 58);
  // Hundredths of a second: 760000000 ns / 10000000 = 76.
  EXPECT_EQ(r.dl(), 76);
}

TEST(DosServicesTest, VectorsLiveInTheInterruptTable) {
  DosHarness h;
  EXPECT_EQ(Outcome(h.call(0x252F,
                           [](RealModeRegs& r) {
                             r.ds = 0x1234;
                             r.setDx(0x5678);
                           })),
            "ok");
  // The offset fills the low word and the segment the high word.
  EXPECT_EQ(h.mem.read32(0x2F * 4), 0x12345678u);
  const RealModeRegs r = h.call(0x352F);
  EXPECT_EQ(r.es, 0x1234);
  EXPECT_EQ(r.bx(), 0x5678);
}

TEST(DosServicesTest, CodePageAndFcbParsing) {
  DosHarness h([](DosConfig& c, const std::filesystem::path&) { c.codePage = 850; });
  RealModeRegs r = h.call(0x6601);
  EXPECT_EQ(Outcome(r), "ok");
  EXPECT_EQ(r.bx(), 850);
  h.put(0x0100, " c:report.txt other");
  r = h.call(0x2901, [](RealModeRegs& r) {
    r.setSi(0x0100);
    r.setDi(kRecord);
  });
  EXPECT_EQ(r.al(), 0);
  // One leading blank, two for "c:" and ten for "report.txt" make 13.
  EXPECT_EQ(r.si(), 0x0100 + 13);
  EXPECT_EQ(h.bytes(kRecord, 12), std::string("\x03REPORT  TXT"));
}

}  // namespace
}  // namespace zova
