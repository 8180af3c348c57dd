#pragma once
// The machine's first megabyte plus the high memory area, at real linear
// addresses: interrupt vectors at 0, the BIOS data area at 400h, DOS memory
// blocks, the transfer buffer, the VGA text buffer at B8000h. Accesses outside
// it are refused (reads give 0, writes are dropped) rather than trusted.
#include <cstdint>
#include <cstring>

#include "host/page_block.h"

namespace zova {

class LowMemory {
 public:
  static constexpr uint32_t kSize = 0x110000;  // 1 MiB + 64 KiB

  LowMemory() : bytes_(PageBlockAlloc(kSize, true)) {}

  bool contains(uint32_t linear, uint32_t n) const { return linear <= kSize && n <= kSize - linear; }
  uint8_t* at(uint32_t linear, uint32_t n) { return contains(linear, n) ? bytes_.get() + linear : nullptr; }
  const uint8_t* at(uint32_t linear, uint32_t n) const { return contains(linear, n) ? bytes_.get() + linear : nullptr; }

  bool read(uint32_t linear, void* dst, uint32_t n) const {
    const uint8_t* p = at(linear, n);
    if (!p) return false;
    std::memcpy(dst, p, n);
    return true;
  }
  bool write(uint32_t linear, const void* src, uint32_t n) {
    uint8_t* p = at(linear, n);
    if (!p) return false;
    std::memcpy(p, src, n);
    return true;
  }

  // The emulated PC and the host are both little-endian.
  uint8_t read8(uint32_t linear) const { return load<uint8_t>(linear); }
  uint16_t read16(uint32_t linear) const { return load<uint16_t>(linear); }
  uint32_t read32(uint32_t linear) const { return load<uint32_t>(linear); }
  void write8(uint32_t linear, uint8_t v) { write(linear, &v, 1); }
  void write16(uint32_t linear, uint16_t v) { write(linear, &v, 2); }
  void write32(uint32_t linear, uint32_t v) { write(linear, &v, 4); }

 private:
  template <class T>
  T load(uint32_t linear) const {
    T v{};
    read(linear, &v, sizeof v);
    return v;
  }

  // Page-aligned like the real first megabyte: paragraph-aligned buffers
  // then start on cache lines, which block copies into them need for speed.
  PageBlock bytes_;
};

}  // namespace zova
