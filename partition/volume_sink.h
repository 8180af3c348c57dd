#pragma once
// What a module hands the merge for each volume it finds inside or beside
// the one it checks, and where it hands it.
#include <cstdint>
#include <span>

#include "partition/copy_state.h"
#include "partition/model.h"

namespace zova {

class PartDevice;

// A volume a module found inside or beside the one it checks, as the
// merge takes it.
struct FoundVolume {
  // A new record under the parent record at the slot; with either negative
  // the volume is merged as the search merges what it finds.
  int32_t parent = -1;
  int32_t slot = -1;
  VolumeMatch match;
  int32_t callerWord2 = 0;     // kept in the volume entry
  CopyState v1 = kCopyAbsent;  // the module's check of the boot structure
  CopyState v2 = kCopyAbsent;  // and of its copy
  bool onlyWhenVerified = false;
  std::span<const uint8_t> params;  // the found volume's record, of its own module's type
};

// Where a module adds the volumes it finds: the partition code's merge, or
// a caller that only collects them.
class VolumeSink {
 public:
  // The record that shows the volume, or -1.
  virtual int32_t AddVolume(PartDevice& device, const FoundVolume& volume, uint8_t& abort) = 0;

 protected:
  ~VolumeSink() = default;
};

}  // namespace zova
