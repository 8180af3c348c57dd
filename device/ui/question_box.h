#pragma once
// The device layer's questions about pending changes and write permission,
// asked with message boxes: the asker that device/ui installs.
#include <cstdint>

namespace zova {

// Kept out of this header: the language code has answer names of its own.
struct DevQuestion;

// The asker: the pressed button as an answer code; the check boxes' states
// come back in question.checked. A box that did not end is a Cancel.
int32_t DevQuestionBox(DevQuestion& question);

}  // namespace zova
