#pragma once
// Where the machine puts things in its first megabyte (segments, 16 bytes
// each). 0500h-05FFh stays free for DOS's own data.
#include <cstdint>

namespace zova {

constexpr uint32_t kIvtLinear = 0x0000;
constexpr uint32_t kBdaLinear = 0x0400;
// DOS's own data: the drive parameter block that int 21h 32h points at.
constexpr uint16_t kDosDataSegment = 0x0050;
constexpr uint16_t kDosDpbOffset = 0x0010;

constexpr uint16_t kEnvironmentSegment = 0x0060;
constexpr uint16_t kEnvironmentParagraphs = 0x0100;  // 4 KiB
constexpr uint16_t kPspSegment = kEnvironmentSegment + kEnvironmentParagraphs;
constexpr uint16_t kPspParagraphs = 0x0010;
// The extender's transfer buffer. Its size stays below 64 KiB so that any
// chunk of it fits a 16-bit byte count (CX = 0 would mean "truncate" to DOS
// function 40h); F000h is a whole number of 512-, 2048- and 4096-byte sectors.
constexpr uint16_t kTransferBufferSegment = kPspSegment + kPspParagraphs;
constexpr uint32_t kTransferBufferSize = 0xF000;
// DOS memory for DPMI 0100h: everything up to the video memory at A000h.
constexpr uint16_t kArenaFirstSegment = kTransferBufferSegment + kTransferBufferSize / 16;
constexpr uint16_t kArenaEndSegment = 0xA000;

// The ROM: an IRET that every unused vector points at, and one IRET stub per
// serviced interrupt (kServiceStubOffset + vector), whose address the
// machine serves.
constexpr uint16_t kRomSegment = 0xF000;
constexpr uint16_t kDefaultIretOffset = 0xFF53;
constexpr uint16_t kServiceStubOffset = 0xE000;
// Real-mode callback addresses (0303h), kCallbackStride apart.
constexpr uint16_t kCallbackOffset = 0xE100;
constexpr uint16_t kCallbackStride = 4;
// Drivers' real-mode entries: MSCDEX's int 2Fh handler and the ASPI manager.
constexpr uint16_t kMscdexEntryOffset = 0xE800;
constexpr uint16_t kAspiEntryOffset = 0xE810;
constexpr uint8_t kIretOpcode = 0xCF;

static_assert(kArenaFirstSegment < kArenaEndSegment);
static_assert(uint32_t(kCallbackOffset) >= uint32_t(kServiceStubOffset) + 256);

}  // namespace zova
