// Recovery from FAT32, FAT16 and exFAT images with one unreadable sector:
// the images are made once by the real tools (tools/damaged-tree-image.py),
// then a bad sector is put at each sector of a window, one at a time, and
// the root is recovered with removed files and a report. Every file a clean
// run gives back must come back byte-exact unless the bad sector holds its
// data or its entry, and then the report must say so.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/recovery_shell_test_support.h"
#include "base/endian.h"
#include "fs/fat/fat_facts.h"
#include "host/test_temp_folder.h"
#include "recovery/recovery_messages.h"

namespace zova {
namespace {

namespace fs = std::filesystem;
using test::ImagePath;
using test::OutputTree;
using test::RecoveryShellTest;

constexpr int32_t kReadIgnore = 1;  // the read-error box's "Ignore" line
constexpr int kIgnoresPerRun = 400;
constexpr char kRoot[] = "$Root/";
constexpr int kEntriesPerSector = 512 / 32;

// A file the image's maker wrote: its state, digest and the sectors that
// still hold its bytes.
struct MadeFile {
  bool deleted = false;
  std::string md5;
  std::set<int64_t> sectors;
};

struct MadeImage {
  fs::path image;
  std::map<std::string, MadeFile> files;  // by path below the root
  std::map<std::string, std::set<int64_t>> folders;  // their sectors, the root as ""
  bool made = false;
};

std::set<int64_t> SectorRanges(const std::string& text) {
  std::set<int64_t> out;
  if (text == "-") return out;
  std::istringstream in(text);
  for (std::string range; std::getline(in, range, ',');) {
    const size_t dash = range.find('-');
    const int64_t first = std::stoll(range.substr(0, dash)), last = std::stoll(range.substr(dash + 1));
    for (int64_t s = first; s <= last; ++s) out.insert(s);
  }
  return out;
}

MadeImage MakeImage(const fs::path& folder, const std::string& kind) {
  MadeImage m;
  m.image = folder / (kind + ".img");
  const fs::path manifest = folder / (kind + ".txt");
  const std::string command = std::string("python3 ") + ZOVA_SOURCE_DIR + "/tools/damaged-tree-image.py --fs " +
                              kind + " --out '" + m.image.string() + "' --manifest '" + manifest.string() +
                              "' >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0) return m;
  std::ifstream in(manifest);
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::string state, md5, size, sectors, path;
    words >> state >> md5 >> size >> sectors;
    std::getline(words, path);
    path = path.substr(1);
    if (state == "dir") {
      m.folders[path == "." ? "" : path] = SectorRanges(sectors);
      continue;
    }
    MadeFile f;
    f.deleted = state == "deleted";
    f.md5 = md5;
    f.sectors = SectorRanges(sectors);
    m.files[path] = f;
  }
  m.made = !m.files.empty();
  return m;
}

// What one recovery gave: the files written (path below the root → md5)
// and the report.
struct Outcome {
  std::map<std::string, std::string> files;
  std::set<std::string> folders;
  std::string report;
  bool ran = false;
};

struct DamagedRun final : RecoveryShellTest {
  DamagedRun(const fs::path& image, const std::string& faults) : RecoveryShellTest(ImagePath{image}, faults) {}
  void TestBody() override {}

  Outcome Recover(FsTypeCode type) {
    Outcome o;
    FsVolume* volume = Open(type);
    if (!volume) return o;
    asker.Answer(kMsgErrorReading, std::vector<int32_t>(kIgnoresPerRun, kReadIgnore));
    front.reportPaths.push_back(u"D:\\rreport.txt");
    front.errorPositions = true;
    RecoverRoot(*volume, [](RecoveryRun& run) {
      run.options->selection |= kRecoveryBaseCategories;
      run.options->createReport = 1;
    });
    const fs::path report = Output() / "rreport.txt";
    o.report = test::ReadUtf16Ascii(report);
    fs::remove(report);
    for (const auto& [path, md5] : OutputTree(Output()))
      if (path.rfind(kRoot, 0) == 0) o.files[path.substr(sizeof kRoot - 1)] = md5;
    for (const auto& e : fs::recursive_directory_iterator(Output() / kRoot))
      if (e.is_directory()) o.folders.insert(fs::relative(e.path(), Output() / kRoot).string());
    o.ran = true;
    return o;
  }
};

Outcome RecoverWithBadSector(const MadeImage& m, FsTypeCode type, int64_t bad) {
  DamagedRun run(m.image, bad < 0 ? "" : std::to_string(bad) + " 1 unc\n");
  return run.Recover(type);
}

// The folders of a path, nearest first ("a/b/c" → "a/b", "a").
std::vector<std::string> FoldersOf(const std::string& path) {
  std::vector<std::string> out;
  for (size_t cut = path.rfind('/'); cut != std::string::npos && cut > 0; cut = path.rfind('/', cut - 1))
    out.push_back(path.substr(0, cut));
  return out;
}

// The report's rows that name a path (its text uses backslashes).
bool ReportNames(const std::string& report, const std::string& path) {
  std::string dos = path;
  std::replace(dos.begin(), dos.end(), '/', '\\');
  return report.find(dos) != std::string::npos;
}

// The line that ends the run's rows, before the totals.
std::string EndLine(const std::string& report) {
  const size_t at = report.rfind("\nEND\t");
  return at == std::string::npos ? "" : report.substr(at + 1, report.find('\n', at + 1) - at - 1);
}

// One bad sector's verdict: files recovered byte-exact, files that were
// not and that the report names, and files lost without a word.
struct Verdict {
  int recovered = 0;
  int missing = 0;  // not written at all
  int reported = 0;
  std::vector<std::string> silent;     // neither recovered nor named
  std::vector<std::string> collateral;  // lost though neither data nor entry lay in the bad sector
  bool saysIncomplete = true;
};

Verdict Judge(const std::map<std::string, std::string>& clean, const MadeImage& m, const Outcome& o, int64_t bad) {
  Verdict v;
  std::map<std::string, int> ownLost;  // a folder's own files lost with entries in the bad sector
  for (const auto& [path, md5] : clean) {
    const auto got = o.files.find(path);
    if (got != o.files.end() && got->second == md5) {
      ++v.recovered;
      continue;
    }
    if (got == o.files.end()) ++v.missing;
    // Named itself, or below a folder the report names.
    bool named = ReportNames(o.report, kRoot + path) || ReportNames(o.report, "$Root @");
    for (const std::string& folder : FoldersOf(path))
      named = named || ReportNames(o.report, kRoot + folder + "/") || ReportNames(o.report, "/" + folder + " @");
    if (named)
      ++v.reported;
    else
      v.silent.push_back(path);
    const auto made = m.files.find(path);
    if (made != m.files.end() && made->second.sectors.count(bad)) continue;
    // Without its data in the bad sector, a file can be lost only with its
    // entry, or a folder's above it, in that sector: in one of the folders
    // it lies in; of a folder's own files a sector holds a few at most.
    std::vector<std::string> folders = FoldersOf(path);
    folders.push_back("");
    const auto hit = std::find_if(folders.begin(), folders.end(), [&](const std::string& f) {
      const auto sectors = m.folders.find(f);
      return sectors != m.folders.end() && sectors->second.count(bad);
    });
    if (got != o.files.end() || hit == folders.end())
      v.collateral.push_back(path);
    else if (hit == folders.begin() && ++ownLost[*hit] == kEntriesPerSector + 1)
      v.collateral.push_back("more files of " + *hit + " than one sector holds");
  }
  v.saysIncomplete = v.missing == 0 || EndLine(o.report).find("Completed.") == std::string::npos;
  return v;
}

// The first sector after the root directory's first cluster (FAT32,
// exFAT) or after the fixed root (FAT12/16), from the boot sector.
int64_t AfterRoot(const fs::path& image) {
  std::ifstream in(image, std::ios::binary);
  uint8_t b[512] = {};
  in.read(reinterpret_cast<char*>(b), sizeof b);
  if (std::equal(b + 3, b + 11, "EXFAT   ")) {
    const int64_t heap = LoadLe32(b + 88), root = LoadLe32(b + 96), perCluster = int64_t(1) << b[109];
    return heap + (root - 2 + 1) * perCluster;
  }
  const int64_t bps = LoadLe16(b + 11), perCluster = b[13], reserved = LoadLe16(b + 14), fats = b[16];
  const int64_t rootEntries = LoadLe16(b + 17), fatSize = LoadLe16(b + 22) ? LoadLe16(b + 22) : LoadLe32(b + 36);
  const int64_t data = reserved + fats * fatSize + (rootEntries * 32 + bps - 1) / bps;
  return rootEntries ? data : data + (int64_t(LoadLe32(b + 44)) - 2 + 1) * perCluster;
}

// Every third sector of the first FAT among those that map the clusters in
// use (up to the last sector the image's files reach), when a second copy
// stands behind it; none otherwise.
std::vector<int64_t> FirstFatSectors(const fs::path& image, const MadeImage& m) {
  std::ifstream in(image, std::ios::binary);
  uint8_t b[512] = {};
  in.read(reinterpret_cast<char*>(b), sizeof b);
  if (std::equal(b + 3, b + 11, "EXFAT   ") || b[16] < 2) return {};
  const int64_t bps = LoadLe16(b + 11), perCluster = b[13], reserved = LoadLe16(b + 14);
  const bool fat32 = LoadLe16(b + 22) == 0;
  int64_t last = 0;
  for (const auto& [path, f] : m.files)
    if (!f.sectors.empty()) last = std::max(last, *f.sectors.rbegin());
  const int64_t entryBytes = fat32 ? 4 : 2, clusters = last / perCluster + 2;
  std::vector<int64_t> out;
  constexpr int64_t kStep = 3;
  for (int64_t s = reserved; s <= reserved + clusters * entryBytes / bps; s += kStep) out.push_back(s);
  return out;
}

struct SectorVerdict {
  int64_t sector = 0;
  Verdict v;
};

// The verdicts of one bad sector at each of the sectors, the runs shared
// out over a few processes (each run is a machine of its own).
std::vector<SectorVerdict> Sweep(const MadeImage& m, FsTypeCode type, const std::map<std::string, std::string>& clean,
                                 const std::vector<int64_t>& sectors, const fs::path& folder) {
  constexpr int kWorkers = 4;
  std::vector<pid_t> children;
  for (int w = 0; w < kWorkers; ++w) {
    const pid_t pid = fork();
    if (pid != 0) {
      children.push_back(pid);
      continue;
    }
    std::ofstream out(folder / ("verdicts." + std::to_string(w)));
    for (size_t i = size_t(w); i < sectors.size(); i += kWorkers) {
      const Outcome o = RecoverWithBadSector(m, type, sectors[i]);
      const Verdict v = Judge(clean, m, o, sectors[i]);
      out << sectors[i] << ' ' << o.ran << ' ' << v.recovered << ' ' << v.missing << ' ' << v.reported << ' '
          << v.saysIncomplete << ' ' << v.silent.size() << ' ' << v.collateral.size() << '\n';
      for (const std::string& p : v.silent) out << "S " << p << '\n';
      for (const std::string& p : v.collateral) out << "C " << p << '\n';
    }
    out.close();
    _exit(0);
  }
  for (const pid_t pid : children) waitpid(pid, nullptr, 0);
  std::vector<SectorVerdict> verdicts;
  for (int w = 0; w < kWorkers; ++w) {
    std::ifstream in(folder / ("verdicts." + std::to_string(w)));
    for (std::string line; std::getline(in, line);) {
      if (line.rfind("S ", 0) == 0 || line.rfind("C ", 0) == 0) {
        if (verdicts.empty()) continue;
        (line[0] == 'S' ? verdicts.back().v.silent : verdicts.back().v.collateral).push_back(line.substr(2));
        continue;
      }
      std::istringstream words(line);
      SectorVerdict s;
      bool ran = false;
      size_t silent = 0, collateral = 0;
      words >> s.sector >> ran >> s.v.recovered >> s.v.missing >> s.v.reported >> s.v.saysIncomplete >> silent >>
          collateral;
      if (!ran) s.v.silent.push_back("(the volume did not open)");
      verdicts.push_back(s);
    }
  }
  std::sort(verdicts.begin(), verdicts.end(),
            [](const SectorVerdict& a, const SectorVerdict& b) { return a.sector < b.sector; });
  return verdicts;
}

void ExpectEveryLossReported(const char* kind, const std::vector<SectorVerdict>& verdicts, size_t expected) {
  EXPECT_EQ(verdicts.size(), expected) << kind << ": every run gave its verdict";
  std::map<std::string, int> summary;
  for (const SectorVerdict& s : verdicts) {
    const Verdict& v = s.v;
    std::ostringstream row;
    row << v.recovered << " recovered, " << v.missing << " missing, " << v.reported << " reported";
    ++summary[row.str()];
    EXPECT_TRUE(v.silent.empty()) << kind << " LBA " << s.sector << ": " << v.silent.size() << " files lost silently, "
                                  << "the first " << v.silent.front();
    EXPECT_TRUE(v.collateral.empty()) << kind << " LBA " << s.sector << ": " << v.collateral.size()
                                      << " files lost though neither their data nor their entry lay there, the first "
                                      << v.collateral.front();
    EXPECT_TRUE(v.saysIncomplete) << kind << " LBA " << s.sector << ": files are missing, yet the run ends \"Completed.\"";
  }
  for (const auto& [row, count] : summary) std::printf("%s: %d sectors: %s\n", kind, count, row.c_str());
}

class DamagedMediaSweep : public ::testing::TestWithParam<const char*> {};

TEST_P(DamagedMediaSweep, OneBadSectorCostsOnlyWhatItHolds) {
  test::TempFolder folder("zova-damaged");
  const std::string kind = GetParam();
  const MadeImage m = MakeImage(folder.path(), kind);
  if (!m.made) GTEST_SKIP() << "the image could not be made here (dosfstools, mtools, exfatprogs, exfat-fuse)";
  const FsTypeCode type = kind == "exfat" ? kFsExfat : kFsFat;
  const Outcome clean = RecoverWithBadSector(m, type, -1);
  ASSERT_TRUE(clean.ran);
  // The clean run gives back every live file as written.
  for (const auto& [path, made] : m.files) {
    if (made.deleted) continue;
    const auto got = clean.files.find(path);
    const bool ascii = std::all_of(path.begin(), path.end(), [](char c) { return uint8_t(c) < 0x80; });
    if (got == clean.files.end() && !ascii) continue;  // the code page substitutes letters
    ASSERT_NE(got, clean.files.end()) << path;
    EXPECT_EQ(got->second, made.md5) << path;
  }
  // The first sectors after the root, and those around the start of
  // leaf.bin: the deep folders before it, and within a read's reach behind
  // the folders made after it.
  std::vector<int64_t> sectors;
  constexpr int64_t kWindow = 200;
  const int64_t afterRoot = AfterRoot(m.image);
  for (int64_t s = afterRoot; s < afterRoot + kWindow; ++s) sectors.push_back(s);
  const MadeFile& leaf = m.files.at("deep/a/b/c/d/e/f/leaf.bin");
  ASSERT_FALSE(leaf.sectors.empty());
  constexpr int64_t kBefore = 40, kAfter = 90;
  for (int64_t s = *leaf.sectors.begin() - kBefore; s < *leaf.sectors.begin() + kAfter; ++s)
    if (s >= afterRoot + kWindow) sectors.push_back(s);
  // A sector of the first FAT costs nothing while the second holds it.
  for (const int64_t s : FirstFatSectors(m.image, m)) sectors.push_back(s);
  ExpectEveryLossReported(kind.c_str(), Sweep(m, type, clean.files, sectors, folder.path()), sectors.size());
}

INSTANTIATE_TEST_SUITE_P(Images, DamagedMediaSweep, ::testing::Values("fat32", "fat16", "exfat"));

}  // namespace
}  // namespace zova
