// A raw scan stopped inside a file, saved, loaded by the log loader and
// finished finds what an uninterrupted scan finds; the "[rawscan]" section
// of a loaded log is written back byte for byte.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "base/dos_file.h"
#include "base/dos_wide.h"
#include "scan/raw/raw_file_end.h"
#include "scan/raw/raw_scan_log.h"
#include "scan/raw/raw_scan_module.h"
#include "scan/scan_disk_test_support.h"
#include "scan/scan_log_load.h"
#include "scan/scan_module_makers.h"

namespace zova {
namespace {

struct Planted {
  int64_t start = 0;
  int64_t size = 0;
  std::string kind;
};

// The digest and the rest of each line are read only to reach the next line. Reading ends at the
// first line that does not fit, and a manifest that cannot be opened gives an empty list.
std::vector<Planted> ReadManifest(const std::filesystem::path& path) {
  std::vector<Planted> out;
  std::ifstream in(path);
  std::string md5, rest;
  Planted p;
  while (in >> p.start >> p.size >> md5 >> p.kind && std::getline(in, rest)) out.push_back(p);
  return out;
}

using Carved = std::map<int64_t, std::pair<int64_t, int32_t>>;  // start: size, status

// Reduces a scan to what is compared: start, size and status of each listed file, without group,
// special and unnamed types. The map is keyed by start, so where two types list a file at the same
// byte the later type's entry stays.
Carved CarvedFiles(const DeviceScanState& s) {
  Carved out;
  for (int32_t t = kRawFirstFileType; t < s.rawTypes.typeCount; ++t) {
    const RawFileType& ft = s.rawTypes.types[size_t(t)];
    if (ft.name.empty() || ft.isGroup || RawTypeIsSpecial(ft)) continue;
    for (const RawListedFile& f : RawListFiles(s, t)) out[f.start] = {f.end.size, f.end.status};
  }
  return out;
}

// Cuts the raw section out of a log, from its header up to the line break before the next "[" or
// to the log's end. A log without the header gives an empty string, which the test rejects
// separately, since two empty sections would compare equal.
std::string Section(const std::filesystem::path& log) {
  const std::vector<uint8_t> b = test::ReadBytes(log);
  const std::string text(b.begin(), b.end());
  const size_t from = text.find(kRawScanHeader);
  if (from == std::string::npos) return {};
  const size_t to = text.find("\r\n[", from + 1);
  std::string section = text.substr(from, to == std::string::npos ? std::string::npos : to - from);
  // The track line notes that the section was loaded; the rest is the
  // section's own.
  const size_t track = section.find("scan_modltrack=");
  // The + 2 takes the line's own CR LF along: with the track at 40 and its line break at 60, 22
  // characters go and the next line moves up whole.
  if (track != std::string::npos) section.erase(track, section.find("\r\n", track) + 2 - track);
  return section;
}

// In sectors: 16 * 512 = 8192 bytes a block, small enough for a planted file to span several, so
// that a scan can stop between two blocks of one file.
constexpr uint32_t kBlock = 16;

class RawResume : public ::testing::Test {
 protected:
  // The installed makers outlive a test, so the previous set is kept and TearDown puts it back;
  // only the raw slot is replaced.
  void SetUp() override {
    previous_ = ScanModuleMakersInstalled();
    ScanModuleMakers makers = previous_;
    makers[size_t(kScanKindRaw)] = {MakeRawScanModule, IsRawScanSection};
    ScanModuleMakersInstall(makers);
  }
  void TearDown() override { ScanModuleMakersInstall(previous_); }

  static test::ScanSetup Geometry() {
    test::ScanSetup setup;
    setup.linear = true;
    setup.blockSectors = kBlock;
    return setup;
  }
  // Both the uninterrupted and the interrupted scan start here, with the same geometry, so that a
  // difference in their results comes from the stop alone.
  static DeviceScanState* Start(DeviceObject* device) {
    DeviceScanState* s = test::StartScan(device, Geometry());
    RawScanModule* raw = RawScanSetup(*s);
    raw->active = true;
    s->modules.selectedModules |= 1u << kScanKindRaw;
    return s;
  }
  static bool Save(DeviceScanState& s, const char16_t* path) {
    const int h = DosCreateWide(path, 0);
    if (h == kDosNoHandle) return false;
    const bool ok = WriteDevScanSection(s, path, uint16_t(h), false);
    // The close stands first so that the handle is closed even when the write failed.
    return DosCloseHandle(uint16_t(h)) && ok;
  }
  // Reads the log's first line itself and hands it to the loader together with the reader, which
  // then stands behind that line. Null with why untouched means that the log could not be opened.
  static DeviceScanState* Load(DeviceObject* device, const char16_t* path, std::string& why) {
    const int handle = DosOpenWide(path, 0);
    if (handle == kDosNoHandle) return nullptr;
    constexpr uint32_t kLine = 16384;
    TextReader reader{};
    std::vector<char> line(kLine + 1, 0);
    TextReaderOpenBuf(&reader, uint16_t(handle), nullptr, 0, '[', kLine);
    TextReaderReadLineEx(&reader, line.data(), true);
    DeviceScanState* out = nullptr;
    DevScanLoadLog(nullptr, false, device, out, line.data(), &reader, path, nullptr, &why);
    TextReaderClose(&reader);
    return out;
  }

  ScanModuleMakers previous_;
};

TEST_F(RawResume, AStopInsideAFileLosesNothing) {
  test::TempFolder folder;
  const std::string command = std::string("python3 ") + ZOVA_SOURCE_DIR + "/tools/raw-carve-image.py --out '" +
                              (folder / "carve.img").string() + "' --manifest '" + (folder / "carve.txt").string() +
                              "' --size " + std::to_string(24 << 20) +
                              " --count 24 --seed 5 --max-file 700000 >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0) GTEST_SKIP() << "no carving image could be made";
  const std::vector<Planted> planted = ReadManifest(folder / "carve.txt");
  test::ScanDisk disk(folder / "carve.img", folder);
  ASSERT_NE(disk.device(), nullptr);

  DeviceScanState* whole = Start(disk.device());
  ASSERT_TRUE(test::RunToStop(*whole));
  const Carved expected = CarvedFiles(*whole);
  // The scan may also list files that the manifest does not name, so the count is only a lower
  // bound.
  ASSERT_GE(expected.size(), planted.size());

  // Stop inside the first JPEG or PNG longer than three blocks: only its
  // own structure tells where it ends.
  const Planted* inside = nullptr;
  for (const Planted& p : planted)
    if ((p.kind == "jpg" || p.kind == "png") && p.size > 3 * kBlock * 512) {
      inside = &p;
      break;
    }
  ASSERT_NE(inside, nullptr);
  DeviceScanState* part = Start(disk.device());
  // The last step begins less than 16384 bytes past the file's start, so a step of at most one
  // block (8192) ends less than 24576 past it, still inside a file longer than that.
  while (part->run.runState == ScanRunState::kRunning &&
         part->run.scanPosition * 512 < inside->start + 2 * kBlock * 512)
    FullScanStep(*part);
  ASSERT_LT(part->run.scanPosition * 512, inside->start + inside->size);
  ASSERT_TRUE(Save(*part, u"T:\\stop.log"));

  std::string why;
  DeviceScanState* resumed = Load(disk.device(), u"T:\\stop.log", why);
  ASSERT_NE(resumed, nullptr) << why;
  // Saved before any further step, so the second log holds just what the load restored.
  ASSERT_TRUE(Save(*resumed, u"T:\\again.log"));
  const std::string first = Section(folder / "stop.log");
  EXPECT_FALSE(first.empty());
  EXPECT_EQ(Section(folder / "again.log"), first) << "save, load, save: the same section";

  // The loaded state is made ready by hand before it runs on: one-block buffers, reading enabled,
  // the run state set and the raw module active.
  test::GiveBuffers(*resumed, kBlock * 512);
  resumed->run.readEnabled = true;
  resumed->run.runState = ScanRunState::kRunning;
  ScanStateFindModule(resumed, kScanKindRaw)->active = true;
  ASSERT_TRUE(test::RunToStop(*resumed));
  EXPECT_EQ(CarvedFiles(*resumed), expected);
}

}  // namespace
}  // namespace zova
