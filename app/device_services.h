#pragma once
// The device services set up at start: the device layer's user interface
// (its questions, error dialog and notices) and the ATA unit names.

namespace zova {

// The stop undoes the start and releases the DMA tables.
void StartDeviceServices();
void StopDeviceServices();

}  // namespace zova
