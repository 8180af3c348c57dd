/*
 * Holds one process-wide table of scanner makers and section tests, indexed by kind; installing
 * replaces it as a whole, and creation and section lookup read whichever table is current.
 */
#include "scan/scan_module_makers.h"

#include "scan/scan_module.h"

namespace zova {
namespace {

ScanModuleMakers& Installed() {
  static ScanModuleMakers makers = {};
  return makers;
}

}  // namespace

void ScanModuleMakersInstall(const ScanModuleMakers& makers) { Installed() = makers; }

const ScanModuleMakers& ScanModuleMakersInstalled() { return Installed(); }

ScanModuleBase* ScanModuleCreate(DeviceScanState& state, int32_t kind) {
  if (kind < 0 || kind >= kScanKindCount) return nullptr;
  const ScanModuleMaker make = Installed()[size_t(kind)].make;
  // An entry without a maker or a kind that already has a module ends here, before the maker can
  // touch the state.
  if (!make || ScanStateFindModule(&state, kind)) return nullptr;
  return make(state);
}

int32_t ScanModuleKindForSection(const char* line) {
  if (!line) return -1;
  for (int32_t kind = 0; kind < kScanKindCount; ++kind) {
    const ScanSectionTest test = Installed()[size_t(kind)].isSection;
    if (test && test(line)) return kind;
  }
  return -1;
}

}  // namespace zova
