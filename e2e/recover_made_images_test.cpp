// Recovery of everything, removed items included, through the program's own
// dialogs in a terminal, from images the real tools make in the test run
// (mkfs.fat and mtools, mkntfs and ntfs-3g, mke2fs and debugfs). The Sleuth
// Kit's listing says what must come out: every file and stream it lists is
// written with its md5 and time, and every row of the report names a file
// that is where the row says.
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>

#include "e2e/tmux_session.h"
#include "host/test_temp_folder.h"
#include "host/test_tools.h"

namespace zova::e2e {
namespace {

namespace fs = std::filesystem;

bool HasTool(const std::string& name) {
  return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

#define REQUIRE_TOOLS(...)                                                                           \
  for (const char* tool : {__VA_ARGS__})                                                             \
    if (!HasTool(tool)) GTEST_SKIP() << tool << " is not installed (Debian packages dosfstools, "    \
                                            "mtools, ntfs-3g, e2fsprogs, sleuthkit)";

// A file The Sleuth Kit lists: its path as fls prints it, md5 and time.
struct TskFile {
  std::string path;
  std::string md5;
  int64_t modified = 0;
};

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The files and streams of the image (removed ones included), the file
// system's own metadata files and the volume label left out.
std::vector<TskFile> TskFiles(const fs::path& image) {
  const std::string img = "'" + image.string() + "'";
  std::map<std::string, int64_t> times;  // inode → modification time
  for (const std::string& line : Lines(test::RunTool("fls -r -m / " + img))) {
    std::vector<std::string> f;
    std::istringstream cells(line);
    for (std::string cell; std::getline(cells, cell, '|');) f.push_back(cell);
    if (f.size() < 11 || f[1].find("($FILE_NAME)") != std::string::npos) continue;
    times[f[2]] = std::stoll(f[8]);
  }
  std::vector<TskFile> files;
  for (const std::string& line : Lines(test::RunTool("fls -r -p " + img))) {
    const size_t tab = line.find('\t');
    if (tab == std::string::npos || line.size() < 3 || line[2] != 'r') continue;  // files and streams
    const std::string path = line.substr(tab + 1);
    if (path[0] == '$' || path.find("(Volume Label Entry)") != std::string::npos ||
        path.find("/.:") != std::string::npos)
      continue;
    std::string inode = line.substr(4, tab - 5);
    if (inode.rfind("* ", 0) == 0) inode = inode.substr(2);
    std::string md5 = test::RunTool("icat " + img + " " + inode + " | md5sum");
    md5 = md5.substr(0, md5.find(' '));
    files.push_back({path, md5, times.count(inode) ? times[inode] : 0});
  }
  return files;
}

// A name written under the code page: a character it lacks, a character
// that a name may not hold and the one TSK puts for a lost first letter
// may each stand for any one character.
bool NameMatches(const std::u32string& tsk, const std::u32string& written) {
  if (tsk.size() != written.size()) return false;
  for (size_t i = 0; i < tsk.size(); ++i)
    if (tsk[i] != written[i] && tsk[i] < 0x80 && tsk[i] != U'_' && tsk[i] != U':' && written[i] != U'_') return false;
  return true;
}

// The UTF-16LE report as UTF-8.
std::string ReadUtf16(const fs::path& file) {
  const std::vector<uint8_t> bytes = test::ReadBytes(file);
  std::string out;
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    char32_t c = bytes[i] | char32_t(bytes[i + 1]) << 8;
    if (c >= 0xD800 && c < 0xDC00 && i + 3 < bytes.size()) {
      c = 0x10000 + ((c - 0xD800) << 10) + ((bytes[i + 2] | char32_t(bytes[i + 3]) << 8) - 0xDC00);
      i += 2;
    }
    if (c < 0x80) {
      out += char(c);
    } else if (c < 0x800) {
      out += char(0xC0 | c >> 6);
      out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += char(0xE0 | c >> 12);
      out += char(0x80 | ((c >> 6) & 0x3F));
      out += char(0x80 | (c & 0x3F));
    } else {
      out += char(0xF0 | c >> 18);
      out += char(0x80 | ((c >> 12) & 0x3F));
      out += char(0x80 | ((c >> 6) & 0x3F));
      out += char(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// A row of the CSV report: marker, path, action and status.
struct ReportRow {
  std::string marker, path, action, status;
};

std::vector<ReportRow> ReportRows(const std::string& report) {
  std::vector<ReportRow> rows;
  bool table = false;
  for (std::string line : Lines(report)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.rfind("LOG\t", 0) == 0) {
      table = true;
      continue;
    }
    if (!table) continue;
    std::vector<std::string> f;
    std::istringstream cells(line);
    for (std::string cell; std::getline(cells, cell, '\t');) f.push_back(cell);
    if (f.size() < 8) break;  // the totals follow the table
    f.resize(10);
    rows.push_back({f[0], f[7], f[8], f[9]});
  }
  return rows;
}

// The figure a totals line of the report gives after its label, or -1.
int64_t ReportTotal(const std::string& report, const std::string& label) {
  const size_t at = report.find(label);
  if (at == std::string::npos) return -1;
  size_t i = at + label.size();
  while (i < report.size() && !std::isdigit(uint8_t(report[i]))) ++i;
  int64_t value = 0;
  for (; i < report.size() && (std::isdigit(uint8_t(report[i])) || report[i] == ','); ++i)
    if (report[i] != ',') value = value * 10 + (report[i] - '0');
  return value;
}

std::string Slashed(std::string path) {
  for (char& c : path)
    if (c == '\\') c = '/';
  return path;
}

class MadeImageRecovery : public ::testing::Test {
 protected:
  // Runs the shell command in the image folder; false when it failed.
  bool Make(const std::string& command) {
    return std::system(("cd '" + folder_.path().string() + "' && (" + command + ") >/dev/null 2>&1").c_str()) == 0;
  }

  fs::path Image() const { return folder_.path() / "disk.img"; }

  void Start() {
    std::ofstream(folder_.path() / "zova.ini");
    session_ = std::make_unique<TmuxSession>(
        ZovaCommand(folder_.path().string(),
                    "--disk '" + Image().string() + "' --drive 'D=" + out_.path().string() + "'"),
        80, 25);
  }

  void Click(const char32_t* text) {
    ASSERT_TRUE(ClickOn(*session_, text)) << std::string(text, text + std::char_traits<char32_t>::length(text))
                                          << "\n" << Screen();
    std::this_thread::sleep_for(kPastDoubleClick);
  }

  std::string Screen() const {
    std::string text;
    for (const std::string& row : session_->capture()) text += row + "\n";
    return text;
  }

  // Select Disk, the only drive, then the volume's row until it opens; the
  // focused item of the tree then marked.
  void OpenAndMark(const char32_t* volumeRow) {
    Start();
    ASSERT_TRUE(session_->started());
    ASSERT_TRUE(OpenBiosDisks(*session_));
    session_->sendKeys({"Tab", "Enter"});
    const std::string row(volumeRow, volumeRow + std::char_traits<char32_t>::length(volumeRow));
    ASSERT_TRUE(session_->waitFor(row)) << Screen();
    for (int tries = 0; tries < 5 && !Shows(*session_, "$Root"); ++tries) {
      ASSERT_TRUE(ClickOn(*session_, volumeRow));
      std::this_thread::sleep_for(kPastDoubleClick);
      session_->sendKeys({"Enter"});
      session_->waitFor("$Root", std::chrono::seconds(3));
    }
    ASSERT_TRUE(session_->waitFor("$Root")) << Screen();
    session_->sendKeys({"IC"});
  }

  // Recover, removed files ticked, a CSV report, into the destination.
  void StartRecovery(const std::string& destination) {
    session_->sendKeys({"C-u"});
    ASSERT_TRUE(session_->waitFor("Recover to a directory on another disk:")) << Screen();
    Click(U"[ ] removed");
    ASSERT_TRUE(session_->waitFor("[x] removed")) << Screen();
    // What a removed folder not read yet holds is offered too.
    EXPECT_FALSE(Shows(*session_, "-    -   [x] removed")) << Screen();
    Click(U"Options");
    ASSERT_TRUE(session_->waitFor("Create report"));
    Click(U"[ ] Create report");
    Click(U"Source and Destination");
    ASSERT_TRUE(session_->waitFor("Recover to a directory on another disk:"));
    size_t x = 0, y = 0;
    ASSERT_TRUE(FindCell(*session_, U"Recover to a directory on another disk:", x, y));
    session_->sendKeys({e2e::Click(x + 45, y)}, true);
    session_->sendKeys({destination}, true);
    session_->sendKeys({"Enter"});
    ASSERT_TRUE(session_->waitFor("different disk")) << Screen();
    session_->sendKeys({"y"});
    ASSERT_TRUE(session_->waitFor("Recovery report parameters")) << Screen();
    session_->sendKeys({"Enter"});
  }

  // The summary box once the run ends, read errors answered with the
  // preselected line.
  std::string Summary() {
    for (int i = 0; i < 300 && !Shows(*session_, "Total files recovered:"); ++i) {
      if (Shows(*session_, "Error reading")) session_->sendKeys({"Enter"});
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    const std::string summary = Screen();
    EXPECT_TRUE(Shows(*session_, "Total files recovered:")) << summary;
    session_->sendKeys({"Enter"});
    return summary;
  }

  // Every file TSK lists is written below $Root with its md5 and time.
  void ExpectEveryFileWritten(const std::vector<TskFile>& files, int64_t timeSlack) {
    const fs::path root = out_.path() / "$Root";
    std::vector<fs::path> written;
    for (const auto& e : fs::recursive_directory_iterator(root))
      if (e.is_regular_file()) written.push_back(e.path());
    for (const TskFile& f : files) {
      bool found = false;
      for (const fs::path& file : written) {
        if (!NameMatches(Cells(f.path), Cells(fs::relative(file, root).string()))) continue;
        if (test::ToolDigest("md5sum", file) != Upper(f.md5)) continue;
        found = true;
        struct stat st {};
        ASSERT_EQ(stat(file.c_str(), &st), 0);
        EXPECT_LE(std::llabs(int64_t(st.st_mtime) - f.modified), timeSlack) << f.path;
        break;
      }
      EXPECT_TRUE(found) << f.path << " " << f.md5 << " is not written";
    }
  }

  // Every row that reports a file written names one that is there.
  void ExpectRowsNameWrittenFiles(const std::vector<ReportRow>& rows, size_t expected) {
    size_t ok = 0;
    for (const ReportRow& r : rows) {
      if (r.status.rfind("OK", 0) != 0) continue;
      ++ok;
      std::string path = Slashed(r.path);
      const size_t renamed = r.action.find("Renamed > ");
      if (renamed != std::string::npos) path = path.substr(0, path.rfind('/') + 1) + r.action.substr(renamed + 10);
      EXPECT_TRUE(fs::is_regular_file(out_.path() / path)) << r.path << " " << r.action;
    }
    EXPECT_GE(ok, expected);
  }

  static std::string Upper(std::string s) {
    for (char& c : s) c = char(std::toupper(uint8_t(c)));
    return s;
  }

  test::TempFolder folder_{"zova-e2e-made"};
  test::TempFolder out_{"zova-e2e-made-out"};
  std::unique_ptr<TmuxSession> session_;
};

// A folder tree removed by mdeltree, its folders not read before the run.
constexpr char kFatScript[] =
    "export MTOOLS_SKIP_CHECK=1 TZ=UTC && mkfs.fat -C -F 32 -n FAT32VOL disk.img 40000 && "
    "for i in 1 2 3 4 5; do head -c $((i*3000)) /dev/urandom > f$i.bin; done && echo kept > k.txt && "
    "mmd -i disk.img ::todelete ::todelete/sub1 ::todelete/sub1/sub2 ::keep && "
    "mcopy -i disk.img f1.bin ::todelete/ && mcopy -i disk.img f2.bin f5.bin ::todelete/sub1/ && "
    "mcopy -i disk.img f3.bin f4.bin ::todelete/sub1/sub2/ && mcopy -i disk.img k.txt ::keep/ && "
    "mdeltree -i disk.img ::todelete";

TEST_F(MadeImageRecovery, FatFilesOfARemovedFolderTreeComeOut) {
  REQUIRE_TOOLS("mkfs.fat", "mcopy", "mdeltree", "fls", "icat");
  ASSERT_TRUE(Make(kFatScript));
  const std::vector<TskFile> files = TskFiles(Image());
  ASSERT_EQ(files.size(), 6u);
  OpenAndMark(U"FAT32VOL");
  StartRecovery("D:\\");
  const std::string summary = Summary();
  EXPECT_EQ(summary.find("Excluded"), std::string::npos) << summary;
  EXPECT_NE(summary.find("Total files recovered:  [6 "), std::string::npos) << summary;
  ExpectEveryFileWritten(files, 2);  // FAT keeps even seconds
  const std::vector<ReportRow> rows = ReportRows(ReadUtf16(folder_.path() / "rreport.txt"));
  ExpectRowsNameWrittenFiles(rows, files.size());
  session_->sendKeys({"C-q"});
}

// A destination DOS may not write (C: outside the folder ZOVA runs in),
// its folder skipped: nothing is written, and every folder and file says so.
TEST_F(MadeImageRecovery, FatIntoADestinationThatTakesNothingCountsAllSkipped) {
  REQUIRE_TOOLS("mkfs.fat", "mcopy", "mdeltree", "fls", "icat");
  ASSERT_TRUE(Make(kFatScript));
  const std::vector<TskFile> files = TskFiles(Image());
  OpenAndMark(U"FAT32VOL");
  std::string destination = "C:" + out_.path().string() + "/";
  for (char& c : destination)
    if (c == '/') c = '\\';
  StartRecovery(destination);
  ASSERT_TRUE(session_->waitFor("Could not create directory")) << Screen();
  EXPECT_TRUE(Shows(*session_, "Error 0x0005")) << "access denied\n" << Screen();
  session_->sendKeys({"7"});  // Skip all
  session_->sendKeys({"Enter"});
  const std::string summary = Summary();
  EXPECT_NE(summary.find("Directories skipped:    [5 "), std::string::npos) << summary;
  EXPECT_NE(summary.find("Files skipped:          [6 "), std::string::npos) << summary;
  EXPECT_NE(summary.find("Total files recovered:  [0 "), std::string::npos) << summary;
  EXPECT_FALSE(fs::exists(out_.path() / "$Root"));
  const std::vector<ReportRow> rows = ReportRows(ReadUtf16(folder_.path() / "rreport.txt"));
  size_t skipped = 0;
  for (const ReportRow& r : rows) skipped += r.status == "SKIP";
  EXPECT_EQ(skipped, files.size());
  session_->sendKeys({"C-q"});
}

// Streams of a file and of a folder, names the code page lacks, a removed
// folder: made through ntfs-3g, whose mount needs FUSE.
TEST_F(MadeImageRecovery, NtfsStreamsAndNamesComeOutAsTheReportSays) {
  REQUIRE_TOOLS("mkntfs", "ntfs-3g", "fls", "icat");
  ASSERT_TRUE(Make("truncate -s 8M disk.img && mkntfs -F -f -q -L NTFSVOL disk.img"));
  if (!Make("mkdir m && ntfs-3g -o streams_interface=windows disk.img m"))
    GTEST_SKIP() << "ntfs-3g cannot mount here (FUSE)";
  const bool filled = Make(
      "mkdir -p m/deep/a m/同じ m/Δέλτα m/gone && echo deep > m/deep/a/x.txt && echo dir > 'm/deep:dirstream' && "
      "echo main > m/f.txt && echo side > 'm/f.txt:side' && echo jp > m/同じ/同じ.txt && echo d > m/Δέλτα/d.txt && "
      "echo g1 > m/gone/g1.txt && head -c 5000 /dev/urandom > m/gone/g2.bin && sync && rm -rf m/gone");
  ASSERT_TRUE(Make("fusermount -u m || fusermount3 -u m || umount m"));
  ASSERT_TRUE(filled);
  const std::vector<TskFile> files = TskFiles(Image());
  ASSERT_EQ(files.size(), 8u);
  OpenAndMark(U"NTFSVOL");
  StartRecovery("D:\\");
  const std::string summary = Summary();
  EXPECT_EQ(summary.find("Excluded"), std::string::npos) << summary;
  ExpectEveryFileWritten(files, 1);
  const std::string report = ReadUtf16(folder_.path() / "rreport.txt");
  const std::vector<ReportRow> rows = ReportRows(report);
  ExpectRowsNameWrittenFiles(rows, files.size());
  // $BadClus:$Bad is a hole as big as the volume: it takes no room.
  bool bad = false;
  for (const auto& e : fs::recursive_directory_iterator(out_.path())) {
    if (e.path().filename().string().find("$Bad") == std::string::npos || !e.is_regular_file()) continue;
    struct stat st {};
    ASSERT_EQ(stat(e.path().c_str(), &st), 0);
    if (st.st_size < 4 << 20) continue;
    bad = true;
    EXPECT_LT(int64_t(st.st_blocks) * 512, 64 << 10) << e.path();
  }
  EXPECT_TRUE(bad) << "no $BadClus:$Bad written";
  const int64_t source = ReportTotal(report, "Total source volume:");
  EXPECT_GT(source, 0) << report;
  EXPECT_EQ(ReportTotal(report, "Total volume recovered:"), source) << report;
  session_->sendKeys({"C-q"});
}

// Files removed by debugfs from a tree mke2fs made.
TEST_F(MadeImageRecovery, ExtRemovedFilesComeOut) {
  REQUIRE_TOOLS("mke2fs", "debugfs", "fls", "icat");
  ASSERT_TRUE(Make("mkdir -p src/a/b && echo one > src/one.txt && head -c 7000 /dev/urandom > src/a/two.bin && "
                   "head -c 20000 /dev/urandom > src/a/b/three.bin && echo gone > src/a/gone.txt && "
                   "mke2fs -q -t ext4 -L EXTVOL -d src disk.img 4M && debugfs -w -R 'rm a/gone.txt' disk.img"));
  const std::vector<TskFile> files = TskFiles(Image());
  ASSERT_GE(files.size(), 3u);
  OpenAndMark(U"EXTVOL");
  StartRecovery("D:\\");
  Summary();
  ExpectEveryFileWritten(files, 1);
  const std::vector<ReportRow> rows = ReportRows(ReadUtf16(folder_.path() / "rreport.txt"));
  ExpectRowsNameWrittenFiles(rows, files.size());
  session_->sendKeys({"C-q"});
}

}  // namespace
}  // namespace zova::e2e
