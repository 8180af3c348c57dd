#pragma once
// The FS Fragments dialog's class titles of the scanners whose fragments
// are ranked as the best ones ("top") and the rest, of the volume's own
// kind or of another; the other classes have no boxes.
#include <array>
#include <cstdint>

#include "base/message_ids.h"

namespace zova {

inline constexpr std::array<uint16_t, 7> kTopRestFragmentClasses = {
    kMsgFragClassTop, kMsgFragClassRest, 0, kMsgFragClassOtherTop, kMsgFragClassOtherRest, 0, 0};

}  // namespace zova
