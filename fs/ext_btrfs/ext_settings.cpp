/*
 * Keeps the one ExtSettings shared by all callers, created on first call.
 */
#include "fs/ext_btrfs/ext_settings.h"

namespace zova {

ExtSettings& ExtSettingsInForce() {
  static ExtSettings settings;
  return settings;
}

}  // namespace zova
