#pragma once
// The real-mode int 2Fh handler the program installs in a DOS block of its
// own: it answers AX=4A00h with CX=0000h (DOS asking for the floppy swap
// prompt) with CX=FFFFh, and passes every other call to the previous handler,
// whose returned flags it keeps. The machine serves the code by recognising
// these bytes (there is no x86 emulator); the program copies them.
#include <array>
#include <cstdint>

namespace zova {

// Offset of the previous handler's far address (offset word, segment word).
constexpr uint16_t kMultiplexStubOldVector = 0x16;

constexpr std::array<uint8_t, 0x1A> kMultiplexStubCode = {
    0x3D, 0x00, 0x4A,              // 00: cmp ax, 4A00h
    0x75, 0x08,                    // 03: jne chain
    0x85, 0xC9,                    // 05: test cx, cx
    0x75, 0x04,                    // 07: jnz chain
    0xB9, 0xFF, 0xFF,              // 09: mov cx, 0FFFFh
    0xCF,                          // 0C: iret
    0x9C,                          // 0D: chain: pushf
    0x2E, 0xFF, 0x1E, 0x16, 0x00,  // 0E: call far [cs:0016h]
    0xCA, 0x02, 0x00,              // 13: retf 2 (the flags the old handler left)
    0x00, 0x00, 0x00, 0x00,        // 16: the old handler
};

// The answer that tells DOS the prompt is taken care of.
constexpr uint16_t kMultiplexPromptQuery = 0x4A00;
constexpr uint16_t kMultiplexPromptHandled = 0xFFFF;

}  // namespace zova
