#pragma once
// Making a volume known to the model: the shell opening it, the search
// finding it, or a container module finding it inside another. All end in
// one merge that picks the volume entry and the record that shows it, lets
// the module verify the volume, merges the better ratings, and names it.
#include <cstdint>

#include "partition/model.h"
#include "partition/volume_sink.h"

namespace zova {

class PartDevice;

struct MergeRequest {
  int32_t recordHint = -1;
  VolumeMatch match;
  uintptr_t callerWord1 = 0;  // when non-zero the entry's name text
  int32_t callerWord2 = 0;
  CopyState v1 = kCopyAbsent;
  CopyState v2 = kCopyAbsent;
  const void* params = nullptr;
  uint32_t paramsSize = 0;
  int32_t volumeHint = -1;
  bool makeCurrent = false;
  bool onlyWhenVerified = false;
};

int32_t PartMergeVolume(PartDevice& device, const MergeRequest& request, uint8_t& abort);
int32_t PartAddVolume(PartDevice& device, const VolumeMatch& m, uintptr_t callerWord1, int32_t callerWord2,
                      CopyState v1, CopyState v2, const void* params, uint32_t paramsSize);
// A volume a module found, merged where it says.
int32_t PartAddVolumeAt(PartDevice& device, const FoundVolume& volume, uint8_t& abort);

// The merge as the sink of the volumes the modules find.
class PartMergeSink final : public VolumeSink {
 public:
  int32_t AddVolume(PartDevice& device, const FoundVolume& volume, uint8_t& abort) override {
    return PartAddVolumeAt(device, volume, abort);
  }
};

int PartLocateName(PartDevice& device, const VolumeMatch& m, const void* params, int maxUnits, char16_t* out);
bool PartResetSelection(PartDevice& device);
void PartDetectLetters(PartitionList& list, bool force);

}  // namespace zova
