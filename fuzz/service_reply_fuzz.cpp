// What the BIOS, DOS and MSCDEX answer when the device layer describes a
// disk or a drive: the int 13h 08h parameters and 41h/48h extensions table,
// the drive parameter blocks of 21h 32h and 7302h, boot sectors read with
// int 25h, and MSCDEX's volume size and descriptors. Every call made on
// those interrupts is answered from the input (carry, registers, and the
// transfer buffers the replies land in), and whatever the answers, the
// descriptions are made without a crash and give no negative size.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "device/conv_buffers.h"
#include "device/descriptor.h"
#include "device/enumerate.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/fuzz_machine.h"

namespace {

using zova::fuzz::Input;

constexpr uint8_t kServed[] = {0x13, 0x21, 0x25, 0x2F};
constexpr uint8_t kGetDpb = 0x32;
constexpr uint32_t kMaxReply = 2048;  // a CD's volume descriptor

struct ReplyMachine : zova::fuzz::DriveMachine {
  ReplyMachine() : DriveMachine("zova-reply-fuzz") { zova::ConvBuffersCreate(); }
  ~ReplyMachine() { zova::ConvBuffersFree(); }
};

void Fill(zova::LowMemory& mem, const zova::ConvBuffer& b, Input& in) {
  std::vector<uint8_t> bytes(std::min(b.size, kMaxReply));
  for (uint8_t& byte : bytes) byte = in.Byte();
  mem.write(b.linear, bytes.data(), uint32_t(bytes.size()));
}

// One answer: the carry, the registers the flags pick, and the buffers.
void Reply(zova::Machine& machine, uint8_t vector, zova::RealModeRegs& r, Input& in) {
  const uint8_t flags = in.Byte();
  const uint8_t function = r.ah();
  r.setCarry(flags & 1);
  if (flags & 2) r.setAx(in.Word());
  if (flags & 4) r.setBx(in.Word());
  if (flags & 8) r.setCx(in.Word());
  if (flags & 16) r.setDx(in.Word());
  const zova::ConventionalBuffers& buffers = zova::ConvBuffers();
  if (flags & 32) Fill(machine.memory(), buffers.primary, in);
  if (flags & 64) Fill(machine.memory(), buffers.secondary, in);
  if (vector == 0x21 && function == kGetDpb) {  // the block is handed back by address
    r.ds = buffers.primary.segment;
    r.setBx(uint16_t(buffers.primary.offset));
  }
}

void Check(zova::DeviceDescriptor& d) {
  if (d.capacity.totalSectors < 0 || d.capacity.sizeBytes < 0 || d.geometry.totalSectors < 0) std::abort();
  zova::DescRefRelease(d);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static ReplyMachine m;
  Input in(data, size);
  zova::Machine& machine = *m.machine;
  for (uint8_t vector : kServed)
    machine.setInterruptService(vector, [&machine, &in, vector](zova::RealModeRegs& r) { Reply(machine, vector, r, in); });
  const struct {
    zova::DevInterface interface;
    int32_t choice, unit;
  } units[] = {{zova::DevInterface::Bios, zova::kAccessChoiceAuto, 0x80},
               {zova::DevInterface::Bios, 0, 0x80},
               {zova::DevInterface::Bios, zova::kAccessChoiceAuto, 0x00},
               {zova::DevInterface::Dos, zova::kAccessChoiceAuto, 3},
               {zova::DevInterface::Dos, 2, 4}};
  for (const auto& u : units) {
    zova::DeviceDescriptor d;
    if (zova::DevDescribeUnit(d, u.interface, u.choice, u.unit, zova::kDevFlagDefaults)) Check(d);
  }
  return 0;
}
