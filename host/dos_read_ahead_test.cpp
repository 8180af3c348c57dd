// A file read straight on through a DOS handle is read ahead on threads;
// whatever they hold, every read answers what the file holds at the time of
// the read, with the counts, the end of the file and the file pointer as DOS
// gives them.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "host/dos_test_harness.h"
#include "host/emulated_disk_test_files.h"
#include "host/page_block.h"

namespace zova {
namespace {

using dostest::DosHarness;
using dostest::kRecord;
using dostest::kSeg;
using dostest::Outcome;

constexpr uint32_t kPiece = 32 * 1024;  // one DOS call of the engine
constexpr uint32_t kMiB = 1u << 20;
constexpr size_t kFileBytes = 12 * kMiB;
constexpr uint64_t k4GiB = 1ull << 32;

// Bytes that differ from one offset to the next, so that bytes from the
// wrong place or from before a change show.
std::string Pattern(size_t n, uint32_t seed) {
  std::string s(n, '\0');
  uint32_t x = seed;
  for (char& c : s) {
    x = x * 1664525u + 1013904223u;
    c = char(x >> 24);
  }
  return s;
}

// 3Fh as the DOS extender passes it on, into dst; the count read.
uint32_t ReadInto(DosHarness& h, uint16_t handle, uint8_t* dst, uint32_t n) {
  RealModeRegs r = DosHarness::Regs(0x3F00);
  r.setBx(handle);
  h.dos->readHandleTo(r, dst, n);
  EXPECT_EQ(Outcome(r), "ok");
  return r.eax;
}

uint32_t Pointer(DosHarness& h, uint16_t handle) {
  const RealModeRegs r = h.seek(handle, 1, 0);
  return uint32_t(r.dx()) << 16 | r.ax();
}

// Reads on from `at` in pieces until `until` or the end of the file; every
// piece must be what `want` holds there, cut short only by its end.
void ExpectReadsOn(DosHarness& h, uint16_t handle, const std::string& want, uint64_t& at, uint32_t piece,
                   size_t skew = 0, uint64_t until = UINT64_MAX) {
  const PageBlock buffer = PageBlockAlloc(piece + skew);
  uint8_t* dst = buffer.get() + skew;
  while (at < until) {
    const uint64_t left = want.size() - std::min<uint64_t>(at, want.size());
    const uint32_t got = ReadInto(h, handle, dst, piece);
    ASSERT_EQ(got, std::min<uint64_t>(piece, left)) << "at " << at;
    ASSERT_EQ(std::memcmp(dst, want.data() + std::min<uint64_t>(at, want.size()), got), 0) << "at " << at;
    at += got;
    if (got == 0) return;
  }
}

// Pieces of every shape: the engine's, one into a buffer placed as the heap
// places one (the staging path), pieces that straddle the windows, more
// than a window at once; then a jump back and a run again.
TEST(DosReadAheadTest, LongStraightReadsGiveTheFileBytes) {
  struct Case {
    uint32_t piece;
    size_t skew;
  };
  for (const Case c : {Case{kPiece, 0}, Case{kPiece, 16}, Case{4103, 0}, Case{3 * kMiB + 5, 0}}) {
    SCOPED_TRACE(std::to_string(c.piece) + "+" + std::to_string(c.skew));
    DosHarness h;
    const std::string file = Pattern(kFileBytes + 777, 1);
    h.writeHost("image.bin", file);
    const uint16_t f = h.open("C:\\IMAGE.BIN").ax();
    uint64_t at = 0;
    ExpectReadsOn(h, f, file, at, c.piece, c.skew);
    EXPECT_EQ(at, file.size());
    EXPECT_EQ(Pointer(h, f), file.size());
    at = kMiB + 3;
    h.seek(f, 0, uint32_t(at));
    ExpectReadsOn(h, f, file, at, c.piece, c.skew, 6 * kMiB);
    EXPECT_EQ(Pointer(h, f), at);
    h.close(f);
  }
}

// Where the reader stands when the file changes: inside a window it has
// begun to take, with more windows read ahead of it.
constexpr uint64_t kReaderAt = 2 * kMiB + 2 * kPiece;
constexpr uint64_t kNear = kReaderAt + 3 * kPiece, kFar = 5 * kMiB + 11;

void WriteAt(DosHarness& h, uint16_t handle, uint64_t at, const std::string& bytes) {
  h.seek(handle, 0, uint32_t(at));
  ASSERT_EQ(h.write(handle, bytes).ax(), bytes.size());
}

// EXEC of a host shell command on D:, which is the host's root.
void RunHostCommand(DosHarness& h, const std::string& command) {
  h.writeHost("change.sh", "#!/bin/sh\n" + command + "\n");
  std::filesystem::permissions(h.host("change.sh"), std::filesystem::perms::owner_all);
  h.putBytes(dostest::kTail, std::string("\0\r", 2));
  const uint32_t block = LinearOf(kSeg, kRecord);
  h.mem.write16(block, 0);
  h.mem.write16(block + 2, dostest::kTail);
  h.mem.write16(block + 4, kSeg);
  const std::string program = "D:" + h.host("change.sh").string();
  ASSERT_EQ(Outcome(h.pathCall(0x4B00, program, [](RealModeRegs& r) { r.setBx(kRecord); })), "ok");
}

// A change the reader must see, made while it reads; what the file holds
// after it.
struct Change {
  const char* what;
  std::function<std::string(DosHarness&, std::string)> make;
};

const Change kChanges[] = {
    {"a write through another name's handle",
     [](DosHarness& h, std::string file) {
       const std::string fresh = Pattern(8 * 1024, 2);
       const uint16_t w = h.open("C:\\LINK.BIN", 1).ax();
       WriteAt(h, w, kNear, fresh);
       WriteAt(h, w, kFar, fresh);
       h.close(w);
       file.replace(kNear, fresh.size(), fresh);
       return file.replace(kFar, fresh.size(), fresh);
     }},
    {"a zero-byte write that ends the file",
     [](DosHarness& h, std::string file) {
       const uint16_t w = h.open("C:\\IMAGE.BIN", 2).ax();
       WriteAt(h, w, kNear, "");
       h.close(w);
       return file.substr(0, kNear);
     }},
    {"an open that replaces the file",
     [](DosHarness& h, std::string) {
       const RealModeRegs r = h.extendedOpen(0x6C00, "C:\\IMAGE.BIN", 1, 0x12);
       EXPECT_EQ(r.cx(), 3);  // replaced
       h.close(r.ax());
       return std::string();
     }},
    {"a write through a drive attached to the file",
     [](DosHarness& h, std::string file) {
       constexpr uint32_t kSector = 512;
       const std::string fresh = Pattern(16 * kSector, 4);
       auto drive = OpenTestDisk(h.host("image.bin").string(), true);
       for (const uint64_t at : {kNear, kFar - kFar % kSector}) {
         EXPECT_TRUE(drive->write(at / kSector, 16, reinterpret_cast<const uint8_t*>(fresh.data())).ok());
         file.replace(at, fresh.size(), fresh);
       }
       return file;
     }},
    {"a child program that writes the file",
     [](DosHarness& h, std::string file) {
       const std::string at = std::to_string(kNear);
       RunHostCommand(h, "printf ABCDEFGH | dd of=image.bin bs=1 seek=" + at + " conv=notrunc status=none");
       return file.replace(kNear, 8, "ABCDEFGH");
     }},
};

TEST(DosReadAheadTest, AChangeDuringALongReadIsSeenByTheReader) {
  const auto rootAsD = [](DosConfig& c, const std::filesystem::path&) { c.drives[3] = "/"; };
  for (const Change& change : kChanges) {
    SCOPED_TRACE(change.what);
    DosHarness h(rootAsD);
    const std::string file = Pattern(kFileBytes, 3);
    h.writeHost("image.bin", file);
    ASSERT_EQ(link(h.host("image.bin").c_str(), h.host("link.bin").c_str()), 0);
    const uint16_t reader = h.open("C:\\IMAGE.BIN").ax();
    uint64_t at = 0;
    ExpectReadsOn(h, reader, file, at, kPiece, 0, kReaderAt);
    const std::string changed = change.make(h, file);
    ExpectReadsOn(h, reader, changed, at, kPiece);
    EXPECT_EQ(at, std::max<uint64_t>(changed.size(), kReaderAt));
    h.close(reader);
  }
}

// A long run up to the 4 GiB a file pointer spans ends there, in a file
// that goes on past it.
TEST(DosReadAheadTest, ALongRunEndsAtTheFilePointersSpan) {
  DosHarness h;
  std::ofstream(h.host("big.img"), std::ios::binary).close();
  std::filesystem::resize_file(h.host("big.img"), k4GiB + kMiB);
  const uint16_t f = h.open("C:\\BIG.IMG").ax();
  const uint64_t start = k4GiB - 3 * kMiB - 1;
  h.seek(f, 0, uint32_t(start));
  const std::string zeros(3 * kMiB + 1, '\0');
  uint64_t at = 0;
  ExpectReadsOn(h, f, zeros, at, kPiece);
  EXPECT_EQ(at, zeros.size());
  h.close(f);
}

}  // namespace
}  // namespace zova
