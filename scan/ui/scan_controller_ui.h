#pragma once
// What the controller and the log loader ask, as the text UI answers it:
// the Scan Parameters dialog on a request, the raw-search question of a
// volume scan, the reasons of a refusal, the load warnings and failures,
// and the Full Scan window's part in a load or a cleared scan. The shell
// derives its own answers (open volumes, partitions) from it.
#include <functional>

#include "scan/scan_controller.h"
#include "scan/scan_log_load.h"

namespace zova {

// The raw file-type selection of the signature search; true when the user
// confirmed it, with its answer word (bits 0-1 new-scan flags, bit 3 a
// raw-type change). Installed by the raw search; without it the button
// opens nothing.
using RawSignatureSelector =
    std::function<bool(View* owner, DeviceScanState& state, FullScanRequest& request, uint32_t& answer)>;
void SetRawSignatureSelector(RawSignatureSelector selector);

class UiScanController : public ScanControllerUi, public ScanLogLoadUi {
 public:
  bool ParamsDialog(View* owner, DeviceScanState& state, View* window, FullScanRequest& request) override;
  bool RawSearchQuestion(View* owner, DeviceScanState& state, FullScanRequest& request) override;
  bool DeviceHasOpenObjects(DeviceObject& device) override;
  View* BoundWindow(const DeviceScanState& state) override;
  void UnbindWindow(View* window) override;
  void RebindWindow(View* window, DeviceScanState& state) override;
  void WindowLoaded(View* window) override;
  bool RefreshWindowRows(View* window) override;
  void Refused(View* owner, ScanRefusal why) override;

  void Warnings(View* owner, const std::vector<uint16_t>& messages) override;
  void SectorSizeDiffers(View* owner, uint32_t logSectorBytes) override;
  void Failed(View* owner, uint16_t message, const char16_t* fileName, const std::string& why) override;
  bool ChooseLog(View* owner, char16_t* path) override;
};

// Installs the answers (the shell passes its own derived object).
void InstallScanControllerUi(UiScanController* ui);

// The Scan Parameters dialog run on a request; true when accepted or a log
// was loaded instead (request.logLoaded).
bool ScanParamsDialogRun(View* owner, DeviceScanState& state, View* window, FullScanRequest& request);

}  // namespace zova
