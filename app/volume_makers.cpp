#include "app/volume_open.h"

namespace zova {

// A file system fills its slot with the maker of its volume class when it
// lands.
const VolumeMakers& VolumeMakerTable() {
  static const VolumeMakers makers = {};
  return makers;
}

}  // namespace zova
