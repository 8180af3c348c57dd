#pragma once
// The machine's local descriptor table. Program selectors map the program's
// own memory (an offset is a pointer); linear selectors map the emulated
// linear space with a base and a limit, as the CPU checks them.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "host/low_memory.h"

namespace zova {

enum class DescriptorKind : uint8_t {
  kFree,
  kHostCode,     // the host's own handlers: a vector target, never data
  kProgramCode,
  kProgramData,
  kLinear,       // from function 0000h; base and limit set by 0007h/0008h
  kDosBlock,     // made by 0100h for its block; freed only with the block
};

struct Descriptor {
  DescriptorKind kind = DescriptorKind::kFree;
  uint32_t base = 0;
  uint32_t limit = 0;
};

class DescriptorTable {
 public:
  static constexpr size_t kEntries = 1024;

  DescriptorTable();

  uint16_t hostCodeSelector() const;
  uint16_t codeSelector() const;
  uint16_t dataSelector() const;

  // count consecutive descriptors of one kind; the first selector, or none.
  std::optional<uint16_t> allocate(uint16_t count, DescriptorKind kind, uint32_t base, uint32_t limit);
  void release(uint16_t selector);
  // Null for selector 0, an unused entry or one outside the table.
  Descriptor* find(uint16_t selector);
  const Descriptor* find(uint16_t selector) const;

  // The bytes selector:offset..+n name, or null when the selector is not a
  // data selector or the range passes its limit or the emulated memory.
  uint8_t* resolve(LowMemory& mem, uint16_t selector, uintptr_t offset, size_t n);
  // The linear range selector:offset..+n covers, when the selector maps the
  // linear space and the range is inside its limit.
  std::optional<uint32_t> linearOf(uint16_t selector, uintptr_t offset, size_t n) const;

 private:
  std::vector<Descriptor> entries_;
};

// The selector of table entry i: an LDT selector with privilege level 3.
constexpr uint16_t SelectorOfIndex(size_t i) { return uint16_t(i << 3 | 7); }

}  // namespace zova
