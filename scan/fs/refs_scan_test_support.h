#pragma once
// Test support of the ReFS and APFS scanners: a volume image placed at an
// odd position of a zeroed disk, a whole scan of that disk with one
// scanner, and a module's section saved to drive T: and loaded into a new
// state.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/dos_wide.h"
#include "base/text_reader.h"
#include "scan/scan_disk_test_support.h"
#include "scan/scan_log_test_support.h"

namespace zova::test {

// The volume copied into a zeroed disk of diskBytes at offset.
inline std::filesystem::path PlaceVolume(const TempFolder& folder, const std::vector<uint8_t>& volume, int64_t offset,
                                         int64_t diskBytes) {
  std::vector<uint8_t> disk(size_t(diskBytes), 0);
  std::memcpy(disk.data() + offset, volume.data(), std::min(volume.size(), disk.size() - size_t(offset)));
  folder.WriteBytes("disk.img", disk);
  return folder / "disk.img";
}

// Scans the whole disk with the scanner the maker makes (1 MiB blocks, 64 KiB
// of overlap); the module, its results calculated.
template <class Module>
Module* ScanWith(DeviceObject* device, ScanModuleBase* (*make)(DeviceScanState&), DeviceScanState*& state) {
  state = StartScan(device, {0, -1, 2048, 0, 128, false});
  auto* m = static_cast<Module*>(make(*state));
  EXPECT_NE(m, nullptr);
  if (!m) return nullptr;
  m->active = true;
  state->selectedModules |= 1u << m->kind;
  m->InitResults();
  EXPECT_TRUE(RunToStop(*state));
  m->EnsureCalculated(true, nullptr);
  return m;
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
