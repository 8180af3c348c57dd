/*
 * Serves int 31h calls by dispatching on AX to a handler that reads its arguments from the
 * register record and writes its results back there. Handlers return an error code, and the
 * dispatcher alone turns it into carry and AX. Selectors are looked up in one descriptor table,
 * which the DOS memory calls keep in step with the arena. Real-mode calls go out through the
 * dispatcher object, with the program's record copied in and out around them.
 */
#include "host/dpmi_host.h"

#include <algorithm>
#include <cstring>

#include "host/bios_data.h"
#include "host/machine_layout.h"

namespace zova {

namespace {

constexpr uint32_t kMaxByteGranularLimit = 0xFFFFF;  // above it a limit must end on a 4 KiB page
constexpr uint32_t kPageMask = 0xFFF;

bool IsCodeKind(DescriptorKind k) { return k == DescriptorKind::kHostCode || k == DescriptorKind::kProgramCode; }

}  // namespace

// Each vector starts with its own number as the offset, so the default handlers stay
// distinguishable behind one selector.
DpmiHost::DpmiHost(LowMemory& mem, RealModeDispatcher& realMode)
    : mem_(mem), realMode_(realMode), arena_(kArenaFirstSegment, kArenaEndSegment) {
  // The host's own default handlers, which reflect to real mode.
  for (size_t v = 0; v < pmVectors_.size(); ++v) pmVectors_[v] = {descriptors_.hostCodeSelector(), v};
}

void DpmiHost::call(DpmiRegs& r) {
  // Function numbers without a case keep this code.
  uint16_t error = kDpmiErrUnsupported;
  switch (r.ax()) {
    case 0x0000: error = allocDescriptors(r); break;
    case 0x0006: error = getSegmentBase(r); break;
    case 0x0007: error = setSegmentBase(r); break;
    case 0x0008: error = setSegmentLimit(r); break;
    case 0x0100: error = allocDosMemory(r); break;
    case 0x0101: error = freeDosMemory(r); break;
    case 0x0200: error = getRealModeVector(r); break;
    case 0x0204: error = getProtectedModeVector(r); break;
    case 0x0205: error = setProtectedModeVector(r); break;
    case 0x0300: error = simulateRealMode(r, false); break;
    case 0x0301: error = simulateRealMode(r, true); break;
    case 0x0303: error = allocCallback(r); break;
    // Nothing is ever paged out, so locking has nothing to do.
    case 0x0600:
    case 0x0601: error = 0; break;
    case 0x0800: error = mapPhysical(r); break;
    case 0x0801: error = unmapPhysical(r); break;
    default: break;
  }
  r.carry = error != 0;
  // AX is left alone on success, because some handlers have already put a result there.
  if (error) r.setAx(error);
}

// Compares linear addresses, so any segment:offset pair that names the same byte finds the
// callback. An address between two strides, or in a slot not handed out yet, gives null.
const RealModeCallback* DpmiHost::callbackAt(uint16_t segment, uint16_t offset) const {
  const uint32_t linear = LinearOf(segment, offset), first = LinearOf(kRomSegment, kCallbackOffset);
  if (linear < first || (linear - first) % kCallbackStride) return nullptr;
  const size_t i = (linear - first) / kCallbackStride;
  return i < callbacks_.size() && callbacks_[i] ? &*callbacks_[i] : nullptr;
}

uint16_t DpmiHost::allocDescriptors(DpmiRegs& r) {
  if (r.cx() == 0) return kDpmiErrInvalidValue;
  // Base 0 and limit 0 let a new descriptor reach a single byte until the program sets both.
  const std::optional<uint16_t> first = descriptors_.allocate(r.cx(), DescriptorKind::kLinear, 0, 0);
  if (!first) return kDpmiErrDescriptorUnavailable;
  r.setAx(*first);
  return 0;
}

uint16_t DpmiHost::getSegmentBase(DpmiRegs& r) {
  const Descriptor* d = descriptors_.find(r.bx());
  if (!d) return kDpmiErrInvalidSelector;
  DpmiRegs::SetPair(r.ecx, r.edx, d->base);
  return 0;
}

// Only descriptors the program allocated itself may be changed: its own code
// and data selectors and the selectors of DOS blocks stay as the host made them.
Descriptor* DpmiHost::changeableDescriptor(uint16_t selector) {
  Descriptor* d = descriptors_.find(selector);
  return d && d->kind == DescriptorKind::kLinear ? d : nullptr;
}

uint16_t DpmiHost::setSegmentBase(DpmiRegs& r) {
  Descriptor* d = changeableDescriptor(r.bx());
  if (!d) return kDpmiErrInvalidSelector;
  const uintptr_t base = DpmiRegs::Pair(r.ecx, r.edx);
  // A pair can carry a pointer-sized value, but a descriptor's base has 32 bits; without this
  // check the cast would drop the upper part.
  if (base > UINT32_MAX) return kDpmiErrInvalidValue;
  d->base = uint32_t(base);
  return 0;
}

uint16_t DpmiHost::setSegmentLimit(DpmiRegs& r) {
  Descriptor* d = changeableDescriptor(r.bx());
  if (!d) return kDpmiErrInvalidSelector;
  const uintptr_t limit = DpmiRegs::Pair(r.ecx, r.edx);
  // For example, 0x123FFF passes because its low twelve bits are all ones, while 0x123456 is
  // refused.
  if (limit > UINT32_MAX || (limit > kMaxByteGranularLimit && (limit & kPageMask) != kPageMask))
    return kDpmiErrInvalidValue;
  d->limit = uint32_t(limit);
  return 0;
}

uint16_t DpmiHost::allocDosMemory(DpmiRegs& r) {
  const uint16_t paragraphs = r.bx();
  if (paragraphs == 0) return kDpmiErrInvalidValue;
  const std::optional<uint16_t> segment = arena_.allocate(paragraphs);
  if (!segment) {
    // BX tells the caller how many paragraphs a second, smaller request may ask for.
    r.setBx(arena_.largestFree());
    return kDosErrInsufficientMemory;
  }
  // The limit is the last valid offset, not the size: 0x400 paragraphs are 0x4000 bytes, so the
  // limit is 0x3FFF.
  const std::optional<uint16_t> selector =
      descriptors_.allocate(1, DescriptorKind::kDosBlock, uint32_t(*segment) * 16, uint32_t(paragraphs) * 16 - 1);
  if (!selector) {
    // Without its selector the block could not be freed through 0101h, so the segment goes back to
    // the arena.
    arena_.release(*segment);
    return kDpmiErrDescriptorUnavailable;
  }
  r.setAx(*segment);
  r.setDx(*selector);
  return 0;
}

uint16_t DpmiHost::freeDosMemory(DpmiRegs& r) {
  const Descriptor* d = descriptors_.find(r.dx());
  if (!d || d->kind != DescriptorKind::kDosBlock) return kDpmiErrInvalidSelector;
  // The base was set to segment * 16, so the division gives the segment back. It is read before
  // the descriptor is released.
  arena_.release(uint16_t(d->base / 16));
  descriptors_.release(r.dx());
  return 0;
}

uint16_t DpmiHost::getRealModeVector(DpmiRegs& r) {
  // A table entry holds the segment in its high word and the offset in its low word.
  const uint32_t address = ReadVector(mem_, r.bl());
  r.setCx(uint16_t(address >> 16));
  r.setDx(uint16_t(address));
  return 0;
}

uint16_t DpmiHost::getProtectedModeVector(DpmiRegs& r) {
  const ProtectedModeVector& v = pmVectors_[r.bl()];
  r.setCx(v.selector);
  // The whole register is written, since a handler's offset may be a pointer.
  r.edx = v.offset;
  return 0;
}

uint16_t DpmiHost::setProtectedModeVector(DpmiRegs& r) {
  const Descriptor* d = descriptors_.find(r.cx());
  // The host's own code selector passes as well, so a program can put back a default handler that
  // it read with 0204h.
  if (!d || !IsCodeKind(d->kind)) return kDpmiErrInvalidSelector;
  pmVectors_[r.bl()] = {r.cx(), r.edx};
  return 0;
}

// 0300h and 0301h: the record at ES:EDI goes in, CX words at SS:ESP go on the
// real-mode stack, and the record comes back only when the call was made.
uint16_t DpmiHost::simulateRealMode(DpmiRegs& r, bool farCall) {
  const uint16_t words = r.cx();
  // The bound matches the local array that the words are copied into.
  if (words > kMaxStackWords) return kDpmiErrInvalidValue;
  uint8_t* record = descriptors_.resolve(mem_, r.es, r.edi, sizeof(RealModeRegs));
  if (!record) return kDpmiErrInvalidSelector;
  uint16_t stack[kMaxStackWords];
  if (words > 0) {
    const uint8_t* src = descriptors_.resolve(mem_, r.ss, r.esp, size_t(words) * 2);
    if (!src) return kDpmiErrInvalidSelector;
    std::memcpy(stack, src, size_t(words) * 2);
  }
  RealModeRegs regs;
  std::memcpy(&regs, record, sizeof regs);
  const std::span<const uint16_t> onStack(stack, words);
  // Either way the registers come from the record; an interrupt also takes its vector number from
  // BL. A failure reported by the called service stays in the record's flags and does not set this
  // call's carry.
  const bool made = farCall ? realMode_.farCall(regs, onStack) : realMode_.interrupt(r.bl(), regs, onStack);
  if (!made) return kDpmiErrUnsupported;
  std::memcpy(record, &regs, sizeof regs);
  return 0;
}

uint16_t DpmiHost::allocCallback(DpmiRegs& r) {
  const Descriptor* code = descriptors_.find(r.ds);
  // The host's own code selector is not accepted here, unlike for a protected-mode vector.
  if (!code || code->kind != DescriptorKind::kProgramCode || r.esi == 0) return kDpmiErrInvalidSelector;
  // The result is dropped: this refuses an unreachable record now, before a slot is used up.
  if (!descriptors_.resolve(mem_, r.es, r.edi, sizeof(RealModeRegs))) return kDpmiErrInvalidSelector;
  // An empty optional marks a free slot. No function here empties one again, so a callback lasts
  // as long as the host.
  const auto slot = std::find(callbacks_.begin(), callbacks_.end(), std::nullopt);
  if (slot == callbacks_.end()) return kDpmiErrCallbackUnavailable;
  *slot = RealModeCallback{r.ds, r.esi, r.es, r.edi};
  r.setCx(kRomSegment);
  // Slot 2, for example, gets kCallbackOffset + 2 * kCallbackStride, which callbackAt turns back
  // into index 2.
  r.setDx(uint16_t(kCallbackOffset + (slot - callbacks_.begin()) * kCallbackStride));
  return 0;
}

// Physical and linear addresses are the same in the emulated memory.
uint16_t DpmiHost::mapPhysical(DpmiRegs& r) {
  const uintptr_t physical = DpmiRegs::Pair(r.ebx, r.ecx);
  const uintptr_t size = DpmiRegs::Pair(r.esi, r.edi);
  // The start is compared first so that the subtraction cannot wrap, and size is never added to
  // physical, where a large sum could.
  if (size == 0 || physical > LowMemory::kSize || size > LowMemory::kSize - physical) return kDpmiErrInvalidValue;
  mappings_.push_back(uint32_t(physical));
  DpmiRegs::SetPair(r.ebx, r.ecx, physical);
  return 0;
}

uint16_t DpmiHost::unmapPhysical(DpmiRegs& r) {
  // One entry is removed per call, so an address mapped twice can be unmapped twice.
  const auto it = std::find(mappings_.begin(), mappings_.end(), DpmiRegs::Pair(r.ebx, r.ecx));
  if (it == mappings_.end()) return kDpmiErrInvalidLinearAddress;
  mappings_.erase(it);
  return 0;
}

}  // namespace zova
