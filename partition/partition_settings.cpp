/*
 * Keeps one settings record for the whole program and registers the settings-file keys that fill
 * it and two flags defined elsewhere.
 */
#include "partition/partition_settings.h"

#include "base/settings_keys.h"
#include "partition/model.h"
#include "partition/rebuild.h"

namespace zova {

PartitionSettings& PartSettings() {
  static PartitionSettings settings;
  return settings;
}

namespace {

void ResetPartitionSettings() {
  // Assigns defaults into the existing record, so its address does not change; the two flags
  // outside it need their own lines.
  PartSettings() = PartitionSettings();
  PartReadDumpSetting = false;
  PartSearchOldSetting = false;
}

}  // namespace

void RegisterPartitionSettings() {
  PartitionSettings& s = PartSettings();
  RegisterSettings("partition",
                   {
                       NumberKey("master=", [](int32_t v) { PartSettings().expertMode = v != 0; }),
                       FlagKey("partapply_ioparamsopt=", s.applyIoParams),
                       FlagKey("partapply_editmodeopt=", s.applyEditMode),
                       FlagKey("readdump=", PartReadDumpSetting),
                       FlagKey("partsearchold=%l", PartSearchOldSetting),
                   },
                   ResetPartitionSettings);
}

}  // namespace zova
