#pragma once
// Test harness for the int 21h services: a temporary folder is drive C:,
// paths and buffers go into low memory at segment kSeg, and every call is
// made through a register record as the program makes it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "host/dos_services.h"
#include "host/low_memory.h"
#include "host/real_mode_regs.h"
#include "host/test_temp_folder.h"

namespace zova::dostest {

constexpr uint16_t kSeg = 0x3000;
constexpr uint16_t kPath = 0x0000;    // first path
constexpr uint16_t kPath2 = 0x0200;   // second path (rename target)
constexpr uint16_t kRecord = 0x0400;  // DTA, find record, FCB, parameter block
constexpr uint16_t kTail = 0x0800;
constexpr uint16_t kBuffer = 0x1000;
constexpr uint16_t kEnvSeg = 0x4000;

using test::TempFolder;

class DosHarness {
  TempFolder folder_;  // first in, last out: the services hold descriptors into it

 public:
  // C: is a fresh temporary folder and the current directory; `adjust` may
  // change the configuration (given that folder) before the services start.
  explicit DosHarness(std::function<void(DosConfig&, const std::filesystem::path&)> adjust = {}) {
    DosConfig config;
    config.drives[2] = root().string();
    config.currentDirHost = root().string();
    if (adjust) adjust(config, root());
    dos = std::make_unique<DosServices>(mem, config);
  }

  const std::filesystem::path& root() const { return folder_.path(); }
  std::filesystem::path host(const std::string& rel) const { return root() / rel; }

  void writeHost(const std::string& rel, const std::string& bytes) const {
    std::filesystem::create_directories(host(rel).parent_path());
    std::ofstream(host(rel), std::ios::binary) << bytes;
  }
  std::string readHost(const std::string& rel) const {
    std::ifstream in(host(rel), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  void mkdirHost(const std::string& rel) const { std::filesystem::create_directories(host(rel)); }

  void put(uint16_t offset, const std::string& s, uint16_t segment = kSeg) {
    mem.write(LinearOf(segment, offset), s.data(), uint32_t(s.size()));
    mem.write8(LinearOf(segment, offset) + uint32_t(s.size()), 0);
  }
  void putBytes(uint16_t offset, const std::string& s, uint16_t segment = kSeg) {
    mem.write(LinearOf(segment, offset), s.data(), uint32_t(s.size()));
  }
  std::string string(uint16_t offset, uint16_t segment = kSeg) const {
    std::string s;
    for (uint32_t at = LinearOf(segment, offset); mem.read8(at) != 0; ++at) s += char(mem.read8(at));
    return s;
  }
  std::string bytes(uint16_t offset, uint32_t n) const {
    std::string s(n, '\0');
    mem.read(LinearOf(kSeg, offset), s.data(), n);
    return s;
  }

  static RealModeRegs Regs(uint16_t ax) {
    RealModeRegs r{};
    r.setAx(ax);
    r.ds = r.es = kSeg;
    // DosCall presets carry for long-name calls, as older DOS leaves it.
    if ((ax >> 8) == 0x71) r.setCarry(true);
    return r;
  }
  RealModeRegs call(RealModeRegs r) {
    dos->int21(r);
    return r;
  }
  RealModeRegs call(uint16_t ax, const std::function<void(RealModeRegs&)>& setup = {}) {
    RealModeRegs r = Regs(ax);
    if (setup) setup(r);
    return call(r);
  }

  // Calls with a path at DS:DX (or DS:SI for 6Ch and 716Ch).
  RealModeRegs pathCall(uint16_t ax, const std::string& path, const std::function<void(RealModeRegs&)>& setup = {}) {
    put(kPath, path);
    return call(ax, [&](RealModeRegs& r) {
      r.setDx(kPath);
      r.setSi(kPath);
      if (setup) setup(r);
    });
  }
  RealModeRegs open(const std::string& path, uint8_t mode = 0) { return pathCall(0x3D00 | mode, path); }
  RealModeRegs extendedOpen(uint16_t ax, const std::string& path, uint16_t mode, uint16_t action,
                            uint16_t attributes = 0) {
    return pathCall(ax, path, [&](RealModeRegs& r) {
      r.setBx(mode);
      r.setCx(attributes);
      r.setDx(action);
    });
  }
  // Create or truncate with the long-name call, read/write access.
  uint16_t create(const std::string& path) {
    const RealModeRegs r = extendedOpen(0x716C, path, 0x2002, 0x12);
    EXPECT_FALSE(r.carry()) << path << " error " << r.ax();
    return r.ax();
  }
  RealModeRegs write(uint16_t handle, const std::string& data) {
    putBytes(kBuffer, data);
    return call(0x4000, [&](RealModeRegs& r) {
      r.setBx(handle);
      r.setCx(uint16_t(data.size()));
      r.setDx(kBuffer);
    });
  }
  RealModeRegs read(uint16_t handle, uint16_t count) {
    return call(0x3F00, [&](RealModeRegs& r) {
      r.setBx(handle);
      r.setCx(count);
      r.setDx(kBuffer);
    });
  }
  std::string readAll(uint16_t handle) {
    std::string all;
    for (;;) {
      const RealModeRegs r = read(handle, 7);
      EXPECT_FALSE(r.carry());
      if (r.carry() || r.ax() == 0) return all;
      all += bytes(kBuffer, r.ax());
    }
  }
  RealModeRegs seek(uint16_t handle, uint8_t whence, uint32_t offset) {
    return call(uint16_t(0x4200 | whence), [&](RealModeRegs& r) {
      r.setBx(handle);
      r.setCx(uint16_t(offset >> 16));
      r.setDx(uint16_t(offset));
    });
  }
  void close(uint16_t handle) {
    EXPECT_FALSE(call(0x3E00, [&](RealModeRegs& r) { r.setBx(handle); }).carry());
  }

  LowMemory mem;
  std::unique_ptr<DosServices> dos;
};

// "error N" for a failed call, "ok" otherwise: a failing expectation shows
// which error came back.
inline std::string Outcome(const RealModeRegs& r) { return r.carry() ? "error " + std::to_string(r.ax()) : "ok"; }
inline std::string Error(uint16_t n) { return "error " + std::to_string(n); }

}  // namespace zova::dostest
