#pragma once
// What a protected-mode program of this machine sees of its platform: the
// DPMI host's int 31h, the CPU's moves through selectors, and the state the
// DOS extender's start-up code leaves behind. Program code reaches the machine
// only through these calls; they act on the current machine (host/machine.h)
// and fail cleanly when there is none.
//
// A selector names either the emulated linear space (the flat selector, DOS
// memory blocks, descriptors from function 0000h) or the program's own memory
// (the data and code selectors). Offsets are pointer-sized: through the data
// selector an offset is a pointer into the program.
#include <cstddef>
#include <cstdint>

#include "host/real_mode_regs.h"

namespace zova {

// The registers of an int 31h call. General registers are pointer-sized.
// A register pair (CX:DX, BX:CX, SI:DI) holds high << 16 | low 16 bits; the
// high register keeps every upper bit, so a pair also carries a pointer-sized
// linear address of program memory.
struct DpmiRegs {
  uintptr_t eax = 0, ebx = 0, ecx = 0, edx = 0, esi = 0, edi = 0;
  uint16_t ds = 0, es = 0;
  // SS:ESP: where the words to copy onto the real-mode stack lie (0300h/0301h).
  uint16_t ss = 0;
  uintptr_t esp = 0;
  bool carry = false;

  uint16_t ax() const { return uint16_t(eax); }
  uint16_t bx() const { return uint16_t(ebx); }
  uint16_t cx() const { return uint16_t(ecx); }
  uint16_t dx() const { return uint16_t(edx); }
  uint8_t bl() const { return uint8_t(ebx); }
  uint8_t bh() const { return uint8_t(ebx >> 8); }
  void setAx(uint16_t v) { eax = (eax & ~uintptr_t(0xFFFF)) | v; }
  void setBx(uint16_t v) { ebx = (ebx & ~uintptr_t(0xFFFF)) | v; }
  void setCx(uint16_t v) { ecx = (ecx & ~uintptr_t(0xFFFF)) | v; }
  void setDx(uint16_t v) { edx = (edx & ~uintptr_t(0xFFFF)) | v; }
  void setBl(uint8_t v) { ebx = (ebx & ~uintptr_t(0xFF)) | v; }

  static uintptr_t Pair(uintptr_t high, uintptr_t low) { return (high << 16) | (low & 0xFFFF); }
  static void SetPair(uintptr_t& high, uintptr_t& low, uintptr_t value) {
    high = value >> 16;
    low = value & 0xFFFF;
  }
};

// DPMI error codes this host returns in AX with the carry set.
constexpr uint16_t kDpmiErrUnsupported = 0x8001;        // function unknown, or real-mode code the machine cannot run
constexpr uint16_t kDpmiErrDescriptorUnavailable = 0x8011;
constexpr uint16_t kDpmiErrCallbackUnavailable = 0x8015;
constexpr uint16_t kDpmiErrInvalidValue = 0x8021;
constexpr uint16_t kDpmiErrInvalidSelector = 0x8022;
constexpr uint16_t kDpmiErrInvalidLinearAddress = 0x8025;
constexpr uint16_t kDosErrInsufficientMemory = 0x0008;  // 0100h: with BX = the largest free block

// A protected-mode procedure for a real-mode callback (0303h). It is entered
// as DPMI enters one: DS:ESI addresses the real-mode stack, ES:EDI the
// callback's register record, which the procedure updates (CS:IP included).
using RealModeCallbackProc = void (*)(DpmiRegs& entry);

// int 31h on the current machine; without one, every function fails with
// kDpmiErrUnsupported.
void DpmiInt31(DpmiRegs& r);

// int 21h issued in protected mode, which the DOS extender passes on to DOS.
// It translates the read (AH = 3Fh, BX handle, ECX a 32-bit count, DS:EDX
// the buffer) so that the data lands straight in the buffer, with no copy
// through its transfer buffer; EAX gets the count read. CF and AX report a
// failure as DOS does (9 for a buffer the selector does not reach); every
// other function fails with 1. Without a machine: kDpmiErrUnsupported.
void DosExtenderInt21(DpmiRegs& r);

// Who reads the destination of a move next. A large move out of the first
// megabyte into a buffer that other processors read (a scan's workers) passes
// the cache, so that they need not take the lines back from this one; a
// buffer this thread reads at once (written out, copied on) keeps them.
enum class MoveReader : uint8_t { kOtherThreads, kThisThread };

// Copies n bytes from one selector:offset address to another, as a move with
// segment overrides would (overlapping ranges allowed). False, copying
// nothing, when a selector is not valid or a range passes its limit or the
// emulated memory; a real CPU would raise a protection fault there.
bool SelectorMove(uint16_t srcSelector, uintptr_t srcOffset, uint16_t dstSelector, uintptr_t dstOffset,
                  size_t n, MoveReader reader = MoveReader::kOtherThreads);

// The state the DOS extender's start-up code hands to the program.
struct StartupInfo {
  uint16_t dataSelector = 0;
  uint16_t codeSelector = 0;
  uint32_t transferBufferLinear = 0;  // the extender's own buffer below 1 MiB
  uint32_t transferBufferSize = 0;
  uint16_t pspSegment = 0;
  int argc = 0;
  const char* const* argv = nullptr;  // argv[0] is the program's DOS path
  const char* const* envp = nullptr;  // "NAME=value" entries of the DOS environment, ending with null
};

// All zero without a current machine.
StartupInfo ProgramStartupInfo();

}  // namespace zova
