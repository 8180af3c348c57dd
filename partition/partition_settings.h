#pragma once
// The partition settings beside "readdump=" and "partsearchold=", filled by
// the settings loader.

namespace zova {

struct PartitionSettings {
  bool applyIoParams = true;   // "partapply_ioparamsopt="
  bool applyEditMode = true;   // "partapply_editmodeopt="
  bool expertMode = false;     // "master="
};

PartitionSettings& PartSettings();

}  // namespace zova
