// DOS path resolution is outside input: whatever paths the program passes,
// no call may reach a file outside the drive's folder. The drive holds
// symlinks that lead out (relative, absolute, to a file and to a folder);
// random calls that open, read, create, write, delete, rename, mark, make
// and remove folders, change folder, search and name paths run on it, and
// afterwards everything outside the drive must be as it was, and no read
// may have given the bytes of the file outside.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <system_error>

#include "fuzz/fuzz_input.h"
#include "host/dos_services.h"
#include "host/low_memory.h"
#include "host/real_mode_regs.h"

namespace {

namespace fs = std::filesystem;
using zova::fuzz::Input;

constexpr uint16_t kSeg = 0x3000, kPath = 0x0000, kPath2 = 0x0200, kRecord = 0x0400, kBuffer = 0x1000;
constexpr size_t kMaxPath = 120;
constexpr int kMaxCalls = 24;
constexpr uint16_t kReadBytes = 256;
constexpr char kSecret[] = "SECRET-OUTSIDE";

// base/drive is C:; base/outside must never change.
struct Sandbox {
  fs::path base = fs::temp_directory_path() / ("zova-dos-path-fuzz-" + std::to_string(std::random_device{}()));
  fs::path drive = base / "drive";
  fs::path outside = base / "outside";

  Sandbox() {
    fs::create_directories(outside / "dir");
    std::ofstream(outside / "secret.txt", std::ios::binary) << kSecret;
  }
  ~Sandbox() {
    std::error_code ec;
    fs::remove_all(base, ec);
  }
  void Reset() const {
    std::error_code ec;
    fs::remove_all(drive, ec);
    fs::create_directories(drive / "sub");
    std::ofstream(drive / "sub" / "file.txt", std::ios::binary) << "inside";
    fs::create_directory_symlink("../outside", drive / "up");
    fs::create_directory_symlink(outside, drive / "abs");
    fs::create_symlink("../outside/secret.txt", drive / "secret.lnk");
    fs::create_directory_symlink("../../outside/dir", drive / "sub" / "deep");
  }
  // Every entry of base that is not below the drive, with its bytes and mode.
  std::map<std::string, std::string> Outside() const {
    std::map<std::string, std::string> seen;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(base, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
      const fs::path& p = it->path();
      if (p == drive) {
        it.disable_recursion_pending();
        continue;
      }
      std::string value = std::to_string(int(fs::symlink_status(p, ec).permissions()));
      if (it->is_regular_file(ec)) {
        std::ifstream in(p, std::ios::binary);
        value.append(std::istreambuf_iterator<char>(in), {});
      }
      seen[p.string()] = value;
    }
    return seen;
  }
};

class Dos {
 public:
  explicit Dos(const Sandbox& box) {
    zova::DosConfig config;
    config.drives[2] = box.drive.string();
    config.currentDirHost = box.drive.string();
    dos_ = std::make_unique<zova::DosServices>(mem_, config);
  }
  void Put(uint16_t offset, const std::string& s) {
    mem_.write(zova::LinearOf(kSeg, offset), s.data(), uint32_t(s.size()));
    mem_.write8(zova::LinearOf(kSeg, offset) + uint32_t(s.size()), 0);
  }
  std::string Bytes(uint16_t offset, uint32_t n) const {
    std::string s(n, '\0');
    mem_.read(zova::LinearOf(kSeg, offset), s.data(), n);
    return s;
  }
  // AX and the path at DS:DX and DS:SI; ES:DI is the record for answers.
  zova::RealModeRegs Call(uint16_t ax, const std::string& path) {
    Put(kPath, path);
    zova::RealModeRegs r{};
    r.setAx(ax);
    r.ds = r.es = kSeg;
    r.setDx(kPath);
    r.setSi(kPath);
    r.setDi(kRecord);
    if ((ax >> 8) == 0x71) r.setCarry(true);
    return r;
  }
  zova::RealModeRegs Run(zova::RealModeRegs r) {
    dos_->int21(r);
    return r;
  }
  // Reads what the handle gives and writes a few bytes to it.
  void Use(uint16_t handle) {
    zova::RealModeRegs r{};
    r.setAx(0x3F00);
    r.setBx(handle);
    r.setCx(kReadBytes);
    r.ds = kSeg;
    r.setDx(kBuffer);
    r = Run(r);
    if (!r.carry() && Bytes(kBuffer, r.ax()).find(kSecret) != std::string::npos) std::abort();
    r = {};
    r.setAx(0x4000);
    r.setBx(handle);
    r.setCx(4);
    r.ds = kSeg;
    r.setDx(kBuffer);
    Run(r);
  }

 private:
  zova::LowMemory mem_;
  std::unique_ptr<zova::DosServices> dos_;
};

void OneCall(Dos& dos, Input& in) {
  const uint8_t op = in.Byte();
  const bool longName = op & 0x80;
  const std::string path = in.Text(in.Byte() % kMaxPath);
  const uint8_t arg = in.Byte();
  zova::RealModeRegs r;
  switch (op % 11) {
    case 0:  // open or create, then use the handle
    case 1:
      r = dos.Call(longName ? 0x716C : 0x6C00, path);
      r.setBx(uint16_t(0x2000 | (arg & 3)));
      r.setCx(0);
      r.setDx(uint16_t((arg & 0x10) | (arg >> 6 & 3)));
      r = dos.Run(r);
      if (!r.carry()) dos.Use(r.ax());
      return;
    case 2:
      r = dos.Run(dos.Call(uint16_t(0x3D00 | (arg & 3)), path));
      if (!r.carry()) dos.Use(r.ax());
      return;
    case 3:
      dos.Run(dos.Call(longName ? 0x7139 : 0x3900, path));
      return;
    case 4:
      dos.Run(dos.Call(longName ? 0x713A : 0x3A00, path));
      return;
    case 5:
      dos.Run(dos.Call(longName ? 0x7141 : 0x4100, path));
      return;
    case 6:  // rename to a second path at ES:DI
      r = dos.Call(longName ? 0x7156 : 0x5600, path);
      dos.Put(kPath2, in.Text(in.Byte() % kMaxPath));
      r.setDi(kPath2);
      dos.Run(r);
      return;
    case 7:
      dos.Run(dos.Call(longName ? 0x713B : 0x3B00, path));
      return;
    case 8:
      r = dos.Call(longName ? 0x7143 : 0x4301, path);
      r.setBx(1);  // 7143h: set attributes
      r.setCx(arg & 0x27);
      dos.Run(r);
      return;
    case 9:
      r = dos.Call(longName ? 0x714E : 0x4E00, path);
      r.setCx(0x37);
      dos.Run(r);
      return;
    default:
      r = dos.Call(longName ? 0x7160 : 0x6000, path);
      r.setCx(arg % 3);
      r = dos.Run(r);
      if (!r.carry() && dos.Bytes(kRecord, 3) != "C:\\") std::abort();  // a name on the drive only
      return;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const Sandbox box;
  static const std::map<std::string, std::string> before = (box.Reset(), box.Outside());
  box.Reset();
  {
    Dos dos(box);
    Input in(data, size);
    for (int i = 0; i < kMaxCalls && !in.empty(); ++i) OneCall(dos, in);
  }
  if (box.Outside() != before) std::abort();
  return 0;
}
