#include "recovery/recovery_settings.h"

namespace zova {

RecoverySettings& RecoverySettingsInForce() {
  static RecoverySettings settings;
  return settings;
}

}  // namespace zova
