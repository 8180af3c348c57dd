/*
 * Runs the recovery engine from a made-up volume to host folders and compares what arrives there
 * with what the volume held. A test builds the volume, makes a machine from its image with the
 * drives T: and U:, attaches the two, scripts the answers to the questions it expects, sets the
 * destination and then walks. Reports and rename batch files are closed before they are read.
 * Checked are the tree with its contents, the report's text, the questions asked and the run's
 * totals; sector faults and a full disk are injected through the machine.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>

#include <sys/stat.h>

#include "base/dos_file_time.h"
#include "recovery/recovery_front.h"
#include "recovery/recovery_test_support.h"

namespace zova {
namespace {

using test::Bytes;
using test::DirItem;
using test::FileItem;
using test::RecoveryMachine;
using test::ScriptedAsker;
using test::TestRecovery;
using test::TestVolume;
using test::Tree;

std::string Str(const std::vector<uint8_t>& b) { return std::string(b.begin(), b.end()); }

// The lines of the file prompts (Retry, then the seven of the choices).
constexpr int32_t kLineChange = 1, kLineSplit = 2, kLineRename = 4, kLineAutoRenameAll = 5,
                  kLineSkip = 6;
constexpr int32_t kLineMerge = 2;

TEST(RecoveryEngineTest, RecoversATreeWithItsContents) {
  // One size that ends inside a sector (70000 is 136 sectors and 368 bytes), one of exactly a
  // sector, and an empty file, which must still be created.
  const std::vector<uint8_t> a = Bytes(70000, 1), b = Bytes(512, 2), c = Bytes(0);
  TestVolume volume(DirItem(u"", {FileItem(u"a.bin", a), DirItem(u"docs", {FileItem(u"b.txt", b), FileItem(u"empty", c)})}));
  RecoveryMachine machine(volume.Image());
  volume.Attach(machine.device());
  ScriptedAsker asker;
  TestRecovery r(volume, machine.device());
  ASSERT_TRUE(r.SetDestination(u"T:\\out"));
  r.Walk();
  const auto tree = Tree(machine.t() / "out");
  EXPECT_EQ(tree.at("a.bin"), Str(a));
  EXPECT_EQ(tree.at("docs/b.txt"), Str(b));
  EXPECT_EQ(tree.at("docs/empty"), "");
  EXPECT_EQ(r.run.totals.filesProcessed, 3);
  // 70000 + 512 + 0: the empty file counts as processed but adds no bytes.
  EXPECT_EQ(r.run.totals.bytesRecovered, 70512);
  // The file's times as the volume gave them.
  const int handle = DosOpenRead("T:\\out\\docs\\b.txt", kDosModeRead);
  ASSERT_GE(handle, 0);
  uint32_t created = 0, accessed = 0, written = 0;
  DosGetFileTimes(uint16_t(handle), &created, &accessed, &written);
  DosCloseHandle(uint16_t(handle));
  // The expected time goes through the same conversion, because DOS times count seconds in steps
  // of two and need not equal the volume's finer time.
  EXPECT_EQ(written, FileTimeToDosDateTime(uint64_t(test::kTestTime)));
}

TEST(RecoveryEngineTest, AutomaticRenamesStopAtTheLimitAndAskAgain) {
  TestVolume volume(DirItem(u"", {FileItem(u"a.txt", Bytes(7, 1))}));
  RecoveryMachine machine(volume.Image());
  volume.Attach(machine.device());
  // The name itself and the first two numbered ones are taken, so two automatic renames fail and
  // reach the limit of 2 set below. A third, a(3).txt, would find a free name and must not be
  // tried.
  for (const char* taken : {"a.txt", "a(1).txt", "a(2).txt"}) std::ofstream(machine.t() / taken) << "old";
  ScriptedAsker asker;
  asker.Answer(kMsgFileExists, {kLineAutoRenameAll, kLineSkip});
  TestRecovery r(volume, machine.device());
  r.policy[kPolicyFileRenameLimit] = 2;
  ASSERT_TRUE(r.SetDestination(u"T:\\"));
  r.Walk();
  const auto tree = Tree(machine.t());
  EXPECT_EQ(tree.size(), 3u);
  for (const auto& [name, contents] : tree) EXPECT_EQ(contents, "old") << name;
  ASSERT_EQ(asker.seen.size(), 2u);
  // Binary 11110011: bits 2 and 3 are clear, bit 2 being the line of kLineSplit.
  EXPECT_EQ(asker.seen[1].enabled, 0xF3u);  // kind 8: no split, no merge
  EXPECT_EQ(r.run.totals.filesSkipped, 1);
}

}  // namespace
}  // namespace zova

namespace zova {
namespace {


TEST(RecoveryEngineTest, ASecondRunRenamesInsteadOfOverwriting) {
  const std::vector<uint8_t> a = Bytes(3000, 1), b = Bytes(100, 2);
  TestVolume volume(DirItem(u"", {DirItem(u"d", {FileItem(u"a.txt", a), FileItem(u"README", b)})}));
  RecoveryMachine machine(volume.Image());
  volume.Attach(machine.device());
  ScriptedAsker asker;
  {
    // The first run ends with this block, before the second starts on the same folder.
    TestRecovery first(volume, machine.device());
    ASSERT_TRUE(first.SetDestination(u"T:\\"));
    first.Walk();
  }
  std::filesystem::path file = machine.t() / "d" / "a.txt";
  ASSERT_TRUE(std::filesystem::exists(file));
  asker.Answer(kMsgDirectoryExists, {kLineMerge});
  // Two files clash in d: a.txt is answered with the rename dialog, README with the automatic
  // rename.
  asker.Answer(kMsgFileExists, {kLineRename, kLineAutoRenameAll});
  TestRecovery second(volume, machine.device());
  ASSERT_TRUE(second.SetDestination(u"T:\\"));
  second.Walk();
  const auto tree = Tree(machine.t());
  EXPECT_EQ(tree.at("d/a.txt"), Str(a));
  EXPECT_EQ(tree.at("d/a(1).txt"), Str(a));
  EXPECT_EQ(tree.at("d/README"), Str(b));
  // Without an extension the number goes to the end of the name.
  EXPECT_EQ(tree.at("d/README(1)"), Str(b));
  ASSERT_EQ(asker.proposed.size(), 1u);
  EXPECT_EQ(asker.proposed[0], u"a(1).txt");
  EXPECT_EQ(asker.Count(kMsgFileExists), 2);
}

}  // namespace
}  // namespace zova

namespace zova {
namespace {

constexpr int32_t kReadIgnore = 1, kReadMoveAllToBad = 4, kReadRetryLine = 0, kReadSkip = 5;

// One line of the fault list, by sector of the image: Faults(40, 2, "unc") gives "40 2 unc" and a
// line feed, which covers sectors 40 and 41.
std::string Faults(int64_t first, int64_t count, const char* kind) {
  return std::to_string(first) + " " + std::to_string(count) + " " + kind + "\n";
}

TEST(RecoveryEngineTest, IgnoreFillsExactlyTheBadSectors) {
  const std::vector<uint8_t> a = Bytes(8 * 512, 3);
  TestVolume volume(DirItem(u"", {FileItem(u"bad.bin", a)}));
  // The image's sector that holds byte 1024 of the file; the volume decides where the file lies,
  // so the fault is looked up and not given as a fixed number.
  const int64_t first = volume.SectorOf(u"bad.bin", 2 * 512);
  RecoveryMachine machine(volume.Image(), Faults(first, 2, "unc"));
  volume.Attach(machine.device());
  ScriptedAsker asker;
  asker.Answer(kMsgErrorReading, {kReadIgnore});
  TestRecovery r(volume, machine.device());
  ASSERT_TRUE(r.SetDestination(u"U:\\"));
  r.OpenReport("T:\\report.txt", false);
  r.Walk();
  r.CloseReport();
  const std::string got = machine.Read(machine.u() / "bad.bin");
  ASSERT_EQ(got.size(), a.size());
  // Sectors 2 and 3 (bytes 1024 to 2047) must begin with the filler mark; the six others must
  // equal the source, so a fault may not spoil its neighbours.
  for (int s = 0; s < 8; ++s) {
    const std::string sector = got.substr(size_t(s) * 512, 512);
    if (s == 2 || s == 3) {
      EXPECT_EQ(sector.substr(0, 4), "BAD ") << s;
    } else {
      EXPECT_EQ(sector, Str(a).substr(size_t(s) * 512, 512)) << s;
    }
  }
  const std::string report = machine.ReadT("report.txt");
  // The range names the two bad sectors, not the clean ones read before them.
  EXPECT_NE(report.find("\r\n  I/O error @1024, bytes: 1024\r\n  ERR  "), std::string::npos) << report;
}

}  // namespace
}  // namespace zova

namespace zova {
namespace {

// Upper-case hex, two digits a byte, as the report writes digests; the searches for it are case
// sensitive. The buffer holds two digits and the terminating null.
std::string Md5Hex(const std::string& s) {
  uint8_t d[kMd5DigestSize];
  Md5Buffer(s.data(), s.size(), d);
  std::string hex;
  char buf[3];
  for (const uint8_t b : d) {
    std::snprintf(buf, sizeof buf, "%02X", b);
    hex += buf;
  }
  return hex;
}

struct SplitCase {
  int64_t bytes;
  std::vector<int64_t> parts;
};

TEST(RecoveryEngineTest, SplitsAtTheSplitSizeWithTheDigestOfTheWhole) {
  // With the split size of 1000000 set below, a remainder of 500000 makes a short last part, an
  // exact multiple leaves no empty third part, and one byte less than the size stays a single
  // file.
  const SplitCase cases[] = {{2500000, {1000000, 1000000, 500000}}, {2000000, {1000000, 1000000}}, {999999, {999999}}};
  for (const SplitCase& c : cases) {
    const std::vector<uint8_t> data = Bytes(size_t(c.bytes), 7);
    TestVolume volume(DirItem(u"", {FileItem(u"video.mkv", data)}));
    RecoveryMachine machine(volume.Image());
    volume.Attach(machine.device());
    ScriptedAsker asker;
    TestRecovery r(volume, machine.device());
    r.run.splitSize = 1000000;
    ASSERT_TRUE(r.SetDestination(u"U:\\"));
    r.OpenReport("T:\\report.csv", true);
    r.Walk();
    r.CloseReport();
    std::string joined;
    for (size_t k = 0; k < c.parts.size(); ++k) {
      // The first part keeps the file's name; later ones add .001, .002 and so on. The fixed zeros
      // hold for up to nine further parts.
      const std::string name = k == 0 ? "video.mkv" : "video.mkv.00" + std::to_string(k);
      const std::string part = machine.Read(machine.u() / name);
      EXPECT_EQ(int64_t(part.size()), c.parts[k]) << c.bytes << " part " << k;
      joined += part;
    }
    // Relies on the report being on T:, where it does not add to this tree.
    EXPECT_EQ(Tree(machine.u()).size(), c.parts.size()) << c.bytes;
    EXPECT_EQ(joined, Str(data));
    const std::string report = machine.ReadT("report.csv");
    // One digest runs on across the parts: it is that of the joined data, not of a single part.
    EXPECT_NE(report.find(Md5Hex(joined)), std::string::npos) << report;
    EXPECT_EQ(asker.seen.size(), 0u);
  }
}

}  // namespace
}  // namespace zova

namespace zova {
namespace {

// A directory of two files, the first with bad sectors 2-3, and a file
// beside it.
struct FaultRun {
  // The fault covers the third and fourth sectors of bad.bin (bytes 1024 to 2047). Their place is
  // asked of the volume, which therefore has to be built before the machine.
  explicit FaultRun(const char* kind)
      : a(Bytes(8 * 512, 3)),
        b(Bytes(4 * 512, 4)),
        volume(DirItem(u"", {DirItem(u"d", {FileItem(u"bad.bin", a), FileItem(u"good.bin", b)}),
                             FileItem(u"after.bin", b)})),
        machine(volume.Image(), Faults(volume.SectorOf(u"d\\bad.bin", 1024), 2, kind)) {
    volume.Attach(machine.device());
  }
  // Members are initialized in the order declared here: the data first, the volume from it, then
  // the machine from the volume's image and sectors. Another order would read members that are not
  // yet constructed.
  std::vector<uint8_t> a, b;
  TestVolume volume;
  RecoveryMachine machine;
};

TEST(RecoveryEngineTest, ReadErrorChoices) {
  struct Case {
    const char* name;
    const char* kind;
    std::vector<int32_t> answers;
    const char* badAt;  // where bad.bin ends up; null: nowhere
    bool badSectorsFilled;
  };
  // Each row gives the answer and where bad.bin must then be: nowhere, in its place, or under $Bad
  // with its own folder d kept.
  const Case cases[] = {
      {"skip", "unc", {kReadSkip}, nullptr, false},
      {"ignore", "unc", {kReadIgnore}, "d/bad.bin", true},
      {"move all to $Bad", "unc", {kReadMoveAllToBad}, "$Bad/d/bad.bin", true},
  };
  for (const Case& c : cases) {
    FaultRun f(c.kind);
    ScriptedAsker asker;
    asker.Answer(kMsgErrorReading, c.answers);
    TestRecovery r(f.volume, f.machine.device());
    ASSERT_TRUE(r.SetDestination(u"U:\\"));
    r.Walk();
    const auto tree = Tree(f.machine.u());
    // Stays in d even when bad files are moved: the answer concerns only files with errors.
    EXPECT_EQ(tree.at("d/good.bin"), Str(f.b)) << c.name;
    EXPECT_EQ(asker.Count(kMsgErrorReading), 1) << c.name;
    // A skipped file must leave nothing behind, not even the two good sectors before the fault.
    if (!c.badAt) {
      EXPECT_EQ(tree.count("d/bad.bin"), 0u) << c.name;
      EXPECT_EQ(r.run.totals.badStreamsSkipped, 1) << c.name;
      continue;
    }
    const std::string got = tree.at(c.badAt);
    ASSERT_EQ(got.size(), f.a.size()) << c.name;
    const std::string want = Str(f.a);
    EXPECT_EQ(got.substr(0, 1024), want.substr(0, 1024)) << c.name;
    EXPECT_EQ(got.substr(2048), want.substr(2048)) << c.name;
    EXPECT_EQ(got.substr(1024, 4) == "BAD ", c.badSectorsFilled) << c.name;
    if (!c.badSectorsFilled) {
      EXPECT_EQ(got, want) << c.name;
    }
  }
}

TEST(RecoveryEngineTest, FlakySectorsAfterRetryGiveTheCleanDigest) {
  FaultRun f("flaky=2");
  ScriptedAsker asker;
  asker.Answer(kMsgErrorReading, {kReadRetryLine, kReadRetryLine});
  TestRecovery r(f.volume, f.machine.device());
  ASSERT_TRUE(r.SetDestination(u"U:\\"));
  r.OpenReport("T:\\report.csv", true);
  r.Walk();
  r.CloseReport();
  EXPECT_EQ(Tree(f.machine.u()).at("d/bad.bin"), Str(f.a));
  EXPECT_GE(asker.Count(kMsgErrorReading), 1);
  // A failed attempt must not stay in the hash: after the retries the digest is that of the source
  // data, as if no error had come.
  EXPECT_NE(f.machine.ReadT("report.csv").find(Md5Hex(Str(f.a))), std::string::npos);
}

TEST(RecoveryEngineTest, RememberedAnswersAreNotAskedAgain) {
  FaultRun f("unc");
  ScriptedAsker asker;
  asker.Answer(kMsgErrorReading, {2});  // Ignore all errors
  TestRecovery first(f.volume, f.machine.device());
  ASSERT_TRUE(first.SetDestination(u"U:\\"));
  first.Walk();
  RecoveryRun& run = first.run;
  // The chosen line is stored in the run's event policy under the same number, 2.
  EXPECT_EQ((*run.eventPolicy)[kPolicyReadError], 2);
  EXPECT_EQ(run.totals.badFilesRecovered, 1);
  EXPECT_EQ(asker.Count(kMsgErrorReading), 1);
}

// Sizes past the data by more than the volume, as a damaged record gives
// them: asked once; No writes each file as far as its runs reach.
TEST(RecoveryEngineTest, SizesFarPastTheDataAreAskedOnceAndCutToTheData) {
  // Each file claims 1 TiB (2 to the power of 40 bytes) more than its 1000 or 2048 bytes of data.
  test::TestItem a = FileItem(u"a.bin", Bytes(1000, 1)), b = FileItem(u"b.bin", Bytes(2048, 2));
  a.holeBytes = b.holeBytes = int64_t(1) << 40;
  const std::vector<uint8_t> c = Bytes(700, 3);
  TestVolume volume(DirItem(u"", {a, b, FileItem(u"c.bin", c)}));
  RecoveryMachine machine(volume.Image());
  volume.Attach(machine.device());
  ScriptedAsker asker;
  asker.questionAnswer = kRecoveryAnswerNo;
  TestRecovery r(volume, machine.device());
  ASSERT_TRUE(r.SetDestination(u"T:\\out"));
  r.Walk();
  const auto tree = Tree(machine.t() / "out");
  EXPECT_EQ(asker.Count(kMsgSizePastData), 1);
  // The 1000 bytes take two sectors of 512, so the cut lands at 1024; the last 24 bytes are not
  // file data and are left out of the comparison below. The 2048 bytes of b.bin end on a sector
  // and come back exact.
  ASSERT_EQ(tree.at("a.bin").size(), 1024u) << "two sectors of runs";
  EXPECT_EQ(tree.at("a.bin").substr(0, 1000), Str(a.data));
  EXPECT_EQ(tree.at("b.bin"), Str(b.data));
  EXPECT_EQ(tree.at("c.bin"), Str(c));
}

}  // namespace
}  // namespace zova

namespace zova {
namespace {

TEST(RecoveryEngineTest, TheNullDestinationReadsHashesAndLogsOnly) {
  FaultRun f("unc");
  ScriptedAsker asker;
  asker.Answer(kMsgErrorReading, {kReadIgnore});
  TestRecovery r(f.volume, f.machine.device());
  ASSERT_TRUE(r.SetDestination(u"NULL"));
  r.OpenReport("T:\\report.csv", true);
  r.Walk();
  r.CloseReport();
  EXPECT_TRUE(Tree(f.machine.u()).empty());
  EXPECT_EQ(Tree(f.machine.t()).size(), 1u);  // the report
  EXPECT_EQ(r.run.totals.filesProcessed, 3);
  // 4096 + 2 * 2048 = 8192: nothing is written, yet the bytes count as if they were, the ignored
  // bad sectors included.
  EXPECT_EQ(r.run.totals.bytesRecovered, int64_t(f.a.size() + 2 * f.b.size()));
  const std::string report = f.machine.ReadT("report.csv");
  EXPECT_NE(report.find(Md5Hex(Str(f.b))), std::string::npos) << report;
  EXPECT_NE(report.find("I/O error @"), std::string::npos) << report;
}

TEST(RecoveryEngineTest, CraftedNamesStayInTheFolderAndAreLogged) {
  const std::u16string longName(300, u'n');
  std::vector<test::TestItem> files;
  // Names that would climb out of the folder, split into two components, reach a device, or that
  // DOS does not take as they are. The seed is the item's position counted from 1, so the contents
  // tell later which name a file came from.
  for (const std::u16string& name : {std::u16string(u".."), std::u16string(u"a/b"), std::u16string(u"CON.txt"),
                                     std::u16string(u"x:y"), std::u16string(u"\x01"), std::u16string(u"name."),
                                     longName, std::u16string(u"Ünïcödé файл 日本.txt")})
    files.push_back(FileItem(name, Bytes(10, uint32_t(files.size() + 1))));
  files.push_back(DirItem(u"...", {FileItem(u"inner", Bytes(5, 99))}));
  TestVolume volume(DirItem(u"", files));
  RecoveryMachine machine(volume.Image());
  volume.Attach(machine.device());
  ScriptedAsker asker;
  // A name DOS cannot take whole is generated anew.
  asker.Answer(kMsgCouldNotCreateFile, {kLineAutoRenameAll});
  TestRecovery r(volume, machine.device());
  // A subfolder and not the root, so that a name climbing out of it would show up in U:.
  ASSERT_TRUE(r.SetDestination(u"U:\\out"));
  r.OpenReport("T:\\report.txt", false);
  r.Walk();
  r.CloseReport();
  std::set<std::string> names;
  for (const auto& [path, contents] : Tree(machine.u() / "out")) names.insert(path);
  const std::set<std::string> expected = {"__", "a_b", "_CON.txt", "x_y", "_", "name_", "Ünïcödé ____ __.txt",
                                          "___/inner"};
  for (const std::string& e : expected) EXPECT_EQ(names.count(e), 1u) << e;
  const auto generated = std::find_if(names.begin(), names.end(), [](const std::string& n) { return n[0] == '$'; });
  ASSERT_NE(generated, names.end());
  // longName is the seventh item, hence seed 7: the file with the generated name holds its data.
  EXPECT_EQ(Tree(machine.u() / "out").at(*generated), Str(Bytes(10, 7)));
  EXPECT_EQ(names.size(), expected.size() + 2);  // with the generated name and the folder
  // One more for out itself; anything written beside it would raise the count.
  EXPECT_EQ(Tree(machine.u()).size(), names.size() + 1);
  const std::string report = machine.ReadT("report.txt");
  EXPECT_NE(report.find("Renamed > _CON.txt"), std::string::npos) << report;
  EXPECT_NE(report.find("Renamed > x_y"), std::string::npos) << report;
  EXPECT_EQ(asker.Count(kMsgCouldNotCreateFile), 1);
}

}  // namespace
}  // namespace zova

namespace zova {
namespace {

// 0x12 is the DOS directory bit 0x10 with the hidden bit 0x02, which has to show up as an attrib
// +H line in the rename batch file.
test::TestItem HiddenDir(std::vector<test::TestItem> children) {
  test::TestItem d = DirItem(u".hidden.dir", std::move(children));
  d.attributes = 0x12;
  return d;
}

TEST(RecoveryEngineTest, SubstitutedNamesAndTheRenameBatchFile) {
  TestVolume volume(DirItem(u"", {HiddenDir({FileItem(u"Report.final.docx", Bytes(20, 1)),
                                              FileItem(u"100%&\"^\r\nx.txt", Bytes(30, 2))})}));
  RecoveryMachine machine(volume.Image());
  volume.Attach(machine.device());
  ScriptedAsker asker;
  TestRecovery r(volume, machine.device());
  r.run.substituteNames = true;
  r.options.dirsWithoutFiles = 1;  // the directory is made at once, with its attributes
  ASSERT_TRUE(r.SetDestination(u"T:\\"));
  r.Walk();
  LrenameBatClose(r.run);
  const auto tree = Tree(machine.t());
  EXPECT_EQ(tree.at("00000000/00000001.DOC"), Str(Bytes(20, 1)));
  EXPECT_EQ(tree.at("00000000/00000002.TXT"), Str(Bytes(30, 2)));
  // The counter gives 0 to the folder, 1 and 2 to the files, and 3 is noted for the next run.
  // Files are renamed before their folder, since the ren lines reach them through its short name.
  // In the second name the percent sign is doubled, as a batch file needs, and the quote, the
  // carriage return and the line feed become underscores.
  EXPECT_EQ(machine.ReadT("LRENAME.BAT"),
            "rem usecodepage=utf8\r\nchcp 65001\r\n"
            "ren 00000000\\00000001.DOC \"Report.final.docx\"\r\n"
            "ren 00000000\\00000002.TXT \"100%%&_^__x.txt\"\r\n"
            "ren 00000000 \".hidden.dir\"\r\nattrib \".hidden.dir\" +H\r\n"
            "rem namecounter=3\r\n");
}

// Folders whose names the code page lacks are written as underscores and
// clash; the report names the folders as they were made, which exist.
TEST(RecoveryEngineTest, TheReportNamesRenamedFoldersAsTheyWereMade) {
  TestVolume volume(DirItem(u"", {DirItem(u"\u65e5\u672c\u8a9e", {FileItem(u"a.txt", Bytes(5, 1))}),
                                  DirItem(u"\u4e2d\u6587\u5b57", {FileItem(u"b.txt", Bytes(6, 2))})}));
  RecoveryMachine machine(volume.Image());
  volume.Attach(machine.device());
  ScriptedAsker asker;
  asker.Answer(kMsgDirectoryExists, {kLineAutoRenameAll});
  TestRecovery r(volume, machine.device());
  ASSERT_TRUE(r.SetDestination(u"T:\\"));
  r.OpenReport("U:\\report.txt", false);
  r.Walk();
  r.CloseReport();
  const auto tree = Tree(machine.t());
  ASSERT_EQ(tree.count("___/a.txt"), 1u);
  ASSERT_EQ(tree.count("___(1)/b.txt"), 1u);
  const std::string report = machine.Read(machine.u() / "report.txt");
  EXPECT_NE(report.find("  ___(1)\\b.txt\r\n"), std::string::npos) << report;
  EXPECT_EQ(report.find("\xe5\xad\x97(1)"), std::string::npos) << "a folder that was not made\n" << report;
}

// A folder without a name on the disk (as the NTFS root has none) gets one
// made for it; the batch file renames to that, never to "".
TEST(RecoveryEngineTest, TheRenameBatchFileNeverRenamesToAnEmptyName) {
  TestVolume volume(DirItem(u"", {DirItem(u"", {FileItem(u"a.txt", Bytes(5, 1))})}));
  RecoveryMachine machine(volume.Image());
  volume.Attach(machine.device());
  ScriptedAsker asker;
  TestRecovery r(volume, machine.device());
  r.run.substituteNames = true;
  ASSERT_TRUE(r.SetDestination(u"T:\\"));
  r.Walk();
  LrenameBatClose(r.run);
  EXPECT_EQ(Tree(machine.t()).at("00000001/00000002.TXT"), Str(Bytes(5, 1)));
  const std::string bat = machine.ReadT("LRENAME.BAT");
  EXPECT_EQ(bat.find("\"\""), std::string::npos) << bat;
  // The made name's number is the program's running one.
  EXPECT_NE(bat.find("ren 00000001\\00000002.TXT \"a.txt\"\r\nren 00000001 \"$000"), std::string::npos) << bat;
}

TEST(RecoveryEngineTest, TheRenameBatchFileCarriesTheCounterToTheNextRun) {
  TestVolume volume(DirItem(u"", {FileItem(u"a.txt", Bytes(5, 1))}));
  RecoveryMachine machine(volume.Image());
  volume.Attach(machine.device());
  ScriptedAsker asker;
  // Stands for the file of an earlier run: its counter line makes the numbering go on at 500, so
  // that names already given are not used twice.
  std::ofstream(machine.t() / "LRENAME.BAT", std::ios::binary) << "rem usecodepage=850\r\nrem namecounter=500\r\n";
  TestRecovery r(volume, machine.device());
  r.run.substituteNames = true;
  ASSERT_TRUE(r.SetDestination(u"T:\\"));
  r.Walk();
  LrenameBatClose(r.run);
  EXPECT_EQ(Tree(machine.t()).at("00000500.TXT"), Str(Bytes(5, 1)));
  const std::string bat = machine.ReadT("LRENAME.BAT");
  // The old text is 42 bytes, two lines of 19 characters with their line ends, and must stay
  // unchanged in front of what is appended.
  EXPECT_EQ(bat.substr(0, 42), "rem usecodepage=850\r\nrem namecounter=500\r\n");
  EXPECT_NE(bat.find("ren 00000500.TXT \"a.txt\"\r\nrem namecounter=501\r\n"), std::string::npos) << bat;
}

TEST(RecoveryEngineTest, AForeignRenameBatchFileIsNeitherReplacedNorAppendedTo) {
  TestVolume volume(DirItem(u"", {FileItem(u"a.txt", Bytes(5, 1))}));
  RecoveryMachine machine(volume.Image());
  volume.Attach(machine.device());
  ScriptedAsker asker;
  // Has neither the counter line nor the code page line that the recovery writes into its own
  // batch files.
  std::ofstream(machine.t() / "LRENAME.BAT", std::ios::binary) << "@echo off\r\ndel *.*\r\n";
  TestRecovery r(volume, machine.device());
  r.run.substituteNames = true;
  // The batch file is opened while the destination is set, so the refusal comes before a single
  // file is recovered.
  EXPECT_FALSE(r.SetDestination(u"T:\\"));
  EXPECT_EQ(asker.messages.back(), kMsgCouldNotCreate);
  EXPECT_EQ(machine.ReadT("LRENAME.BAT"), "@echo off\r\ndel *.*\r\n");
}

}  // namespace
}  // namespace zova

namespace zova {
namespace {

// Built from the inside out: each turn wraps the chain in one more d with an f.txt beside it, so
// Chain(2) is three nested folders, the innermost with deep.txt.
test::TestItem Chain(int32_t depth) {
  test::TestItem leaf = DirItem(u"d", {FileItem(u"deep.txt", Bytes(3, 5))});
  for (int32_t i = 0; i < depth; ++i) leaf = DirItem(u"d", {leaf, FileItem(u"f.txt", Bytes(2, uint32_t(i)))});
  return leaf;
}

TEST(RecoveryEngineTest, TheWalkStopsAtTheDepthLimitAndGoesOnBesideIt) {
  // Directories at depths 0 to 1030, each with a file beside the next.
  TestVolume volume(DirItem(u"", {Chain(1030)}));
  RecoveryMachine machine(volume.Image());
  volume.Attach(machine.device());
  ScriptedAsker asker;
  TestRecovery r(volume, machine.device());
  // The special destination spares the host a thousand nested folders, which the limit under test
  // does not need.
  ASSERT_TRUE(r.SetDestination(u"NULL"));
  r.Walk();
  // Files at depths 1 to 1024 are recovered; the directory at depth 1024 is
  // not entered.
  EXPECT_EQ(r.run.totals.filesProcessed, 1024);
  EXPECT_EQ(r.run.totals.directoriesSkipped, 1);
  // The walk must take back each level it entered, also when it stops at the limit: depth and
  // relative path end as they began.
  EXPECT_EQ(r.run.depth, 0);
  EXPECT_TRUE(r.run.wide.rel.empty());
  EXPECT_EQ(volume.freed, 1025);
}

TEST(RecoveryEngineTest, AbandoningADirectorySkipsItsRestAndGoesOnWithItsSiblings) {
  FaultRun f("unc");
  ScriptedAsker asker;
  asker.Answer(kMsgErrorReading, {ScriptedAsker::kOtherWay});
  asker.Answer(kMsgChooseAction, {1});  // Abort the directory recovery
  TestRecovery r(f.volume, f.machine.device());
  ASSERT_TRUE(r.SetDestination(u"U:\\"));
  r.Walk();
  const auto tree = Tree(f.machine.u());
  EXPECT_EQ(tree.count("d/bad.bin"), 0u);
  EXPECT_EQ(tree.count("d/good.bin"), 0u);
  // The abandoning ends with d: its sibling comes later in the walk and is still written.
  EXPECT_EQ(tree.at("after.bin"), Str(f.b));
  EXPECT_EQ(r.run.totals.incompleteDirectories, 1);
  // What the abandoned directory held is counted as skipped, the directory too.
  EXPECT_EQ(r.run.totals.filesSkipped + r.run.totals.badFilesSkipped, 2);
  EXPECT_EQ(r.run.totals.directoriesSkipped, 1);
  EXPECT_EQ(r.run.dirAbortLevel, 0);
  EXPECT_FALSE(r.run.aborted);
  const auto menu = std::find_if(asker.seen.begin(), asker.seen.end(),
                                 [](const ScriptedAsker::Seen& s) { return s.message == kMsgChooseAction; });
  ASSERT_NE(menu, asker.seen.end());
  // Only the three lowest lines are pinned; the mask drops whatever else the menu offers.
  EXPECT_EQ(menu->enabled & 0x7, 0x7u);  // abort, abort the directory, skip the file
}

TEST(RecoveryEngineTest, AnOutputNameTakenByAFolderIsAskedAbout) {
  TestVolume volume(DirItem(u"", {FileItem(u"x.txt", Bytes(9, 1))}));
  RecoveryMachine machine(volume.Image());
  volume.Attach(machine.device());
  std::filesystem::create_directory(machine.t() / "x.txt");
  ScriptedAsker asker;
  // Whichever question a folder in the way raises, the answer is the same, and the new name is
  // given twice in case both come.
  asker.Answer(kMsgFileExists, {kLineRename});
  asker.Answer(kMsgCouldNotCreateFile, {kLineRename});
  asker.renameTo = {u"y.txt", u"y.txt"};
  TestRecovery r(volume, machine.device());
  ASSERT_TRUE(r.SetDestination(u"T:\\"));
  r.Walk();
  const auto tree = Tree(machine.t());
  EXPECT_EQ(tree.at("x.txt"), "<dir>");
  EXPECT_EQ(tree.at("y.txt"), Str(Bytes(9, 1)));
}

TEST(RecoveryEngineTest, OpenErrorsAndExcludedItems) {
  test::TestItem broken = FileItem(u"broken", Bytes(5, 1));
  broken.openFails = true;
  test::TestItem excluded = FileItem(u"excluded", Bytes(5, 2));
  excluded.excluded = true;
  TestVolume volume(DirItem(u"", {broken, excluded, FileItem(u"ok", Bytes(5, 3))}));
  RecoveryMachine machine(volume.Image());
  volume.Attach(machine.device());
  ScriptedAsker asker;
  asker.Answer(kMsgErrorOpening, {0, 1});  // Retry, then Skip
  TestRecovery r(volume, machine.device());
  r.options.clearExcludedMarks = 1;
  r.run.markedOnly = true;
  ASSERT_TRUE(r.SetDestination(u"T:\\"));
  r.Walk();
  // The retry leads to a second question, as the open fails each time; the file still counts once
  // as failed.
  EXPECT_EQ(asker.Count(kMsgErrorOpening), 2);
  EXPECT_EQ(r.run.totals.filesFailedOpen, 1);
  const auto tree = Tree(machine.t());
  EXPECT_EQ(tree.size(), 1u);
  EXPECT_EQ(tree.at("ok"), Str(Bytes(5, 3)));
  // The excluded item lost its mark; the recovered one too; the broken one kept it.
  const std::vector<VfsItemId> toggled = volume.toggled;
  // In the order of the walk, so excluded comes before ok; broken is absent, since it was not
  // recovered.
  ASSERT_EQ(toggled.size(), 2u);
  EXPECT_EQ(toggled[0].node, volume.NodeOf(u"excluded"));
  EXPECT_EQ(toggled[1].node, volume.NodeOf(u"ok"));
}

TEST(RecoveryEngineTest, StreamsAreWrittenUnderTheirFilesName) {
  test::TestItem withStream = FileItem(u"a.txt", Bytes(700, 1));
  withStream.streams.push_back(FileItem(u"s", Bytes(50, 2)));
  TestVolume volume(DirItem(u"", {withStream}));
  RecoveryMachine machine(volume.Image());
  volume.Attach(machine.device());
  // Only the main name is taken, so the stream has no clash of its own and must follow the new
  // name: a(1).txt gives a(1).txt_s.
  std::ofstream(machine.t() / "a.txt") << "taken";
  ScriptedAsker asker;
  asker.Answer(kMsgFileExists, {kLineAutoRenameAll});
  TestRecovery r(volume, machine.device());
  ASSERT_TRUE(r.SetDestination(u"T:\\"));
  r.Walk();
  const auto tree = Tree(machine.t());
  EXPECT_EQ(tree.at("a.txt"), "taken");
  EXPECT_EQ(tree.at("a(1).txt"), Str(Bytes(700, 1)));
  EXPECT_EQ(tree.at("a(1).txt_s"), Str(Bytes(50, 2)));
  // The main data counts as a stream too: 1 + 1 for the one file.
  EXPECT_EQ(r.run.totals.streamsProcessed, 2);
  EXPECT_EQ(r.run.totals.filesProcessed, 1);
}

}  // namespace
}  // namespace zova

namespace zova {
namespace {

TEST(RecoveryEngineTest, AFullDiskContinuesAtAnotherDestination) {
  const std::vector<uint8_t> data = Bytes(300000, 8);
  TestVolume volume(DirItem(u"", {DirItem(u"d", {FileItem(u"big.bin", data)})}));
  RecoveryMachine machine(volume.Image());
  volume.Attach(machine.device());
  // Writes fail after 100000 bytes, a third of the file.
  test::DiskFullHook full(machine.machine(), 100000);
  ScriptedAsker asker;
  asker.Answer(kMsgCannotWriteMore, {kLineChange});
  asker.continueTo = {u"U:\\"};
  // Space returns only when the new destination is given, so the shortage cannot end before the
  // question.
  asker.onContinue = [&] { full.Refill(-1); };
  TestRecovery r(volume, machine.device());
  ASSERT_TRUE(r.SetDestination(u"T:\\"));
  r.OpenReport("U:\\report.csv", true);
  r.Walk();
  r.CloseReport();
  // The file must be whole on U:, in its folder d, including the 100000 bytes that had already
  // gone to T:.
  EXPECT_EQ(Tree(machine.u()).at("d/big.bin"), Str(data));
  EXPECT_EQ(Tree(machine.t()).count("d/big.bin"), 0u);  // the part written there is gone
  const std::string report = machine.Read(machine.u() / "report.csv");
  // The digest covers the data once, though its first part was written twice.
  EXPECT_NE(report.find(Md5Hex(Str(data))), std::string::npos) << report;
  EXPECT_NE(report.find("*Destination > U:\\"), std::string::npos) << report;
}

TEST(RecoveryEngineTest, AFullDiskSplitsWhereItStopped) {
  const std::vector<uint8_t> data = Bytes(300000, 9);
  TestVolume volume(DirItem(u"", {FileItem(u"big.bin", data)}));
  RecoveryMachine machine(volume.Image());
  volume.Attach(machine.device());
  test::DiskFullHook full(machine.machine(), 100000);
  ScriptedAsker asker;
  asker.Answer(kMsgCannotWriteMore, {kLineSplit});
  asker.onBox = [&](uint16_t) { full.Refill(-1); };  // space was made meanwhile
  TestRecovery r(volume, machine.device());
  ASSERT_TRUE(r.SetDestination(u"T:\\"));
  r.Walk();
  const auto tree = Tree(machine.t());
  ASSERT_EQ(tree.size(), 2u);
  // The first part keeps just what fitted; the other 200000 bytes go to .001.
  EXPECT_EQ(tree.at("big.bin").size(), 100000u);
  EXPECT_EQ(tree.at("big.bin") + tree.at("big.bin.001"), Str(data));
}

// Split on a full disk, then skipped: the part already finished is removed,
// and the report, which named it, says so.
TEST(RecoveryEngineTest, ASkipAfterASplitRemovesThePartAndSaysSo) {
  const std::vector<uint8_t> data = Bytes(300000, 7);
  TestVolume volume(DirItem(u"", {FileItem(u"big.bin", data)}));
  RecoveryMachine machine(volume.Image());
  volume.Attach(machine.device());
  // Not refilled in this test: after the split the new part has no room at all.
  test::DiskFullHook full(machine.machine(), 100000);
  ScriptedAsker asker;
  asker.Answer(kMsgCannotWriteMore, {kLineSplit});
  asker.Answer(kMsgCouldNotWrite, {kLineSkip});  // the next part takes nothing
  TestRecovery r(volume, machine.device());
  ASSERT_TRUE(r.SetDestination(u"T:\\"));
  r.OpenReport("U:\\report.csv", true);
  // The report would run into the same shortage and lose the rows looked for below. Its handle is
  // known only once it is open, so this follows OpenReport.
  full.Exempt(r.run.log.listFile);
  r.Walk();
  r.CloseReport();
  EXPECT_TRUE(Tree(machine.t()).empty());
  EXPECT_EQ(r.run.totals.filesSkipped, 1);
  const std::string report = machine.Read(machine.u() / "report.csv");
  EXPECT_NE(report.find("\tSPLIT "), std::string::npos) << report;
  const size_t skipped = report.find("\tSkipped big.bin.001\t");
  ASSERT_NE(skipped, std::string::npos) << "the part being written\n" << report;
  // "Skipped big.bin" also begins the row of big.bin.001. Dropping the tab of that row keeps the
  // search from finding it again.
  const std::string rest = report.substr(skipped + 1);
  EXPECT_NE(rest.find("\tSkipped big.bin"), std::string::npos) << "the part removed\n" << report;
}

// A file that could not be written takes its streams with it: each has a
// row and a count.
TEST(RecoveryEngineTest, TheStreamsOfASkippedFileAreNamedAndCounted) {
  test::TestItem withStream = FileItem(u"a.txt", Bytes(5000, 1));
  withStream.streams.push_back(FileItem(u"s", Bytes(50, 2)));
  TestVolume volume(DirItem(u"", {withStream, FileItem(u"b.txt", Bytes(10, 3))}));
  RecoveryMachine machine(volume.Image());
  volume.Attach(machine.device());
  // No room from the start, until the first question refills it; so a.txt fails and b.txt goes
  // through.
  test::DiskFullHook full(machine.machine(), 0);
  ScriptedAsker asker;
  asker.Answer(kMsgCouldNotWrite, {kLineSkip});
  asker.onBox = [&](uint16_t) { full.Refill(-1); };
  TestRecovery r(volume, machine.device());
  ASSERT_TRUE(r.SetDestination(u"T:\\"));
  r.OpenReport("U:\\report.csv", true);
  full.Exempt(r.run.log.listFile);
  r.Walk();
  r.CloseReport();
  const auto tree = Tree(machine.t());
  EXPECT_EQ(tree.count("a.txt") + tree.count("a.txt_s"), 0u);
  EXPECT_EQ(tree.at("b.txt"), Str(Bytes(10, 3)));
  EXPECT_EQ(r.run.totals.filesSkipped, 1);
  EXPECT_EQ(r.run.totals.streamsSkipped, 2);  // the main data and the stream
  EXPECT_EQ(r.run.totals.streamsProcessed, 1);
  const std::string report = machine.Read(machine.u() / "report.csv");
  EXPECT_NE(report.find("a.txt:s\tSkipped\tSKIP"), std::string::npos) << report;
  const RecoverySummary summary = RecoverySummaryOf(r.run, true, 0);
  std::u16string texts;
  for (const auto& row : summary.rows) texts += row.value + u"|";
  // The summary shows one file and one stream beside it, where streamsSkipped says 2 by counting
  // the main data as well.
  EXPECT_NE(texts.find(u"1 + 1|"), std::u16string::npos) << "files skipped, with the stream";
}

TEST(RecoveryEngineTest, AFailedWriteIsNeverLeftHalfWritten) {
  TestVolume volume(DirItem(u"", {FileItem(u"a.bin", Bytes(5000, 1))}));
  RecoveryMachine machine(volume.Image());
  volume.Attach(machine.device());
  test::DiskFullHook full(machine.machine(), 0);
  ScriptedAsker asker;
  asker.Answer(kMsgCouldNotWrite, {kLineSkip});
  TestRecovery r(volume, machine.device());
  ASSERT_TRUE(r.SetDestination(u"T:\\"));
  r.Walk();
  EXPECT_TRUE(Tree(machine.t()).empty());
  EXPECT_EQ(r.run.totals.filesSkipped, 1);
}

TEST(RecoveryEngineTest, ADestinationThatDisappearsIsAskedAbout) {
  TestVolume volume(DirItem(u"", {DirItem(u"a", {FileItem(u"1", Bytes(10, 1))}),
                                  DirItem(u"b", {FileItem(u"2", Bytes(10, 2))})}));
  RecoveryMachine machine(volume.Image());
  volume.Attach(machine.device());
  ScriptedAsker asker;
  asker.Answer(kMsgCouldNotCreateDirectory, {kLineSkip, kLineSkip});
  TestRecovery r(volume, machine.device());
  ASSERT_TRUE(r.SetDestination(u"T:\\out"));
  // Removed after the destination was accepted, so the first folder to be made finds no root.
  std::filesystem::remove_all(machine.t() / "out");
  r.Walk();
  EXPECT_TRUE(Tree(machine.t()).empty());
  // A skip covers one folder: b is tried, and asked about, in its own right.
  EXPECT_EQ(asker.Count(kMsgCouldNotCreateDirectory), 2);
  EXPECT_FALSE(r.run.aborted);
  EXPECT_EQ(r.run.totals.filesProcessed, 2);
}

}  // namespace
}  // namespace zova

namespace zova {
namespace {

TEST(RecoveryEngineTest, TheCountingWalkEstimatesTheSelection) {
  TestVolume volume(DirItem(u"", {DirItem(u"a", {FileItem(u"1", Bytes(10, 1)), DirItem(u"b", {FileItem(u"2", Bytes(20, 2))})}),
                                  FileItem(u"3", Bytes(30, 3))}));
  RecoveryMachine machine(volume.Image());
  volume.Attach(machine.device());
  ScriptedAsker asker;
  TestRecovery r(volume, machine.device());
  // No destination is set: counting writes nothing, as the empty T: below confirms.
  r.run.counting = true;
  EXPECT_EQ(RecoverCountTask(r.run), 1);
  EXPECT_TRUE(r.run.completed);
  EXPECT_EQ(r.run.precount.files, 3);
  EXPECT_EQ(r.run.precount.directories, 2);
  // 10 + 20 + 30: the nested folder b is counted as well.
  EXPECT_EQ(r.run.precount.totalBytes, 60);
  EXPECT_EQ(r.run.count.quick.files, 3);
  EXPECT_EQ(r.run.count.quick.directories, 2);
  EXPECT_EQ(r.run.count.parents, 3);
  EXPECT_TRUE(r.run.wide.rel.empty());
  EXPECT_TRUE(Tree(machine.t()).empty());

  // A limit of one file stops at the first.
  TestRecovery limited(volume, machine.device());
  limited.run.counting = true;
  limited.run.count.countLimit = 1;
  RecoverCountTask(limited.run);
  EXPECT_EQ(limited.run.precount.files, 1);
  EXPECT_TRUE(limited.run.count.limitReached);
}

TEST(RecoveryEngineTest, TheOverallPercentWeighsEveryItem) {
  RecoveryRun run;
  // Without a count there is nothing to divide by, and -1 stands for no percentage.
  EXPECT_EQ(RecoverOverallPercent(run, 0, 0), -1);
  run.precount = RecoveryPrecount{4096, 2, 2, 0, 0, 1};
  run.totals.filesDone = 1;
  run.totals.bytesDone = 1024;
  // 1024 of 4096 bytes is a quarter, and so is one done file among the 2 + 2 counted items, so the
  // result is 25 whatever weight an item has.
  EXPECT_EQ(RecoverOverallPercent(run, 0, 0), 25);
  EXPECT_EQ(RecoverOverallPercent(run, 4096, 1024), 37);
  run.totals.filesDone = 3;
  // Three files done where two were counted: the estimate no longer holds, and no percentage is
  // given.
  EXPECT_EQ(RecoverOverallPercent(run, 0, 0), -1);
  run.precount = RecoveryPrecount{0, 1, 0, 0, 0, 1};
  run.totals = RecoveryRunTotals{};
  EXPECT_EQ(RecoverOverallPercent(run, 100, 0), -1);  // a file that outweighs an empty count
  RecoverItemDone(run);
  EXPECT_EQ(run.shownMark, '%');
  EXPECT_EQ(run.shownNumber, 100);
}

TEST(RecoveryEngineTest, TheFilesOfAPanelAndASingleItem) {
  TestVolume volume(DirItem(u"", {FileItem(u"1", Bytes(10, 1)), DirItem(u"skip", {FileItem(u"x", Bytes(5, 5))}),
                                  FileItem(u"2", Bytes(20, 2))}));
  RecoveryMachine machine(volume.Image());
  volume.Attach(machine.device());
  ScriptedAsker asker;
  TestRecovery panel(volume, machine.device());
  panel.options.scope = kRecoveryScopePanelFiles;
  panel.run.markedOnly = true;
  ASSERT_TRUE(panel.SetDestination(u"T:\\"));
  // Walk is not used here, so the engine is started by hand before the first item is given to it.
  RecoverEngineStart(panel.run, machine.device());
  volume.ForEachPanelItem(panel.options, [&](VfsItemId id) { return RecoverPanelItem(id, panel.run); });
  auto tree = Tree(machine.t());
  // Just the two files of the panel; the folder between them is not entered.
  EXPECT_EQ(tree.size(), 2u);
  EXPECT_EQ(tree.at("2"), Str(Bytes(20, 2)));
  EXPECT_EQ(volume.toggled.size(), 2u);

  TestRecovery single(volume, machine.device());
  // The item, its entry and the scope have to describe the same folder; its own name becomes part
  // of the output path, skip/x.
  single.options.sourceItem = VfsItemId{volume.NodeOf(u"skip"), kVfsNodeItem};
  single.options.sourceEntry = volume.EntryOf(volume.NodeOf(u"skip"));
  single.options.scope = kRecoveryScopeDirectory;
  ASSERT_TRUE(single.SetDestination(u"U:\\"));
  RecoverEngineStart(single.run, machine.device());
  RecoverSingleItem(single.run);
  tree = Tree(machine.u());
  EXPECT_EQ(tree.at("skip/x"), Str(Bytes(5, 5)));
  EXPECT_EQ(single.run.totals.directoriesDone, 1);
}

}  // namespace
}  // namespace zova

namespace zova {
namespace {

std::vector<uint8_t> WithZeros(const std::vector<std::pair<size_t, bool>>& runs) {
  std::vector<uint8_t> out;
  // Moves on with each piece of data only, so that the data pieces differ from one another.
  uint32_t seed = 11;
  for (const auto& [n, zero] : runs) {
    const std::vector<uint8_t> piece = zero ? std::vector<uint8_t>(n, 0) : Bytes(n, seed++);
    out.insert(out.end(), piece.begin(), piece.end());
  }
  return out;
}

// Runs of zeros are holes in the output, which stays byte-exact whole or
// split, with its digest; an all-zero stream takes no room. The volume
// recovered counts the main data, as the count of the source does.
TEST(RecoveryEngineTest, ZerosBecomeHolesAndTheTotalsMatchTheCount) {
  constexpr size_t kMiB = 1 << 20;
  // 3152035 bytes in all. The zero runs begin at uneven offsets (the first at 1000) and the last
  // one ends the file, so a hole at the end must still give the full length.
  const std::vector<uint8_t> mixed =
      WithZeros({{1000, false}, {kMiB, true}, {5000, false}, {kMiB + 300, true}, {7, false}, {kMiB, true}});
  const std::vector<uint8_t> holes(3 * kMiB, 0);
  // Unsplit, then at 700000, which makes 5 parts and cuts inside the zero runs, and at 1 MiB,
  // which makes 4.
  for (const int64_t split : {int64_t(0), int64_t(700000), int64_t(kMiB)}) {
    test::TestItem withStream = FileItem(u"bad", {});
    withStream.streams.push_back(FileItem(u"hole", holes));
    TestVolume volume(DirItem(u"", {FileItem(u"mixed.bin", mixed), withStream}));
    RecoveryMachine machine(volume.Image());
    volume.Attach(machine.device());
    ScriptedAsker asker;
    TestRecovery count(volume, machine.device());
    count.run.counting = true;
    RecoverCountTask(count.run);
    TestRecovery r(volume, machine.device());
    r.run.splitSize = split;
    ASSERT_TRUE(r.SetDestination(u"U:\\"));
    r.OpenReport("T:\\report.csv", true);
    r.Walk();
    r.CloseReport();
    std::string joined;
    // Reads part after part until a name is missing; with at most five parts the fixed zeros in
    // the name are enough.
    for (size_t k = 0;; ++k) {
      const auto path = machine.u() / (k == 0 ? std::string("mixed.bin") : "mixed.bin.00" + std::to_string(k));
      if (!std::filesystem::exists(path)) break;
      joined += machine.Read(path);
    }
    EXPECT_EQ(joined, Str(mixed)) << split;
    EXPECT_NE(machine.ReadT("report.csv").find(Md5Hex(joined)), std::string::npos) << split;
    // The 3 MiB of the hole stream are in neither figure, so both are the size of mixed.bin.
    EXPECT_EQ(r.run.totals.bytesRecovered, count.run.precount.totalBytes) << split;
    EXPECT_EQ(r.run.totals.streamsProcessed, 3) << split;
    // When split, the stream lies in several files, so its room on the disk is checked only for
    // the whole one.
    if (split != 0) continue;
    const auto hole = machine.u() / "bad_hole";
    EXPECT_EQ(machine.Read(hole), Str(holes));
    struct stat st {};
    ASSERT_EQ(stat(hole.c_str(), &st), 0);
    // st_blocks counts units of 512 bytes: the 3 MiB file must occupy less than 256 KiB.
    EXPECT_LT(int64_t(st.st_blocks) * 512, int64_t(kMiB / 4));
  }
}

}  // namespace
}  // namespace zova
