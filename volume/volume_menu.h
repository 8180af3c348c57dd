#pragma once
// A pop-up menu as the volumes fill it: the panels hand the volume a sink
// that adds items to their own menu.
#include <cstdint>

#include "base/msgtext.h"

namespace zova {

class VolumeMenu {
 public:
  virtual ~VolumeMenu() = default;
  // hint: the key shown beside the text, 0 none.
  virtual void AddItem(TextArg text, TextArg hint, uint16_t command) = 0;
};

}  // namespace zova
