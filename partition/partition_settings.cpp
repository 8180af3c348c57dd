#include "partition/partition_settings.h"

namespace zova {

PartitionSettings& PartSettings() {
  static PartitionSettings settings;
  return settings;
}

}  // namespace zova
