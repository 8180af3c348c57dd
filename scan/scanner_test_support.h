#pragma once
// Test support for the file-system scanners: a volume made by a real tool
// placed at an odd offset of a larger disk image (the space around it
// filled with noise) or copied into a zeroed one, a full scan of the disk
// with one scanner, and a scanner's log section saved and loaded again.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "base/dos_wide.h"
#include "base/text_reader.h"
#include "host/test_tools.h"
#include "scan/scan_disk_test_support.h"
#include "scan/scan_log_test_support.h"

namespace zova::test {

// True when the command ran and ended with 0.
inline bool RunOk(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

inline std::vector<uint8_t> FileBytes(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// A disk of diskBytes of noise with each volume's bytes at its offset.
struct PlacedVolume {
  std::filesystem::path image;
  int64_t offset = 0;
};
inline std::filesystem::path MakeDisk(const TempFolder& folder, const std::string& name, int64_t diskBytes,
                                      const std::vector<PlacedVolume>& volumes) {
  std::vector<uint8_t> disk(static_cast<size_t>(diskBytes));
  std::mt19937 noise(7);
  for (uint8_t& b : disk) b = uint8_t(noise());
  for (const PlacedVolume& v : volumes) {
    const std::vector<uint8_t> bytes = FileBytes(v.image);
    EXPECT_LE(v.offset + int64_t(bytes.size()), diskBytes);
    if (v.offset + int64_t(bytes.size()) > diskBytes) continue;
    std::copy(bytes.begin(), bytes.end(), disk.begin() + v.offset);
  }
  folder.WriteBytes(name, disk);
  return folder / name;
}

// A small tree of folders and files, made once per folder.
inline std::filesystem::path MakeSourceTree(const TempFolder& folder, int files) {
  const std::filesystem::path root = folder / "source";
  std::filesystem::create_directories(root / "docs" / "deep");
  std::mt19937 r(3);
  for (int i = 0; i < files; ++i) {
    const std::filesystem::path dir = i % 3 == 0 ? root : i % 3 == 1 ? root / "docs" : root / "docs" / "deep";
    std::ofstream out(dir / ("file" + std::to_string(i) + ".bin"), std::ios::binary);
    const size_t size = 1000 + size_t(r() % 60000);
    for (size_t k = 0; k < size; ++k) out.put(char(r()));
  }
  return root;
}

// The value after "label:" in a tool's listing (dumpe2fs -h, fsstat), or -1.
inline int64_t ListedValue(const std::string& listing, const std::string& label) {
  const size_t at = listing.find(label);
  if (at == std::string::npos) return -1;
  return std::strtoll(listing.c_str() + at + label.size(), nullptr, 10);
}

// A linear scan of the whole disk with 1 MiB blocks.
constexpr ScanSetup kLinearScan{0, -1, 2048, 0, 8, true};
// The whole disk in 1 MiB blocks with 64 KiB of overlap.
constexpr ScanSetup kOverlappedScan{0, -1, 2048, 0, 128, false};

// Scans with the scanner the maker makes; the module, its results
// calculated.
template <class Module, class Maker>
Module* ScanWith(DeviceObject* device, Maker make, DeviceScanState*& state, const ScanSetup& setup = kLinearScan) {
  state = StartScan(device, setup);
  auto* m = static_cast<Module*>(make(*state));
  EXPECT_NE(m, nullptr);
  if (!m) return nullptr;
  m->active = true;
  state->modules.selectedModules |= 1u << m->kind;
  m->InitResults();
  EXPECT_TRUE(RunToStop(*state));
  m->EnsureCalculated(true, nullptr);
  return m;
}

// The volume copied into a zeroed disk of diskBytes at offset.
inline std::filesystem::path PlaceVolume(const TempFolder& folder, const std::vector<uint8_t>& volume, int64_t offset,
                                         int64_t diskBytes) {
  std::vector<uint8_t> disk(size_t(diskBytes), 0);
  std::memcpy(disk.data() + offset, volume.data(), std::min(volume.size(), disk.size() - size_t(offset)));
  folder.WriteBytes("disk.img", disk);
  return folder / "disk.img";
}

// The module's section written to path and read back into a new module of
// a state without device.
template <class Module>
std::unique_ptr<DeviceScanState> SaveAndLoadSection(Module& m, const char16_t* path,
                                                    ScanModuleBase* (*make)(DeviceScanState&), Module*& loaded) {
  const int h = DosCreateWide(path, 0);
  EXPECT_NE(h, kDosNoHandle);
  EXPECT_TRUE(m.SaveSection(uint16_t(h)));
  DosCloseHandle(uint16_t(h));
  const int r = DosOpenWide(path, 0);
  EXPECT_NE(r, kDosNoHandle);
  std::unique_ptr<DeviceScanState> s(DeviceScanStateCreate(nullptr));
  loaded = static_cast<Module*>(make(*s));
  constexpr uint32_t kLine = 16384;
  TextReader reader{};
  std::vector<char> line(kLine + 1, 0);
  TextReaderOpenBuf(&reader, uint16_t(r), nullptr, 0, '[', kLine);
  s->logReader = &reader;
  EXPECT_TRUE(loaded->LoadSection(line.data(), 0));
  s->logReader = nullptr;
  TextReaderClose(&reader);
  return s;
}

// A section given as text, loaded into a new module.
template <class Module>
struct LoadedSection {
  std::unique_ptr<DeviceScanState> state{DeviceScanStateCreate(nullptr)};
  Module* module = nullptr;
  bool found = false;
  LoadedSection(const std::string& text, ScanModuleBase* (*make)(DeviceScanState&)) {
    module = static_cast<Module*>(make(*state));
    LogLines lines("[devscan]\r\nscan_dev=x\r\n" + text);
    state->logReader = lines.Reader();
    found = module->LoadSection(lines.Line(), 0);
    state->logReader = nullptr;
  }
  ~LoadedSection() { DeviceScanStateFree(*state); }
  LoadedSection(const LoadedSection&) = delete;
  LoadedSection& operator=(const LoadedSection&) = delete;
};

}  // namespace zova::test
