// Showing the values of a request in the dialog, reacting to edits, and
// gathering, checking and storing them.
#include <cstring>

#include "base/utf.h"
#include "device/descriptor_line.h"
#include "device/device_names.h"
#include "device/device_settings.h"
#include "device/device_units.h"
#include "device/image_reopen.h"
#include "device/params_limits.h"
#include "device/smart.h"
#include "device/ui/params_dialog_view.h"
#include "device/ui/smart_window.h"
#include "device/ui/write_confirm.h"
#include "device/write_permission.h"
#include "ui/button.h"
#include "ui/cluster.h"
#include "ui/combo_box.h"
#include "ui/control_wrappers.h"
#include "ui/dialog_page.h"
#include "ui/input_line.h"
#include "ui/static_text.h"

namespace zova {
namespace {

constexpr uint16_t kAccessOptionBits = kDevOptionDma | kDevOptionLba48 | kDevOptionRawCd;
constexpr uint16_t kImageReadWrite = kDevOptionDma;
constexpr uint32_t kCheckAlways = 0x1;
constexpr uint32_t kCheckNow = 0x2;
constexpr int32_t kTextUnits = 511;

int32_t ChoiceOfMethod(DevAccessMethod method) {
  switch (method) {
    case DevAccessMethod::AtapiDirect:
    case DevAccessMethod::BiosExtended:
    case DevAccessMethod::DosFat32: return 1;
    case DevAccessMethod::Mscdex: return 2;
    default: return 0;
  }
}

DevAccessMethod MethodOfChoice(DevInterface interface, uint32_t choice, DevAccessMethod current) {
  switch (interface) {
    case DevInterface::Ata: return choice == 1 ? DevAccessMethod::AtapiDirect : DevAccessMethod::AtaDirect;
    case DevInterface::Bios: return choice == 1 ? DevAccessMethod::BiosExtended : DevAccessMethod::BiosChs;
    case DevInterface::Dos:
      return choice == 0 ? DevAccessMethod::DosAbsolute
                         : choice == 1 ? DevAccessMethod::DosFat32 : DevAccessMethod::Mscdex;
    case DevInterface::Aspi: return DevAccessMethod::Aspi;
    default: return current;
  }
}

bool IsSectorSize(uint32_t bytes) {
  return bytes >= kMinSectorBytes && bytes <= kMaxSectorBytes && (bytes & (bytes - 1)) == 0;
}

// ceil(total × oldBytes ÷ newBytes) without overflowing for any geometry.
int64_t RescaledSectors(int64_t total, uint32_t oldBytes, uint32_t newBytes) {
  const int64_t whole = total / newBytes * oldBytes;
  const int64_t rest = total % newBytes * oldBytes;
  return whole + (rest + newBytes - 1) / newBytes;
}

template <typename T>
bool Read(InputLine* line, T& out) {
  out = T();
  line->GetData(&out);
  return line->valid;
}

template <typename T>
void Show(InputLine* line, T value) {
  line->SetData(&value);
}

bool Checked(const Cluster* cluster, uint32_t bit = 1) { return cluster->value & bit; }

}  // namespace


void DevParamsDialog::Bind(DevParamsRequest& request) {
  request_ = &request;
  DeviceObject* device = request.device;
  const bool composite = device && IsCompositeDevice(*device);
  edited_ = request.descriptor;
  if (!edited_ && device && !composite) edited_ = &device->descriptor;
  // A composite device is edited as a whole.
  if (composite && edited_ == &device->descriptor) edited_ = nullptr;
  reference_ = device ? &device->descriptor : edited_;
  params_ = request.params ? request.params : &reference_->ioParams;
  geometryEditable_ = !edited_ || edited_ == reference_;
  accessChangeable_ = request.descriptor && request.onChange;
}

void DevParamsDialog::BindData(void* record, uint32_t size) {
  Dialog::BindData(record, size);
  showing_ = true;
  ShowInterface();
  ShowErrors();
  ShowAdditional();
  ControlSetVisible(request_->showHexEditor, hexEditor);
  ClusterSetValue(hexEditor, request_->hexEditorOut && !*request_->hexEditorOut);
  showing_ = false;
  UpdateEnabling();
  TabBarSelect(pages, request_->openOnInterfacePage ? kDevParamsPageInterface : kDevParamsPageErrors);
  if (request_->openOnInterfacePage) DialogSetInitialFocus(this, ok);
}

Cluster* DevParamsDialog::AccessCluster() const {
  const DeviceDescriptor* d = edited_ ? edited_ : reference_;
  switch (d->interface) {
    case DevInterface::Ata: return access[kAccessClusterAta];
    case DevInterface::Bios: return access[kAccessClusterBios];
    case DevInterface::Dos: return access[kAccessClusterDos];
    default: return nullptr;
  }
}

bool DevParamsDialog::OperationOpen() const {
  return request_->device && request_->device->progress.ignoreDepth > 0;
}

void DevParamsDialog::ShowDescriptor(const DeviceDescriptor& d) {
  char line[kTextUnits + 1];
  lineText_[0] = 0;
  if (DescToText(d, line, sizeof line, nullptr, false, true) > 0)
    Utf8ToWideN(line, lineText_, int(std::strlen(line)), kTextUnits);
  descriptorLine->SetText(TextPtr(lineText_), true);
  ClusterSetValue(options, d.options & kAccessOptionBits);
  ClusterSetValue(rwAccess, d.options & kImageReadWrite);
  timeoutMask_ = DevTimeoutMask(d);
  ControlSetEnabled(timeoutMask_ & kTimeoutMaskAta, ataTimeout);
  ControlSetEnabled(timeoutMask_ & kTimeoutMaskAtapi, atapiTimeout);
  const bool reset = d.accessMethod == DevAccessMethod::AtaDirect && !d.isNullMember;
  ControlSetEnabled(reset, resetIfBusy);
  ControlSetEnabled(reset, resetTimeout);
}

void DevParamsDialog::ShowInterface() {
  const DeviceDescriptor& d = edited_ ? *edited_ : *reference_;
  const bool image = DescIsImageFile(d);
  if (image) {
    int32_t n = 0;
    for (; n < kTextUnits && d.widePath[n]; ++n) nameText_[n] = d.widePath[n];
    nameText_[n] = 0;
  } else {
    DevDescribeLine(int32_t(d.interface), d.unit, &d, nameText_, kTextUnits + 1);
  }
  deviceName->SetText(TextPtr(nameText_), true);
  Cluster* shown = AccessCluster();
  for (Cluster* c : access) ControlSetVisible(c == shown, c);
  if (shown) {
    ClusterSetEnabledItems(shown, accessChangeable_ ? d.accessChoices : 0);
    ClusterSetValue(shown, uint32_t(ChoiceOfMethod(d.accessMethod)));
  }
  ControlSetVisible(!image, options);
  ControlSetVisible(image, rwAccess);
  ClusterSetEnabledItems(options, d.optionsAvailable);
  const bool writing = edited_ ? (d.options & kDevOptionWriteAllowed) != 0 : DevWriteAllowed(*request_->device);
  ClusterSetValue(allowWrite, writing);
  InputLine* geometry[] = {bytesPerSector, lbaSize, cylinders, heads, sectorsPerTrack};
  if (geometryEditable_) {
    const DeviceGeometry& g = reference_->geometry;
    Show(bytesPerSector, g.bytesPerSector);
    Show(lbaSize, g.totalSectors);
    Show(cylinders, g.cylinders);
    Show(heads, g.heads);
    Show(sectorsPerTrack, g.sectorsPerTrack);
  } else {
    for (InputLine* line : geometry) line->SetText(TextPtr(""), false);
  }
  for (InputLine* line : geometry) ControlSetEnabled(geometryEditable_, line);
  ControlSetEnabled(geometryEditable_ && accessChangeable_, bytesPerSector);
  ControlSetEnabled(geometryEditable_ && accessChangeable_, lbaSize);
  ShowDescriptor(d);
}

void DevParamsDialog::ShowErrors() {
  const IoParams& p = *params_;
  ClusterSetValue(ignoreErrors, (p.queryIoErrorsCfg ? 0 : kCheckAlways) | (p.queryIoErrors ? 0 : kCheckNow));
  ClusterSetValue(noWaitNotReady, (p.queryNotReadyCfg ? 0 : kCheckAlways) | (p.queryNotReady ? 0 : kCheckNow));
  const uint32_t enabled = OperationOpen() ? kCheckAlways | kCheckNow : kCheckAlways;
  ClusterSetEnabledItems(ignoreErrors, enabled);
  ClusterSetEnabledItems(noWaitNotReady, enabled);
  Show(retries, p.retries);
  Show(seekRetries, p.seekRetries);
  ClusterSetValue(badFillerOn, p.badFillerOn != 0);
  Show(badFiller, p.badFiller);
  Show(jumpSectors, p.jumpSectors);
  ClusterSetValue(jumpReturn, p.jumpSectors != 0 && p.jumpReturn);
  Show(skipFiller, p.skipFiller);
}

void DevParamsDialog::ShowAdditional() {
  const IoParams& p = *params_;
  // The handler script editor is not part of this version.
  ControlSetEnabled(false, script);
  const DeviceObject* device = request_->device;
  const bool own = device && params_ == &device->descriptor.ioParams;
  const DeviceDescriptor& d = edited_ ? *edited_ : *reference_;
  const uint32_t bps = own ? device->geometry.bytesPerSector : d.geometry.bytesPerSector;
  Show(bufferSectors, bps ? int32_t(p.bufferBytes / int32_t(bps)) : 0);
  Show(ataTimeout, TimeoutUnitsToMs(p.ataTimeout));
  Show(atapiTimeout, TimeoutUnitsToMs(p.atapiTimeout));
  ClusterSetValue(resetIfBusy, p.ataResetIfBusy != 0);
  Show(resetTimeout, TimeoutUnitsToMs(p.ataResetTimeout));
  ControlSetEnabled(device != nullptr, smart);
  ControlSetEnabled(device != nullptr, scsiAtaIdent);
  ShowSmartState();
}

void DevParamsDialog::ShowSmartState() {
  uint32_t flags = 0;
  const char* text = "Not detected";
  if (SmartCapability(edited_ ? *edited_ : *reference_, flags))
    text = !(flags & kSmartSupported) ? "Unsupported" : (flags & kSmartEnabled) ? "Enabled" : "Disabled";
  int32_t n = 0;
  for (; text[n]; ++n) smartText_[n] = char16_t(text[n]);
  smartText_[n] = 0;
  smartState->SetText(TextPtr(smartText_), true);
}

void DevParamsDialog::SmartCommandChosen(bool window) {
  if (!request_->device) return;
  DeviceDescriptor& d = edited_ ? *edited_ : *reference_;
  if (window) {
    SmartShow(this, request_->device->descriptor, nameText_);
    return;
  }
  SmartQueryCapability(d);
  ShowSmartState();
}

void DevParamsDialog::UpdateEnabling() {
  ControlSetEnabled(Checked(badFillerOn), badFiller);
  int32_t jump = 0, crc = 0, seek = 0;
  const bool jumpRead = Read(jumpSectors, jump);
  const uint32_t bps = reference_->geometry.bytesPerSector;
  const int64_t window = bps ? (int64_t(DevSettings().readAheadBytes) + bps - 1) / bps : 0;
  ControlSetEnabled(jumpRead && jump > 0 && jump <= window, jumpReturn);
  if (jumpRead && jump == 0) ClusterSetValue(jumpReturn, 0);
  const bool noRetries = Read(retries, crc) && Read(seekRetries, seek) && crc == 0 && seek == 0;
  ControlSetEnabled((jumpRead && jump > 0) || noRetries, skipFiller);
  Values values;
  ControlSetEnabled(Gather(values) < 0, ok);
}

void DevParamsDialog::AccessChanged() {
  DeviceDescriptor copy = edited_ ? *edited_ : *reference_;
  Cluster* cluster = AccessCluster();
  const uint32_t choice = cluster ? cluster->value : 0;
  const bool image = DescIsImageFile(copy);
  const uint16_t chosen = image ? (rwAccess->value & kImageReadWrite) : (options->value & kAccessOptionBits);
  const uint16_t kept = image ? kImageReadWrite : kAccessOptionBits;
  copy.accessMethod = MethodOfChoice(copy.interface, choice, copy.accessMethod);
  copy.options = uint16_t((copy.options & ~kept) | chosen);
  if (accessChangeable_ && edited_) {
    edited_->accessMethod = copy.accessMethod;
    edited_->options = copy.options;
    request_->onChange(*edited_, int32_t(choice), edited_->options, request_->onChangeArg);
    showing_ = true;
    ShowInterface();
    showing_ = false;
    return;
  }
  ShowDescriptor(copy);
}

void DevParamsDialog::WriteToggled() {
  if (!Checked(allowWrite)) return;
  DeviceObject* device = request_->device;
  const bool allowed = edited_ ? (edited_->options & kDevOptionWriteAllowed) != 0 : DevWriteAllowed(*device);
  if (allowed && !DevSettings().readOnly) return;
  if (!DevConfirmWriteAllowed(this, device, edited_)) ClusterSetValue(allowWrite, 0);
}

void DevParamsDialog::BytesPerSectorChanged() {
  uint32_t bytes = 0;
  if (!geometryEditable_ || !Read(bytesPerSector, bytes) || !IsSectorSize(bytes)) return;
  const DeviceCapacity& c = reference_->capacity;
  // Without a probed capacity there is nothing to rescale.
  if (c.totalSectors <= 0 || c.bytesPerSector == 0) return;
  Show(lbaSize, RescaledSectors(c.totalSectors, c.bytesPerSector, bytes));
}

int32_t DevParamsDialog::Gather(Values& v) {
  Cluster* cluster = AccessCluster();
  v.accessChoice = cluster ? cluster->value : 0;
  v.options = options->value & kAccessOptionBits;
  v.imageReadWrite = rwAccess->value & kImageReadWrite;
  v.writeAllowed = Checked(allowWrite);
  if (geometryEditable_ &&
      !(Read(bytesPerSector, v.bytesPerSector) && Read(lbaSize, v.lbaSize) && Read(cylinders, v.cylinders) &&
        Read(heads, v.heads) && Read(sectorsPerTrack, v.sectorsPerTrack) && v.cylinders >= 0 && v.heads > 0 &&
        v.sectorsPerTrack > 0 && v.bytesPerSector > 0 && v.lbaSize >= 0))
    return kDevParamsPageInterface;
  v.ignoreErrors = ignoreErrors->value;
  v.noWaitNotReady = noWaitNotReady->value;
  v.badFillerOn = Checked(badFillerOn);
  v.jumpReturn = Checked(jumpReturn);
  if (!(Read(retries, v.retries) && Read(seekRetries, v.seekRetries) && Read(jumpSectors, v.jumpSectors) &&
        Read(badFiller, v.badFiller) && Read(skipFiller, v.skipFiller) && v.retries >= 0 && v.seekRetries >= 0 &&
        v.jumpSectors >= 0))
    return kDevParamsPageErrors;
  v.resetIfBusy = Checked(resetIfBusy);
  const int32_t most = DevMaxBufferSectors(request_->device, edited_);
  if (!(Read(bufferSectors, v.bufferSectors) && Read(ataTimeout, v.ataMs) && Read(atapiTimeout, v.atapiMs) &&
        Read(resetTimeout, v.resetMs) && v.bufferSectors > 0 && v.bufferSectors <= most))
    return kDevParamsPageAdditional;
  return -1;
}

bool DevParamsDialog::Store(const Values& v) {
  DeviceObject* device = request_->device;
  const bool reopenRefused = edited_ && DescIsOpenImage(*edited_) &&
                             v.imageReadWrite != (edited_->options & kImageReadWrite) &&
                             !DescSetImageFlags(*edited_, v.imageReadWrite);
  // An image allowed writing must also be open read-write.
  if (reopenRefused || (edited_ && !DescSetWriteAllowed(*edited_, v.writeAllowed))) {
    showing_ = true;
    ShowInterface();
    showing_ = false;
    return false;
  }
  if (edited_) {
    const bool image = DescIsImageFile(*edited_);
    edited_->accessMethod = MethodOfChoice(edited_->interface, v.accessChoice, edited_->accessMethod);
    // An open image already carries the read-write bit of its handle.
    const uint16_t imageBit = DescIsOpenImage(*edited_) ? (edited_->options & kImageReadWrite) : v.imageReadWrite;
    const uint16_t chosen = image ? imageBit : uint16_t(v.options);
    const uint16_t kept = uint16_t(~(image ? kImageReadWrite : kAccessOptionBits));
    edited_->options = uint16_t((edited_->options & kept) | chosen);
    if (image) edited_->imageWord = 0;
  }
  IoParams& p = *params_;
  const bool now = OperationOpen();
  p.queryIoErrorsCfg = !(v.ignoreErrors & kCheckAlways);
  p.queryIoErrors = now ? !(v.ignoreErrors & kCheckNow) : p.queryIoErrorsCfg;
  p.queryNotReadyCfg = !(v.noWaitNotReady & kCheckAlways);
  p.queryNotReady = now ? !(v.noWaitNotReady & kCheckNow) : p.queryNotReadyCfg;
  p.retries = v.retries;
  p.seekRetries = v.seekRetries;
  p.badFillerOn = v.badFillerOn;
  p.badFiller = v.badFiller;
  p.jumpSectors = v.jumpSectors;
  p.jumpReturn = v.jumpReturn;
  p.skipFiller = v.skipFiller;
  p.ataResetIfBusy = v.resetIfBusy;
  p.ataResetTimeout = MsToTimeoutUnits(v.resetMs);
  if (geometryEditable_) StoreGeometry(v);
  DevSetBufferSectors(device, edited_, p, v.bufferSectors);
  if (timeoutMask_ & kTimeoutMaskAta) p.ataTimeout = MsToTimeoutUnits(v.ataMs);
  if (timeoutMask_ & kTimeoutMaskAtapi) p.atapiTimeout = MsToTimeoutUnits(v.atapiMs);
  // Later descriptors of this run start from these; the settings file keeps its own.
  IoParams& defaults = IoParamsDefaults();
  defaults.bufferBytes = p.bufferBytes;
  defaults.retries = p.retries;
  defaults.seekRetries = p.seekRetries;
  defaults.jumpSectors = p.jumpSectors;
  defaults.jumpReturn = p.jumpReturn;
  defaults.skipFiller = p.skipFiller;
  defaults.scsiTimeout = p.scsiTimeout;
  defaults.ataTimeout = p.ataTimeout;
  defaults.atapiTimeout = p.atapiTimeout;
  defaults.ataResetIfBusy = p.ataResetIfBusy;
  defaults.ataResetTimeout = p.ataResetTimeout;
  if (request_->showHexEditor && request_->hexEditorOut) *request_->hexEditorOut = !Checked(hexEditor);
  return true;
}

void DevParamsDialog::StoreGeometry(const Values& v) {
  DeviceGeometry& g = reference_->geometry;
  g.cylinders = v.cylinders;
  g.heads = v.heads;
  g.sectorsPerTrack = v.sectorsPerTrack;
  if (accessChangeable_) {
    g.bytesPerSector = v.bytesPerSector;
    g.totalSectors = v.lbaSize;
    const int64_t size = reference_->capacity.sizeBytes;
    const int64_t bps = v.bytesPerSector;
    const bool partialLast = v.lbaSize > 0 && (v.lbaSize - 1) * bps < size && size < v.lbaSize * bps;
    g.lastSectorBytes = partialLast ? uint32_t(size % bps) : 0;
  }
  DeviceObject* device = request_->device;
  if (device && !IsCompositeDevice(*device)) {
    device->geometry.cylinders = g.cylinders;
    device->geometry.heads = g.heads;
    device->geometry.sectorsPerTrack = g.sectorsPerTrack;
    device->geometry.displayChs = g.displayChs;
  }
}

}  // namespace zova
