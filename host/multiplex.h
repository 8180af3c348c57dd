#pragma once
// The multiplex interrupt (int 2Fh) of the machine: 1600h answers that no
// Windows runs; other functions return unchanged. A handler the program puts
// on the vector is recognised by its code (host/multiplex_stub.h) and served
// at its address, so its chaining to the previous handler works.
#include <cstdint>
#include <functional>
#include <optional>

#include "host/low_memory.h"
#include "host/real_mode_regs.h"

namespace zova {

void MultiplexService(RealModeRegs& r);

// The previous handler's address (segment << 16 | offset) when the code at
// the linear address is the program's multiplex handler.
std::optional<uint32_t> RecogniseMultiplexStub(const LowMemory& mem, uint32_t linear);

// The handler's behaviour for one call; `chain` calls the previous handler
// (a real-mode address) with the record.
void ServeMultiplexStub(RealModeRegs& r, uint32_t previous,
                        const std::function<void(RealModeRegs&, uint32_t)>& chain);

}  // namespace zova
