#pragma once
// The device scan as the volume core sees it: the scan state in a device's
// scan-state link answers whether, how far and for which scanners the
// device was scanned, and what the signature search found.
namespace zova {

// Installs the answers (volume/scan_results.h) for the whole program.
void InstallDeviceScanResults();
void RemoveDeviceScanResults();

}  // namespace zova
