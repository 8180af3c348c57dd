/*
 * Checks the DOS find calls end to end: a harness holds a C: drive backed by a host folder, and
 * its results are read back from emulated memory. One helper fills the folder with awkward names;
 * two others run a whole search, classic through the DTA or long-name through a handle and a
 * record, and return the entries as plain structs. The expected sets and counts depend on the
 * exact names and contents of that folder, so a change there alters most tests.
 */
#include <sys/stat.h>

#include <set>

#include "host/dos_test_harness.h"

namespace zova {
namespace {

using dostest::DosHarness;
using dostest::Error;
using dostest::kPath;
using dostest::kRecord;
using dostest::kSeg;
using dostest::Outcome;

// Offset in kSeg for a second DTA, so that a search can run there while another one's state is
// kept.
constexpr uint16_t kDta2 = 0x0A00;
const std::string kCafe = "caf\xC3\xA9.txt";                // host UTF-8
// Two characters of three bytes each; each turns into one underscore, hence "__.txt" and the alias
// "__~1.TXT" in the tests.
const std::string kNihon = "\xE6\x97\xA5\xE6\x9C\xAC.txt";  // no code-page 437 form

// A folder with long names, a name DOS cannot write, a clash on 8.3, a
// hidden file and a subfolder.
void Populate(DosHarness& h) {
  h.writeHost("README.TXT", "readme");
  h.writeHost("Long File Name.txt", "long");
  // A real host name that equals the first alias of the long name above. It keeps that name
  // although it is written later, so the long file becomes LONGFI~2.TXT.
  h.writeHost("LONGFI~1.TXT", "clash");
  h.writeHost(kCafe, "cafe");
  h.writeHost(kNihon, "nihon");
  h.writeHost(".hidden", "hidden");
  h.writeHost("sub/inner.txt", "inner");
}

struct ClassicEntry {
  std::string name;
  uint8_t attributes;
  uint32_t size;
};

// The DTA has to be set before 4E00h, because both find calls put their results there, and it
// stays set on return. The search must end with error 18, so a mask whose folder is missing (error
// 3) fails the expectation.
std::vector<ClassicEntry> ClassicFind(DosHarness& h, const std::string& mask, uint16_t attributes, uint16_t dta) {
  std::vector<ClassicEntry> found;
  h.call(0x1A00, [&](RealModeRegs& r) { r.setDx(dta); });
  RealModeRegs r = h.pathCall(0x4E00, mask, [&](RealModeRegs& r) { r.setCx(attributes); });
  const uint32_t at = LinearOf(kSeg, dta);
  while (!r.carry()) {
    // DTA layout: attribute byte at 21, 32-bit size at 26, zero-terminated 8.3 name at 30.
    found.push_back({h.string(uint16_t(dta + 30)), h.mem.read8(at + 21), h.mem.read32(at + 26)});
    r = h.call(0x4F00);
  }
  EXPECT_EQ(r.ax(), 18);
  return found;
}

// Repeated names collapse in the set; a test that cares about duplicates must also check the entry
// count.
std::set<std::string> NamesOf(const std::vector<ClassicEntry>& entries) {
  std::set<std::string> names;
  for (const auto& e : entries) names.insert(e.name);
  return names;
}

struct LongEntry {
  std::string longName, shortName;
  uint32_t attributes;
  uint64_t size;
  bool lossy;
};

// Returns an empty list when the first call fails, without checking the error. Otherwise it runs
// to error 18, closes the handle, and expects a further find on it to give error 6.
std::vector<LongEntry> LongFind(DosHarness& h, const std::string& mask, uint8_t allowed, uint8_t required) {
  std::vector<LongEntry> found;
  const uint32_t at = LinearOf(kSeg, kRecord);
  auto take = [&](const RealModeRegs& r) {
    // The record holds the high half of the size at 28 and the low half at 32. Bit 0 of CX tells
    // that the long name lost characters in conversion.
    found.push_back({h.string(kRecord + 44), h.string(kRecord + 304), h.mem.read32(at),
                     (uint64_t(h.mem.read32(at + 28)) << 32) | h.mem.read32(at + 32), (r.cx() & 1) != 0});
  };
  RealModeRegs r = h.pathCall(0x714E, mask, [&](RealModeRegs& r) {
    r.setCl(allowed);
    r.setCh(required);
    r.setSi(1);
    r.setDi(kRecord);
  });
  if (r.carry()) return found;
  // Kept now, since each later call overwrites r and the last one leaves the error code in AX.
  const uint16_t handle = r.ax();
  for (; !r.carry(); r = h.call(0x714F, [&](RealModeRegs& r) {
         r.setBx(handle);
         r.setSi(1);
         r.setDi(kRecord);
       }))
    take(r);
  EXPECT_EQ(r.ax(), 18);
  EXPECT_EQ(Outcome(h.call(0x71A1, [&](RealModeRegs& r) { r.setBx(handle); })), "ok");
  EXPECT_EQ(Outcome(h.call(0x714F, [&](RealModeRegs& r) { r.setBx(handle); })), Error(6));
  return found;
}

TEST(DosFindTest, ClassicSearchFillsTheDta) {
  DosHarness h;
  Populate(h);
  const std::set<std::string> files = {"CAF\x90.TXT", "LONGFI~1.TXT", "LONGFI~2.TXT", "README.TXT", "__~1.TXT"};
  EXPECT_EQ(NamesOf(ClassicFind(h, "C:\\*.*", 0, kRecord)), files);
  std::set<std::string> all = files;
  all.insert({"SUB", "HIDDEN~1"});
  // 0x16 is hidden (0x02), system (0x04) and directory (0x10); these bits add entries to the
  // normal files rather than filter them.
  EXPECT_EQ(NamesOf(ClassicFind(h, "C:\\*.*", 0x16, kRecord)), all);
  EXPECT_EQ(NamesOf(ClassicFind(h, "C:\\LONG*.TXT", 0, kRecord)),
            (std::set<std::string>{"LONGFI~1.TXT", "LONGFI~2.TXT"}));
  EXPECT_EQ(NamesOf(ClassicFind(h, "C:\\SUB\\*.*", 0x10, kRecord)), (std::set<std::string>{".", "..", "INNER.TXT"}));

  const std::vector<ClassicEntry> readme = ClassicFind(h, "C:\\readme.txt", 0x27, kRecord);
  ASSERT_EQ(readme.size(), 1u);
  EXPECT_EQ(readme[0].attributes, 0x20);
  EXPECT_EQ(readme[0].size, 6u);
  // Date and time as the host's write time in local time.
  h.pathCall(0x4E00, "C:\\README.TXT", [](RealModeRegs& r) { r.setCx(0x27); });
  struct stat st {};
  stat(h.host("README.TXT").c_str(), &st);
  tm local{};
  localtime_r(&st.st_mtime, &local);
  const uint32_t at = LinearOf(kSeg, kRecord);
  // Hours, minutes and two-second units: 13:45:30 gives 26624 + 1440 + 15 = 28079.
  EXPECT_EQ(h.mem.read16(at + 22), (local.tm_hour << 11) | (local.tm_min << 5) | (local.tm_sec / 2));
  // tm_year counts from 1900 and DOS from 1980, and tm_mon starts at 0: 5 March 2024 gives (44 <<
  // 9) + (3 << 5) + 5 = 22629.
  EXPECT_EQ(h.mem.read16(at + 24), ((local.tm_year - 80) << 9) | ((local.tm_mon + 1) << 5) | local.tm_mday);
}

TEST(DosFindTest, ClassicSearchFailures) {
  DosHarness h;
  Populate(h);
  h.call(0x1A00, [](RealModeRegs& r) { r.setDx(kRecord); });
  EXPECT_EQ(Outcome(h.pathCall(0x4E00, "C:\\*.XYZ")), Error(18));
  EXPECT_EQ(Outcome(h.pathCall(0x4E00, "C:\\NOWHERE\\*.*")), Error(3));
  EXPECT_EQ(Outcome(h.pathCall(0x4E00, "C:\\*.*", [](RealModeRegs& r) { r.setCx(0x08); })), Error(18));
  // A DTA that never held a search has nothing to continue.
  h.call(0x1A00, [](RealModeRegs& r) { r.setDx(kDta2); });
  h.putBytes(kDta2, std::string(43, '\xFF'));
  EXPECT_EQ(Outcome(h.call(0x4F00)), Error(18));
}

TEST(DosFindTest, ClassicSearchesLiveInTheirCopiedDtas) {
  DosHarness h;
  Populate(h);
  // Start one search in the root, keep its DTA, run another in SUB, then
  // put the first DTA back: the first search goes on where it stopped.
  h.call(0x1A00, [](RealModeRegs& r) { r.setDx(kRecord); });
  ASSERT_EQ(Outcome(h.pathCall(0x4E00, "C:\\*.TXT")), "ok");
  std::vector<std::string> root = {h.string(kRecord + 30)};
  // 43 bytes is the whole DTA: 30 bytes before the name, then 13 for an 8.3 name with its dot and
  // terminator.
  const std::string kept = h.bytes(kRecord, 43);
  EXPECT_EQ(NamesOf(ClassicFind(h, "C:\\SUB\\*.TXT", 0, kDta2)), (std::set<std::string>{"INNER.TXT"}));
  h.putBytes(kRecord, kept);
  h.call(0x1A00, [](RealModeRegs& r) { r.setDx(kRecord); });
  for (RealModeRegs r = h.call(0x4F00); !r.carry(); r = h.call(0x4F00)) root.push_back(h.string(kRecord + 30));
  EXPECT_EQ(std::set<std::string>(root.begin(), root.end()),
            (std::set<std::string>{"CAF\x90.TXT", "LONGFI~1.TXT", "LONGFI~2.TXT", "README.TXT", "__~1.TXT"}));
  // The set above would hide an entry returned twice after the DTA is restored; the count does
  // not.
  EXPECT_EQ(root.size(), 5u);
}

TEST(DosFindTest, LongSearchGivesLongAndShortNames) {
  DosHarness h;
  Populate(h);
  std::map<std::string, LongEntry> byLong;
  for (const LongEntry& e : LongFind(h, "C:\\*", 0x16, 0)) byLong[e.longName] = e;
  // Six files and one folder; the root lists no "." or "..".
  ASSERT_EQ(byLong.size(), 7u);
  EXPECT_EQ(byLong.at("Long File Name.txt").shortName, "LONGFI~2.TXT");
  EXPECT_EQ(byLong.at("LONGFI~1.TXT").shortName, "LONGFI~1.TXT");
  EXPECT_EQ(byLong.at("caf\x82.txt").shortName, "CAF\x90.TXT");  // code page 437 bytes
  EXPECT_FALSE(byLong.at("caf\x82.txt").lossy);
  EXPECT_EQ(byLong.at("__.txt").shortName, "__~1.TXT");
  EXPECT_TRUE(byLong.at("__.txt").lossy);
  EXPECT_EQ(byLong.at("sub").attributes, 0x10u);
  EXPECT_EQ(byLong.at(".hidden").attributes, 0x22u);
  EXPECT_EQ(byLong.at("README.TXT").size, 6u);

  EXPECT_EQ(LongFind(h, "C:\\*", 0x16, 0x10).size(), 1u);  // folders only
  EXPECT_EQ(LongFind(h, "C:\\*", 0x00, 0).size(), 5u);     // neither hidden nor folders
  // The mask fits only the generated alias, so the search must match short names as well as long
  // ones.
  const std::vector<LongEntry> viaAlias = LongFind(h, "C:\\LONGFI~2.*", 0, 0);
  ASSERT_EQ(viaAlias.size(), 1u);
  EXPECT_EQ(viaAlias[0].longName, "Long File Name.txt");
  EXPECT_EQ(LongFind(h, "C:\\sub\\*", 0x10, 0).size(), 3u);  // with "." and ".."

  // A long search without a match answers 2, where the classic one answers 18.
  EXPECT_EQ(Outcome(h.pathCall(0x714E, "C:\\*.none", [](RealModeRegs& r) { r.setDi(kRecord); })), Error(2));
  EXPECT_EQ(Outcome(h.pathCall(0x714E, "C:\\none\\*", [](RealModeRegs& r) { r.setDi(kRecord); })), Error(3));
}

TEST(DosFindTest, EveryNameFoundOpensTheFileItNames) {
  DosHarness h;
  Populate(h);
  // Long names, aliases (also of the clash and of the name that lost its
  // characters) all lead back to the right file.
  for (const LongEntry& e : LongFind(h, "C:\\*", 0x06, 0)) {
    // The low bits of the mode are 0, read access; action 0x01 opens an existing file and fails on
    // a missing one.
    const RealModeRegs byLong = h.extendedOpen(0x716C, "C:\\" + e.longName, 0x2000, 0x01);
    const RealModeRegs byShort = h.open("C:\\" + e.shortName);
    ASSERT_EQ(Outcome(byLong), "ok") << e.longName;
    ASSERT_EQ(Outcome(byShort), "ok") << e.shortName;
    const std::string content = h.readAll(byLong.ax());
    EXPECT_EQ(h.readAll(byShort.ax()), content) << e.longName;
    h.close(byLong.ax());
    h.close(byShort.ax());
  }
  const RealModeRegs clash = h.open("C:\\LONGFI~1.TXT");
  EXPECT_EQ(h.readAll(clash.ax()), "clash");
}

TEST(DosFindTest, SizesPast4GiB) {
  DosHarness h;
  const int fd = ::open(h.host("huge.img").c_str(), O_CREAT | O_WRONLY, 0644);
  // Extends the file without writing data. The size has a high half of 1 and a low half of 10, so
  // swapping or dropping a half shows up.
  ASSERT_EQ(ftruncate(fd, off_t((1ull << 32) + 10)), 0);
  ::close(fd);
  const std::vector<LongEntry> found = LongFind(h, "C:\\huge.img", 0, 0);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].size, (1ull << 32) + 10);
  // The classic DTA has 32 bits: the size shows as the largest DOS size.
  EXPECT_EQ(ClassicFind(h, "C:\\HUGE.IMG", 0, kRecord).at(0).size, 0xFFFFFFFFu);
}

}  // namespace
}  // namespace zova
