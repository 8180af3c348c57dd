#pragma once
// The dialog object behind DevParamsDialogRun, open for tests.
#include <cstdint>

#include "device/ui/params_dialog.h"
#include "ui/dialog.h"

namespace zova {

class Button;
class Cluster;
class ComboBox;
class DialogPage;
class InputLine;
class StaticText;
class TabBar;

constexpr int32_t kDevParamsPageInterface = 0;
constexpr int32_t kDevParamsPageErrors = 1;
constexpr int32_t kDevParamsPageAdditional = 2;

// Access clusters, one per interface that offers a choice.
constexpr int32_t kAccessClusterAta = 0;
constexpr int32_t kAccessClusterBios = 1;
constexpr int32_t kAccessClusterDos = 2;
constexpr int32_t kAccessClusterCount = 3;

class DevParamsDialog : public Dialog {
 public:
  DevParamsDialog();

  void OnEvent(UiEvent& event) override;
  void EndModal(uint16_t command) override;
  void BindData(void* record, uint32_t size) override;

  void Bind(DevParamsRequest& request);

  TabBar* pages = nullptr;
  StaticText* deviceName = nullptr;
  Cluster* access[kAccessClusterCount] = {};
  Cluster* options = nullptr;
  Cluster* rwAccess = nullptr;  // images: opened read-write
  Cluster* allowWrite = nullptr;
  ComboBox* bytesPerSector = nullptr;
  InputLine* lbaSize = nullptr;
  InputLine* cylinders = nullptr;
  InputLine* heads = nullptr;
  InputLine* sectorsPerTrack = nullptr;
  StaticText* descriptorLine = nullptr;

  Cluster* ignoreErrors = nullptr;  // "always", "now"
  Cluster* noWaitNotReady = nullptr;
  InputLine* retries = nullptr;
  InputLine* seekRetries = nullptr;
  Cluster* badFillerOn = nullptr;
  ComboBox* badFiller = nullptr;
  InputLine* jumpSectors = nullptr;
  Cluster* jumpReturn = nullptr;
  ComboBox* skipFiller = nullptr;

  Button* script = nullptr;
  InputLine* bufferSectors = nullptr;
  InputLine* ataTimeout = nullptr;
  InputLine* atapiTimeout = nullptr;
  Cluster* resetIfBusy = nullptr;
  InputLine* resetTimeout = nullptr;
  Button* smart = nullptr;
  StaticText* smartState = nullptr;
  Button* scsiAtaIdent = nullptr;

  Cluster* hexEditor = nullptr;
  Button* ok = nullptr;

 private:
  struct Values {
    uint32_t accessChoice = 0;
    uint32_t options = 0;
    uint32_t imageReadWrite = 0;
    bool writeAllowed = false;
    uint32_t bytesPerSector = 0;
    int64_t lbaSize = 0;
    int64_t cylinders = 0;
    uint16_t heads = 0;
    uint16_t sectorsPerTrack = 0;
    uint32_t ignoreErrors = 0;
    uint32_t noWaitNotReady = 0;
    int32_t retries = 0;
    int32_t seekRetries = 0;
    bool badFillerOn = false;
    uint32_t badFiller = 0;
    int32_t jumpSectors = 0;
    bool jumpReturn = false;
    uint32_t skipFiller = 0;
    int32_t bufferSectors = 0;
    int32_t ataMs = 0;
    int32_t atapiMs = 0;
    bool resetIfBusy = false;
    int32_t resetMs = 0;
  };

  void BuildInterfacePage(DialogPage* page);
  void BuildErrorsPage(DialogPage* page);
  void BuildAdditionalPage(DialogPage* page);
  void ShowInterface();
  void ShowErrors();
  void ShowAdditional();
  // The descriptor line, option clusters, timeout and reset inputs of d.
  void ShowDescriptor(const DeviceDescriptor& d);
  void StoreGeometry(const Values& values);
  void UpdateEnabling();
  void AccessChanged();
  void WriteToggled();
  void BytesPerSectorChanged();
  void ShowSmartState();
  // The SMART window, or the SCSI-ATA identification; both need an open device.
  void SmartCommandChosen(bool window);
  Cluster* AccessCluster() const;
  bool OperationOpen() const;
  // The page of the first bad value, or -1 when all are valid.
  int32_t Gather(Values& out);
  // False when a refused reopen keeps the dialog open.
  bool Store(const Values& values);

  DevParamsRequest* request_ = nullptr;
  DeviceDescriptor* edited_ = nullptr;
  DeviceDescriptor* reference_ = nullptr;
  IoParams* params_ = nullptr;
  bool geometryEditable_ = false;
  bool accessChangeable_ = false;
  uint32_t timeoutMask_ = 0;
  bool showing_ = false;  // values being shown: no change handling
  char16_t nameText_[512] = {};
  char16_t lineText_[512] = {};
  char16_t smartText_[16] = {};
};

DevParamsDialog* DevParamsDialogInstance();

}  // namespace zova
