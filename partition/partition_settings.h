#pragma once
// The partition settings beside "readdump=" and "partsearchold=", filled
// from the settings file through the keys the layer registers.

namespace zova {

struct PartitionSettings {
  bool applyIoParams = true;   // "partapply_ioparamsopt="
  bool applyEditMode = true;   // "partapply_editmodeopt="
  bool expertMode = false;     // "master="
};

PartitionSettings& PartSettings();

// Registers the keys of this record, "readdump=" and "partsearchold=" (base/settings_registry.h).
void RegisterPartitionSettings();

}  // namespace zova
