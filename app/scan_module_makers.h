#pragma once
// The scanner of each scan kind, as the start-up installs them.
#include "scan/scan_module_makers.h"

namespace zova {

const ScanModuleMakers& ScanModuleMakerTable();

}  // namespace zova
