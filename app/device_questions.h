#pragma once
// The device layer's questions about pending changes and write permission,
// asked with message boxes, and the device services set up at start.
#include <cstdint>

namespace zova {

// Kept out of this header: the language code has answer names of its own.
struct DevQuestion;

// The asker: the pressed button as an answer code; the check boxes' states
// come back in question.checked. A box that did not end is a Cancel.
int32_t DevQuestionBox(DevQuestion& question);

// Installs the asker and the ATA unit names; the stop undoes it and
// releases the DMA tables.
void StartDeviceServices();
void StopDeviceServices();

}  // namespace zova
