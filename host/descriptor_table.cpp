/*
 * Keeps the selectors of a DPMI host in an array and turns selector:offset pairs into host
 * pointers. Program code and data selectors are flat, so their offset already is the pointer;
 * linear and DOS block selectors go through a limit check into low memory. Other kinds do not
 * resolve.
 */
#include "host/descriptor_table.h"

namespace zova {

namespace {

constexpr size_t kHostCodeIndex = 1;
constexpr size_t kCodeIndex = 2;
constexpr size_t kDataIndex = 3;
constexpr size_t kFirstFreeIndex = 4;
// The low three bits mark a local table entry at privilege 3; the index is above them, so 17h is
// entry 2.
constexpr uint16_t kLdtUserBits = 7;

bool IsLinear(DescriptorKind kind) { return kind == DescriptorKind::kLinear || kind == DescriptorKind::kDosBlock; }

}  // namespace

DescriptorTable::DescriptorTable() : entries_(kEntries) {
  entries_[kHostCodeIndex].kind = DescriptorKind::kHostCode;
  entries_[kCodeIndex].kind = DescriptorKind::kProgramCode;
  entries_[kDataIndex].kind = DescriptorKind::kProgramData;
}

uint16_t DescriptorTable::hostCodeSelector() const { return SelectorOfIndex(kHostCodeIndex); }
uint16_t DescriptorTable::codeSelector() const { return SelectorOfIndex(kCodeIndex); }
uint16_t DescriptorTable::dataSelector() const { return SelectorOfIndex(kDataIndex); }

std::optional<uint16_t> DescriptorTable::allocate(uint16_t count, DescriptorKind kind, uint32_t base,
                                                  uint32_t limit) {
  if (count == 0) return std::nullopt;
  size_t run = 0;
  for (size_t i = kFirstFreeIndex; i < entries_.size(); ++i) {
    run = entries_[i].kind == DescriptorKind::kFree ? run + 1 : 0;
    if (run < count) continue;
    // The run ends at i. With two wanted and entries 5 and 6 free, it is complete at i = 6 and
    // starts at 6 + 1 - 2 = 5.
    const size_t first = i + 1 - count;
    // Each descriptor of the run gets the same base and limit.
    for (size_t j = first; j <= i; ++j) entries_[j] = {kind, base, limit};
    return SelectorOfIndex(first);
  }
  return std::nullopt;
}

void DescriptorTable::release(uint16_t selector) {
  if (Descriptor* d = find(selector); d && d->kind != DescriptorKind::kFree) *d = {};
}

Descriptor* DescriptorTable::find(uint16_t selector) {
  return const_cast<Descriptor*>(static_cast<const DescriptorTable*>(this)->find(selector));
}

const Descriptor* DescriptorTable::find(uint16_t selector) const {
  if ((selector & kLdtUserBits) != kLdtUserBits) return nullptr;
  const size_t i = selector >> 3;
  // Entry 0 is never handed out, as in a real table.
  if (i == 0 || i >= entries_.size() || entries_[i].kind == DescriptorKind::kFree) return nullptr;
  return &entries_[i];
}

std::optional<uint32_t> DescriptorTable::linearOf(uint16_t selector, uintptr_t offset, size_t n) const {
  const Descriptor* d = find(selector);
  if (!d || !IsLinear(d->kind)) return std::nullopt;
  // The limit is the last valid offset, and subtracting avoids overflow. With limit FFFFh and
  // offset FFFEh, two bytes fit (1 > 1 is false) and three do not.
  if (offset > d->limit || (n > 0 && n - 1 > d->limit - offset)) return std::nullopt;
  const uint64_t linear = uint64_t(d->base) + offset;
  if (linear > UINT32_MAX) return std::nullopt;
  return uint32_t(linear);
}

uint8_t* DescriptorTable::resolve(LowMemory& mem, uint16_t selector, uintptr_t offset, size_t n) {
  const Descriptor* d = find(selector);
  if (!d) return nullptr;
  if (d->kind == DescriptorKind::kProgramData || d->kind == DescriptorKind::kProgramCode) {
    // Refuses a null pointer and a range that would wrap past the end of the address space.
    if (offset == 0 || n > UINTPTR_MAX - offset) return nullptr;
    return reinterpret_cast<uint8_t*>(offset);
  }
  const std::optional<uint32_t> linear = linearOf(selector, offset, n);
  if (!linear || n > UINT32_MAX) return nullptr;
  return mem.at(*linear, uint32_t(n));
}

}  // namespace zova
