/*
 * Ties the text keys of the settings file to the records the device layer and its back ends read.
 * Registration hands over a table of keys with their handlers, together with one function that
 * puts everything back to its defaults. Simple flags are bound straight to their fields, while
 * other values pass through a handler that converts, limits or spreads them over several records.
 * Read-only mode and the two edit modes depend on each other, and their handlers keep them
 * consistent in whichever order the keys arrive.
 */
#include "device/device_settings.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "base/parse.h"
#include "base/settings_keys.h"
#include "base/settings_values.h"
#include "device/ata_channel_desc.h"
#include "device/ata_units.h"
#include "device/ata_wait.h"
#include "device/device_units.h"
#include "device/enumerate.h"
#include "device/io_params.h"

namespace zova {
namespace {

constexpr int32_t kMaxBuffer = 2097152;
constexpr int32_t kMinDoubleBuffer = 4096;
constexpr int32_t kMaxDoubleBuffer = 33554432;
constexpr int kRangeBytes = 255;

IoParams& Io() { return IoParamsDefaults(); }
DeviceSettings& Dev() { return DevSettings(); }
AtaSettings& Ata() { return AtaSettingsInForce(); }

// The ATA record keeps its timeouts in 16 bits: 5000 ms is stored as 500 units.
uint16_t TimeoutUnits(int32_t ms) { return uint16_t(MsToTimeoutUnits(ms)); }

// "enumdevsN=": the ATA channel of configuration slot N.
bool AtaChannelDefinition(const char* e) {
  constexpr char kKey[] = "enumdevs";
  // Only the prefix is compared, because the slot number stands between it and the equals sign:
  // "enumdevs2=" followed by text configures slot 2 with that text.
  if (std::strncmp(e, kKey, sizeof kKey - 1) != 0) return false;
  const char* equals = std::strchr(e, '=');
  int32_t n = 0;
  if (!equals || ParseFormatted(std::string(e + sizeof kKey - 1, equals).c_str(), "%l", &n, sizeof n, false) != 0)
    return false;
  AtaChannelConfigParse(n, equals + 1);
  return true;
}

// An empty value turns the filling off.
bool BadFiller(const char* e) {
  int32_t v = 0;
  bool found = false;
  // The return value says whether the line was this key at all; found says whether it carried a
  // value.
  if (!IniKeyParse(e, "deviobadfiller=", "%l", &v, sizeof v, &found)) return false;
  Io().badFillerOn = found;
  // Without a value the previous filler stays stored and only the switch goes off.
  if (found) Io().badFiller = uint32_t(v);
  return true;
}

void Exclude(const char* v) {
  // The kind of the parsed range picks the exclusion set: 0 ATA, 1 BIOS, 2 DOS. Other kinds
  // exclude nothing.
  const DeviceRange r = ParseDeviceRange(v);
  switch (r.kind) {
    case 0: MarkDeviceRange(r, DevExcludedAtaDevices()); break;
    case 1: MarkDeviceRange(r, DevExcludedBiosDrives()); break;
    case 2: MarkDeviceRange(r, DevExcludedDosDrives()); break;
    default: break;
  }
}

SettingsKey ReadOnlyKey() {
  SettingsKey key = NumberKey("readonly=", [](int32_t v) {
    Dev().readOnly = v != 0;
    // Turning read-only on clears both edit modes, and their own handlers refuse to set them while
    // it is on. Turning it off again does not bring them back.
    if (v) Dev().devopenEditMode = Dev().devloadEditMode = false;
  });
  key.save = [] { return SettingsFlagText(Dev().readOnly); };
  return key;
}

// The records are overwritten in place, not replaced, because the registered flag keys stay bound
// to their fields.
void ResetDeviceSettings() {
  Dev() = DeviceSettings();
  Ata() = AtaSettings();
  Io() = IoParams();
  DevExcludedAtaDevices().reset();
  DevExcludedBiosDrives().reset();
  DevExcludedDosDrives().reset();
  AtaChannelConfigClear();
}

}  // namespace

// Flag keys take the fields themselves, so the records they name must live as long as the
// registration; the device record is a function-local static. Some keys feed two fields at once,
// as "ataresetifbusy=" does for the I/O defaults and the ATA settings. Retry counts are capped at
// kMaxRetries.
void RegisterDeviceSettings() {
  RegisterSettings(
      "device",
      {
          FlagKey("holdchanges=", Dev().holdChanges),
          NumberKey("master=", [](int32_t v) { Dev().expertMode = v != 0; }),
          ReadOnlyKey(),
          NumberKey("devopen_editmode=", [](int32_t v) { Dev().devopenEditMode = v && !Dev().readOnly; }),
          NumberKey("devload_editmode=", [](int32_t v) { Dev().devloadEditMode = v && !Dev().readOnly; }),
          FlagKey("devapply_ioparamsopt=", Dev().applyIoParams),
          FlagKey("devapply_editmodeopt=", Dev().applyEditMode),
          NumberKey("scsitimeout=", [](int32_t v) { Io().scsiTimeout = v; }),
          FlagKey("detectcpuspeed=", AtaWaitState().tscEnabled),
          {"enumdevs", AtaChannelDefinition},
          FlagKey("pciscan=", Ata().pciScan),
          NumberKey("pcidevsmask=", [](int32_t v) { Ata().pciDevsMask = uint8_t(v); }),
          NumberKey("atadetecttimeout=", [](int32_t v) { Ata().detectTimeout = TimeoutUnits(v); }),
          FlagKey("atadetectreset=", Ata().detectReset),
          NumberKey("atatimeout=", [](int32_t v) { Io().ataTimeout = MsToTimeoutUnits(v); }),
          NumberKey("atapitimeout=", [](int32_t v) { Io().atapiTimeout = MsToTimeoutUnits(v); }),
          FlagKey("ataresetifbusy=", Io().ataResetIfBusy, Ata().resetIfBusy),
          FlagKey("ataresetdetect=", Dev().ataResetDetect),
          NumberKey("atapipackettimeout=", [](int32_t v) { Ata().packetTimeout = TimeoutUnits(v); }),
          NumberKey("ataresettimeout=",
                    [](int32_t v) {
                      Ata().resetTimeout = TimeoutUnits(v);
                      // The I/O defaults hold a copy of the reset timeout; both are set here so
                      // that they agree.
                      Io().ataResetTimeout = Ata().resetTimeout;
                    }),
          FlagKey("dmawaitchannel=", Ata().dmaWaitChannel),
          FlagKey("dmareqintr=", Ata().dmaReqIntr),
          FlagKey("dmatestingstatus=", Ata().dmaTestingStatus),
          FlagKey("dmacheckdevstatus=", Ata().dmaCheckDevStatus),
          NumberKey("deviopopupontry=", [](int32_t v) { Dev().errorPopupOnTry = v; }),
          // A second name of "deviopopupontry=": the same setting, not a delay.
          NumberKey("deviopopdelay=", [](int32_t v) { Dev().errorPopupOnTry = v; }),
          NumberKey("deviopopupdelay=", [](int32_t v) { Dev().errorPopupDelayMs = v; }),
          WordKey("queryioerrors=", [](uint16_t v) { Io().queryIoErrors = Io().queryIoErrorsCfg = v != 0; }),
          WordKey("querydrivenotready=", [](uint16_t v) { Io().queryNotReady = Io().queryNotReadyCfg = v != 0; }),
          WordKey("retries=", [](uint16_t v) { Io().retries = std::min<int32_t>(v, kMaxRetries); }),
          WordKey("seekretries=", [](uint16_t v) { Io().seekRetries = std::min<int32_t>(v, kMaxRetries); }),
          NumberKey("deviojump=", [](int32_t v) { Io().jumpSectors = v; }),
          FlagKey("deviojumpreturn=", Io().jumpReturn),
          NumberKey("devioskipfiller=", [](int32_t v) { Io().skipFiller = uint32_t(v); }),
          {"deviobadfiller=", BadFiller},
          NumberKey("buffer=", [](int32_t v) { Io().bufferBytes = std::clamp(v, 0, kMaxBuffer); }),
          NumberKey("dblbuffer=",
                    [](int32_t v) {
                      // Clamping comes before the cast: -1 becomes 4096, where a direct cast would
                      // give a huge unsigned number.
                      Dev().readAheadBytes = uint32_t(std::clamp(v, kMinDoubleBuffer, kMaxDoubleBuffer));
                    }),
          NumberKey("diskcache=", [](int32_t v) { Dev().diskCacheBytes = DiskCacheSizeFromSetting(uint32_t(v)); }),
          FlagKey("diskcacheforce=", Dev().diskCacheForce),
          LongKey("diskmaxmodsize=",
                  [](int64_t v) {
                    // Values outside 32 bits saturate instead of wrapping: -1 becomes 0, which the
                    // next step raises to 2048, and 5000000000 becomes UINT32_MAX, which leaves
                    // the limit as it is.
                    const uint32_t value = v < 0 ? 0 : v > int64_t(UINT32_MAX) ? UINT32_MAX : uint32_t(v);
                    // The limit in force is an input, so repeated keys can only tighten it:
                    // 1048576 followed by 4194304 stays 1048576. Only a reset restores the
                    // default.
                    Dev().maxModBytes = MaxModSizeFromSetting(Dev().maxModBytes, value);
                  }),
          TextKey("exclude=", kRangeBytes, Exclude),
          FlagKey("displayCHS=%l", Dev().displayChs),
      },
      ResetDeviceSettings);
}

}  // namespace zova
