/*
 * Holds the register record and two helpers that combine a segment and an offset into an address.
 * Getters return a truncated copy of a 32-bit register, setters replace just the named part and
 * keep the other bits, and the assertions pin the layout that callers exchange as raw memory.
 */
#pragma once
// The DPMI real-mode register record: 52 bytes, laid out exactly as DPMI
// functions 0300h-0303h exchange it. Every DOS, BIOS and driver service of the
// machine reads its arguments from, and writes its results to, this record.
#include <cstddef>
#include <cstdint>

namespace zova {

// The members have no initialisers, so a record must be created as RealModeRegs r{} to start with
// zeros.
struct RealModeRegs {
  uint32_t edi;
  uint32_t esi;
  uint32_t ebp;
  uint32_t reserved;
  uint32_t ebx;
  uint32_t edx;
  uint32_t ecx;
  uint32_t eax;
  uint16_t flags;
  uint16_t es;
  uint16_t ds;
  uint16_t fs;
  uint16_t gs;
  uint16_t ip;
  uint16_t cs;
  uint16_t sp;
  uint16_t ss;
  uint16_t spare;

  // Bit masks for flags, at the places the x86 FLAGS register has them: bit 0 and bit 6.
  static constexpr uint16_t kCarry = 0x0001;
  static constexpr uint16_t kZero = 0x0040;

  uint16_t ax() const { return uint16_t(eax); }
  uint16_t bx() const { return uint16_t(ebx); }
  uint16_t cx() const { return uint16_t(ecx); }
  uint16_t dx() const { return uint16_t(edx); }
  uint16_t si() const { return uint16_t(esi); }
  uint16_t di() const { return uint16_t(edi); }
  uint16_t bp() const { return uint16_t(ebp); }
  uint8_t al() const { return uint8_t(eax); }
  uint8_t ah() const { return uint8_t(eax >> 8); }
  uint8_t bl() const { return uint8_t(ebx); }
  uint8_t bh() const { return uint8_t(ebx >> 8); }
  uint8_t cl() const { return uint8_t(ecx); }
  uint8_t ch() const { return uint8_t(ecx >> 8); }
  uint8_t dl() const { return uint8_t(edx); }
  uint8_t dh() const { return uint8_t(edx >> 8); }

  static void SetLow16(uint32_t& r, uint16_t v) { r = (r & 0xFFFF0000u) | v; }
  static void SetLow8(uint32_t& r, uint8_t v) { r = (r & 0xFFFFFF00u) | v; }
  // With EAX 12345678h, setAh(ABh) gives 1234AB78h: AL and the upper half survive.
  static void SetHigh8(uint32_t& r, uint8_t v) { r = (r & 0xFFFF00FFu) | (uint32_t(v) << 8); }
  void setAx(uint16_t v) { SetLow16(eax, v); }
  void setBx(uint16_t v) { SetLow16(ebx, v); }
  void setCx(uint16_t v) { SetLow16(ecx, v); }
  void setDx(uint16_t v) { SetLow16(edx, v); }
  void setSi(uint16_t v) { SetLow16(esi, v); }
  void setDi(uint16_t v) { SetLow16(edi, v); }
  void setAl(uint8_t v) { SetLow8(eax, v); }
  void setAh(uint8_t v) { SetHigh8(eax, v); }
  void setBl(uint8_t v) { SetLow8(ebx, v); }
  void setBh(uint8_t v) { SetHigh8(ebx, v); }
  void setCl(uint8_t v) { SetLow8(ecx, v); }
  void setCh(uint8_t v) { SetHigh8(ecx, v); }
  void setDl(uint8_t v) { SetLow8(edx, v); }
  void setDh(uint8_t v) { SetHigh8(edx, v); }

  bool carry() const { return flags & kCarry; }
  // Changes only this bit, so the other flags a caller passed in stay as they were.
  void setCarry(bool on) { flags = on ? uint16_t(flags | kCarry) : uint16_t(flags & ~kCarry); }
  bool zero() const { return flags & kZero; }
  void setZero(bool on) { flags = on ? uint16_t(flags | kZero) : uint16_t(flags & ~kZero); }
};

// Eight dwords and ten words make 32 + 20 bytes; padding or a new member would break the exchange.
static_assert(sizeof(RealModeRegs) == 52);
static_assert(offsetof(RealModeRegs, ebx) == 16 && offsetof(RealModeRegs, eax) == 28);
static_assert(offsetof(RealModeRegs, flags) == 32 && offsetof(RealModeRegs, ss) == 48);

// A real-mode address as the program passes it: segment << 16 | offset.
constexpr uint32_t RealAddress(uint16_t segment, uint16_t offset) { return (uint32_t(segment) << 16) | offset; }
// The sum is not wrapped at 1 MB: FFFF:0010 gives 100000h, and the highest result is 10FFEFh.
constexpr uint32_t LinearOf(uint16_t segment, uint16_t offset) { return uint32_t(segment) * 16 + offset; }

}  // namespace zova
