#pragma once
// The test of a chosen disk or image before it is opened: the geometry must
// be usable, and where the device reported another size than the one
// selected, the user sees the three sizes side by side and decides.
#include <cstdint>

#include "base/msgtext.h"
#include "device/descriptor.h"

namespace zova {

class View;
struct ItemRecord;

// Warnings of the capacity window.
constexpr uint32_t kCapacityNotEntire = 0x1;     // more is there than selected
constexpr uint32_t kCapacityAddressing = 0x2;    // the selected size can't all be addressed
constexpr uint32_t kCapacityReturnProper = 0x4;  // the access method reports another size

// How the check asks; the default answers through message boxes and the
// item-dialog engine, tests answer from a script.
class CapacityAsker {
 public:
  virtual ~CapacityAsker() = default;
  virtual int32_t Message(View* owner, TextArg message, uint32_t flags);
  virtual int32_t Window(View* owner, ItemRecord* items, int32_t count);
};

// Which warnings the window shows; 0 and no window when nothing differs.
bool CapacityWindowNeeded(const DeviceDescriptor& d);
uint32_t CapacityWarnings(const DeviceDescriptor& d);

// True when the device may be opened. May correct the selected total or
// cylinders in place when the user agrees; those changes stay even when a
// later step refuses.
bool DeviceCapacityCheck(View* owner, bool described, DeviceDescriptor& d);
bool DeviceCapacityCheck(View* owner, bool described, DeviceDescriptor& d, CapacityAsker& asker);

}  // namespace zova
