#pragma once
// The device scan's questions as the user interface answers them,
// installed at start.

namespace zova {

void InstallScanUi();
// Every question ends as if cancelled again.
void RemoveScanUi();

}  // namespace zova
