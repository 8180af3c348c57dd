#include "app/settings_load.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

#include "app/accelerators.h"
#include "app/app_paths.h"
#include "app/ini_text.h"
#include "app/main_state.h"
#include "app/settings_file.h"
#include "app/settings_values.h"
#include "app/shell_settings.h"
#include "base/codepage.h"
#include "base/codepage_convert.h"
#include "base/console_events.h"
#include "base/dos_system.h"
#include "base/format_settings.h"
#include "base/keyboard.h"
#include "base/mem.h"
#include "base/mouse.h"
#include "base/parse.h"
#include "base/screen.h"
#include "base/screen_font.h"
#include "base/strings.h"
#include "base/utf.h"
#include "base/video.h"
#include "device/ata_channel_desc.h"
#include "device/ata_units.h"
#include "device/ata_wait.h"
#include "device/device_settings.h"
#include "device/device_units.h"
#include "device/enumerate.h"
#include "device/io_params.h"
#include "editor/editor_settings.h"
#include "fs/ext_btrfs/ext_settings.h"
#include "fs/fat/fat_settings.h"
#include "fs/ntfs/ntfs_settings.h"
#include "partition/model.h"
#include "partition/partition_settings.h"
#include "partition/rebuild.h"
#include "recovery/recovery_settings.h"
#include "scan/fs/fs_scan_settings.h"
#include "scan/raw/raw_scan_settings.h"
#include "scan/scan_settings.h"
#include "ui/colors.h"
#include "ui/drop_down.h"
#include "ui/glyphs.h"
#include "ui/scroll_bar.h"
#include "volume/volume_settings.h"

namespace zova {
namespace {

constexpr int kTaskTextBytes = 1023;
constexpr int kPathBytes = 259;
constexpr int kCodepageNameBytes = 256;
constexpr int kAccelNameMax = 255;
constexpr int32_t kMaxRetries = 9999;
constexpr int32_t kMaxBuffer = 2097152;
constexpr int32_t kMinDoubleBuffer = 4096;
constexpr int32_t kMaxDoubleBuffer = 33554432;
constexpr int32_t kMinRecalcStep = 4096;
constexpr int32_t kMinFileCache = 2;
constexpr int kPaletteDivisor = 4;
constexpr int kListFrame = 0x80;

MainState& M() { return *Main(); }

// A key with a "%l", "%h" or "%I" value; apply runs when a value was given.
template <class T, class F>
bool Number(const char* e, const char* key, const char* format, F apply) {
  T v = 0;
  bool found = false;
  if (!IniKeyParse(e, key, format, &v, sizeof v, &found)) return false;
  if (found) apply(v);
  return true;
}
template <class F>
bool L(const char* e, const char* key, F apply) {
  return Number<int32_t>(e, key, "%l", apply);
}
template <class F>
bool H(const char* e, const char* key, F apply) {
  return Number<uint16_t>(e, key, "%h", apply);
}
template <class F>
bool Q(const char* e, const char* key, F apply) {
  return Number<int64_t>(e, key, "%I", apply);
}
// A flag: any value other than 0 is on.
template <class... Targets>
bool Flag(const char* e, const char* key, Targets&... targets) {
  return L(e, key, [&](int32_t v) { ((targets = decltype(+targets)(v != 0)), ...); });
}
template <class F>
bool Text(const char* e, const char* key, int capacity, F apply) {
  std::string value(size_t(capacity) + 1, '\0');
  if (!IniKeyString(e, key, value.data(), capacity)) return false;
  apply(value.c_str());
  return true;
}
// Copies a text that is not empty into a field that is still empty.
bool FirstText(const char* e, const char* key, char* field, int capacity) {
  return Text(e, key, capacity, [&](const char* v) {
    if (!field[0]) StrLCopyCount(field, v, capacity);
  });
}

void SetExpertMode(bool on) {
  Shell().debugMode = on;
  DevSettings().expertMode = on;
  PartSettings().expertMode = on;
  VolSettings().expertMode = on;
  ScanSettingsInForce().expertMode = on;
  FsScanSettingsInForce().expertMode = on;
  RawScanSettingsInForce().expertMode = on;
}

void SetRecalcStep(int32_t v) {
  const int32_t step = v < kMinRecalcStep ? kMinRecalcStep : FloorPowerOfTwo(v);
  ScanSettingsInForce().recalcStep = step;
  FsScanSettingsInForce().recalcStep = step;
  RawScanSettingsInForce().recalcStep = step;
}

int32_t Clamp(int32_t v, int32_t low, int32_t high) { return std::min(std::max(v, low), high); }

bool NoTaskYet() { return M().startupTaskKind == kStartupTaskNone; }

void SetTask(int32_t kind, const char* text) {
  M().startupTaskKind = kind;
  StrLCopyCount(M().startupTaskText, text, kTaskTextBytes);
}

void StartupSelectDisk(const char* v) {
  MainState& m = M();
  m.startupTaskKind = kStartupTaskOpen;
  m.startupTaskMode = kStartupSelectDisk;
  m.startupInterface = -2;
  m.startupAccessMode = -1;
  switch (std::toupper(static_cast<unsigned char>(v[0]))) {
    case 'A':
    case 'B':
    case 'D': {
      const DeviceRange r = ParseDeviceRange(v);
      m.startupInterface = r.kind;
      m.startupAccessMode = r.kind == 2 ? 1 : r.kind == 1 ? r.mode : -1;
      break;
    }
    case 'I': m.startupInterface = -1; break;
    case 'O': m.startupInterface = m.startupAlternativeInterface = -2; break;
    case 'R': m.startupTaskMode = kStartupConstructRaid; break;
    default: break;
  }
}

void Exclude(const char* v) {
  const DeviceRange r = ParseDeviceRange(v);
  switch (r.kind) {
    case 0: MarkDeviceRange(r, DevExcludedAtaDevices()); break;
    case 1: MarkDeviceRange(r, DevExcludedBiosDrives()); break;
    case 2: MarkDeviceRange(r, DevExcludedDosDrives()); break;
    default: break;
  }
}

void LoadCodepageTables(const char* v) {
  char16_t path[kPathBytes + 1];
  ExpandAppPath(TextPtr(v), path, kPathBytes);
  CodepageFileLoad(path);
}

void LoadScreenFont(const char* v) {
  MainState& m = M();
  if (m.screenFontPath[0] || !v[0]) return;
  char16_t wide[kPathBytes + 1];
  char path[kPathBytes * 3 + 1];
  ExpandAppPath(TextPtr(v), wide, kPathBytes);
  WideToOem(wide, path, int(sizeof path) - 1);
  int height = m.screenFontRows > 0 ? m.screenFontRows : 0;
  uint8_t* glyphs = ScreenFontFind(path, 0, &height);
  if (!glyphs) return;
  ScreenSetFont(glyphs, height);
  StrLCopyCount(m.screenFontPath, v, kPathBytes);
}

void SetPalette(const char* v) {
  uint8_t bytes[kPaletteBytes] = {};
  const int n = ParseByteList(v, bytes, kPaletteBytes);
  if (n == 0) return;
  for (uint8_t& b : bytes) b = uint8_t(b / kPaletteDivisor);
  std::memcpy(M().palette, bytes, sizeof bytes);
  MemFreeAndNil(ScreenPalette);
  ScreenPalette = static_cast<uint8_t*>(MemDup(bytes, sizeof bytes));
}

void SetColors(const char* v) {
  uint32_t values[kColorCount];
  const int n = ParseHexList(v, values, kColorCount);
  uint32_t table[kColorCount];
  for (int i = 0; i < kColorCount; ++i) {
    table[i] = ColorGet(i);
    if (i < n && values[i] != 0) table[i] = (values[i] & 0xFF) | ((values[i] >> 8) & 0xFF) << 16;
  }
  ColorSetTable(table, kColorCount);
}

template <int N>
bool CharList(const char* e, const char* key, int kind) {
  return Text(e, key, 255, [&](const char* v) {
    uint8_t bytes[N];
    const int n = ParseCharList(v, bytes, N);
    if (n > 0) UiGlyphSetTable(kind, bytes, n);
  });
}

template <int N>
bool ByteList(const char* e, const char* key, uint8_t* target, int* count = nullptr) {
  return Text(e, key, 255, [&](const char* v) {
    uint8_t bytes[N];
    const int n = ParseByteList(v, bytes, N);
    std::copy(bytes, bytes + n, target);
    if (count && n > 0) *count = n;
  });
}

bool AtaChannelDefinition(const char* e) {
  constexpr char kKey[] = "enumdevs";
  if (std::strncmp(e, kKey, sizeof kKey - 1) != 0) return false;
  const char* equals = std::strchr(e, '=');
  int32_t n = 0;
  if (!equals || ParseFormatted(std::string(e + sizeof kKey - 1, equals).c_str(), "%l", &n, sizeof n, false) != 0)
    return false;
  AtaChannelConfigParse(n, equals + 1);
  return true;
}

// On: frame bit 80h set and 20h clear; off: the reverse.
void SetDialogFrame(bool on) {
  constexpr uint32_t kFrameOn = 0x80;
  constexpr uint32_t kFrameOff = 0x20;
  DlgFrameSetting = on ? (DlgFrameSetting | kFrameOn) & ~kFrameOff : (DlgFrameSetting | kFrameOff) & ~kFrameOn;
}

bool AccelByCommand(const char* e) {
  if (std::strncmp(e, "accelcmd[", 9) != 0) return false;
  int32_t command = 0;
  const char* rest = std::strstr(e, "]=");
  if (!rest || ParseFormatted(std::string(e + 9, rest).c_str(), "%l", &command, sizeof command, false) != 0)
    return false;
  UserAccelAdd(uint16_t(command), rest + 2, false);
  return true;
}

bool AccelByName(const char* e) {
  if (std::strncmp(e, "accel[", 6) != 0) return false;
  const char* name = e + 6;
  const char* close = std::strchr(name, ']');
  if (close && close[1] == '=' && close - name <= kAccelNameMax) UserAccelRebind(std::string(name, close).c_str(), close + 2);
  return true;
}

IoParams& Io() { return IoParamsDefaults(); }
DeviceSettings& Dev() { return DevSettings(); }

using KeyHandler = bool (*)(const char* entry);

// In the order they are tried; the first that takes an entry handles it.
const KeyHandler kKeys[] = {
    [](const char* e) { return Flag(e, "iniautosave=", M().autoSaveSettings); },
    [](const char* e) { return Flag(e, "holdchanges=", Dev().holdChanges); },
    [](const char* e) { return L(e, "master=", [](int32_t v) { SetExpertMode(v != 0); }); },
    [](const char* e) { return Q(e, "devscan_except_at=", [](int64_t v) { ScanSettingsInForce().exceptionPosition = v; }); },
    [](const char* e) {
      return L(e, "devscan_logcompat=", [](int32_t v) {
        ScanSettingsInForce().logCompat = FsScanSettingsInForce().logCompat = v != 0;
        ScanSettingsInForce().logCompatSecond = v == 2;
      });
    },
    [](const char* e) {
      return L(e, "readonly=", [](int32_t v) {
        Dev().readOnly = v != 0;
        if (v) Dev().devopenEditMode = Dev().devloadEditMode = false;
      });
    },
    [](const char* e) { return L(e, "devopen_editmode=", [](int32_t v) { Dev().devopenEditMode = v && !Dev().readOnly; }); },
    [](const char* e) { return L(e, "devload_editmode=", [](int32_t v) { Dev().devloadEditMode = v && !Dev().readOnly; }); },
    [](const char* e) { return Flag(e, "devapply_ioparamsopt=", Dev().applyIoParams); },
    [](const char* e) { return Flag(e, "devapply_editmodeopt=", Dev().applyEditMode); },
    [](const char* e) { return Flag(e, "partapply_ioparamsopt=", PartSettings().applyIoParams); },
    [](const char* e) { return Flag(e, "partapply_editmodeopt=", PartSettings().applyEditMode); },
    [](const char* e) { return L(e, "dbg_fsnoname_addmulti=", [](int32_t v) { ExtSettingsInForce().debugNonameAddMulti = v; }); },
    [](const char* e) {
      return L(e, "dbg_fsmain_addmulti=", [](int32_t v) {
        VolSettings().debugMainAddMulti = NtfsSettingsInForce().debugMainAddMulti = v;
        ExtSettingsInForce().debugMainAddMulti = v;
      });
    },
    [](const char* e) { return L(e, "scsitimeout=", [](int32_t v) { Io().scsiTimeout = v; }); },
    [](const char* e) { return Flag(e, "detectcpuspeed=", AtaWaitState().tscEnabled); },
    AtaChannelDefinition,
    [](const char* e) { return Flag(e, "pciscan=", AtaSettingsInForce().pciScan); },
    [](const char* e) { return L(e, "pcidevsmask=", [](int32_t v) { AtaSettingsInForce().pciDevsMask = uint8_t(v); }); },
    [](const char* e) {
      return L(e, "atadetecttimeout=", [](int32_t v) { AtaSettingsInForce().detectTimeout = uint16_t(MsToTimeoutUnits(v)); });
    },
    [](const char* e) { return Flag(e, "atadetectreset=", AtaSettingsInForce().detectReset); },
    [](const char* e) { return L(e, "atatimeout=", [](int32_t v) { Io().ataTimeout = MsToTimeoutUnits(v); }); },
    [](const char* e) { return L(e, "atapitimeout=", [](int32_t v) { Io().atapiTimeout = MsToTimeoutUnits(v); }); },
    [](const char* e) { return Flag(e, "ataresetifbusy=", Io().ataResetIfBusy, AtaSettingsInForce().resetIfBusy); },
    [](const char* e) { return Flag(e, "ataresetdetect=", Dev().ataResetDetect); },
    [](const char* e) {
      return L(e, "atapipackettimeout=", [](int32_t v) { AtaSettingsInForce().packetTimeout = uint16_t(MsToTimeoutUnits(v)); });
    },
    [](const char* e) {
      return L(e, "ataresettimeout=", [](int32_t v) {
        AtaSettingsInForce().resetTimeout = uint16_t(MsToTimeoutUnits(v));
        Io().ataResetTimeout = AtaSettingsInForce().resetTimeout;
      });
    },
    [](const char* e) { return Flag(e, "dmawaitchannel=", AtaSettingsInForce().dmaWaitChannel); },
    [](const char* e) { return Flag(e, "dmareqintr=", AtaSettingsInForce().dmaReqIntr); },
    [](const char* e) { return Flag(e, "dmatestingstatus=", AtaSettingsInForce().dmaTestingStatus); },
    [](const char* e) { return Flag(e, "dmacheckdevstatus=", AtaSettingsInForce().dmaCheckDevStatus); },
    [](const char* e) { return Flag(e, "readdump=", PartReadDumpSetting); },
    [](const char* e) { return L(e, "deviopopupontry=", [](int32_t v) { Dev().errorPopupOnTry = v; }); },
    [](const char* e) { return L(e, "deviopopdelay=", [](int32_t v) { Dev().errorPopupOnTry = v; }); },
    [](const char* e) { return L(e, "deviopopupdelay=", [](int32_t v) { Dev().errorPopupDelayMs = v; }); },
    [](const char* e) {
      return H(e, "queryioerrors=", [](uint16_t v) { Io().queryIoErrors = Io().queryIoErrorsCfg = v != 0; });
    },
    [](const char* e) {
      return H(e, "querydrivenotready=", [](uint16_t v) { Io().queryNotReady = Io().queryNotReadyCfg = v != 0; });
    },
    [](const char* e) { return H(e, "retries=", [](uint16_t v) { Io().retries = std::min<int32_t>(v, kMaxRetries); }); },
    [](const char* e) {
      return H(e, "seekretries=", [](uint16_t v) { Io().seekRetries = std::min<int32_t>(v, kMaxRetries); });
    },
    [](const char* e) { return L(e, "deviojump=", [](int32_t v) { Io().jumpSectors = v; }); },
    [](const char* e) { return Flag(e, "deviojumpreturn=", Io().jumpReturn); },
    [](const char* e) { return L(e, "devioskipfiller=", [](int32_t v) { Io().skipFiller = uint32_t(v); }); },
    [](const char* e) {
      int32_t v = 0;
      bool found = false;
      if (!IniKeyParse(e, "deviobadfiller=", "%l", &v, sizeof v, &found)) return false;
      Io().badFillerOn = found;  // an empty value turns the filling off
      if (found) Io().badFiller = uint32_t(v);
      return true;
    },
    [](const char* e) { return L(e, "buffer=", [](int32_t v) { Io().bufferBytes = Clamp(v, 0, kMaxBuffer); }); },
    [](const char* e) {
      return L(e, "dblbuffer=", [](int32_t v) { Dev().readAheadBytes = uint32_t(Clamp(v, kMinDoubleBuffer, kMaxDoubleBuffer)); });
    },
    [](const char* e) { return L(e, "diskcache=", [](int32_t v) { Dev().diskCacheBytes = DiskCacheSizeFromSetting(uint32_t(v)); }); },
    [](const char* e) { return Flag(e, "diskcacheforce=", Dev().diskCacheForce); },
    [](const char* e) {
      return Q(e, "diskmaxmodsize=", [](int64_t v) {
        const uint32_t value = v < 0 ? 0 : v > int64_t(UINT32_MAX) ? UINT32_MAX : uint32_t(v);
        Dev().maxModBytes = MaxModSizeFromSetting(Dev().maxModBytes, value);
      });
    },
    [](const char* e) {
      return Text(e, "startupcopy=", kTaskTextBytes, [](const char* v) {
        if (NoTaskYet()) SetTask(kStartupTaskCopy, v);
      });
    },
    [](const char* e) {
      return Text(e, "startupdev=", kTaskTextBytes, [](const char* v) {
        if (!NoTaskYet() || !v[0]) return;
        SetTask(kStartupTaskOpen, v);
        M().startupTaskMode = kStartupOpenDevice;
      });
    },
    [](const char* e) {
      return Text(e, "startupraid=", kTaskTextBytes, [](const char* v) {
        if (!NoTaskYet()) return;
        SetTask(kStartupTaskOpen, v);
        M().startupTaskMode = v[0] ? kStartupOpenRaidFile : kStartupConstructRaid;
      });
    },
    [](const char* e) {
      return Text(e, "startupimage=", kTaskTextBytes, [](const char* v) {
        if (!NoTaskYet() || !v[0]) return;
        M().startupTaskKind = kStartupTaskOpen;
        M().startupTaskMode = kStartupOpenImage;
        Utf8ToWideN(v, M().selectDisk.imagePath, -1, kSelectDiskImagePathUnits);
      });
    },
    [](const char* e) {
      return Text(e, "startup=", kTaskTextBytes, [](const char* v) {
        if (NoTaskYet() && v[0]) StartupSelectDisk(v);
      });
    },
    [](const char* e) { return Text(e, "exclude=", 255, Exclude); },
    [](const char* e) { return Flag(e, "queryclosedevice=%l", M().askBeforeClosingDevices); },
    [](const char* e) {
      return L(e, "showpartitions=%l", [](int32_t v) {
        Shell().showPartitions = v;
        M().openPartitionsAfterSelection = v != 2;
      });
    },
    [](const char* e) { return Flag(e, "partsearchold=%l", PartSearchOldSetting); },
    [](const char* e) { return Flag(e, "volpopupdialogs=%l", Shell().volumePopupDialogs); },
    [](const char* e) { return FirstText(e, "editortemplates=", EditorSettingsInForce().templateFiles, kPathBytes); },
    [](const char* e) { return Flag(e, "editmode=%l", EditorSettingsInForce().editMode); },
    [](const char* e) {
      return Text(e, "usecodepage=", kCodepageNameBytes, [](const char* v) {
        if (M().useCodepage == -1 && v[0]) M().useCodepage = int32_t(CodepageNumberFromName(v));
      });
    },
    [](const char* e) {
      return Text(e, "oemcodepage=", kCodepageNameBytes, [](const char* v) {
        if (M().oemCodepage == -1 && v[0]) M().oemCodepage = int32_t(CodepageNumberFromName(v));
      });
    },
    [](const char* e) { return Flag(e, "substnamesutf8=%l", RecoverySettingsInForce().substNamesUtf8); },
    [](const char* e) { return Q(e, "splitfilesize=%I", [](int64_t v) { RecoverySettingsInForce().splitFileSize = v; }); },
    [](const char* e) { return Text(e, "loadcptables=", kPathBytes, LoadCodepageTables); },
    [](const char* e) { return FirstText(e, "loadlngfiles=", M().languageFolderPattern, kPathBytes); },
    [](const char* e) { return FirstText(e, "lngfile=", M().languageFile, kPathBytes); },
    [](const char* e) {
      return H(e, "applylngcodepage=", [](uint16_t v) {
        if (M().applyLanguageCodepageGiven) return;
        M().applyLanguageCodepage = v != 0;
        M().applyLanguageCodepageGiven = 1;
      });
    },
    [](const char* e) { return H(e, "translitenable=", [](uint16_t v) { TranslitEnable = v != 0; }); },
    [](const char* e) { return H(e, "viewtranslit=", [](uint16_t v) { ViewTranslit = v != 0; }); },
    [](const char* e) { return H(e, "rtlapply=", [](uint16_t v) { M().rightToLeftOn = v != 0; }); },
    AccelByCommand,
    AccelByName,
    [](const char* e) {
      return L(e, "mainwndsplit=", [](int32_t v) {
        if (v >= 0 && v <= kMaxWindowSplit) Shell().mainWindowSplit = v;
      });
    },
    [](const char* e) {
      return L(e, "partwndsplit=", [](int32_t v) {
        if (v >= 0 && v <= kMaxWindowSplit) Shell().partitionWindowSplit = v;
      });
    },
    [](const char* e) { return FirstText(e, "vgafonts=", M().screenFontCollectionPath, kPathBytes); },
    [](const char* e) { return Text(e, "vgafont=", kPathBytes, LoadScreenFont); },
    [](const char* e) {
      return H(e, "vgafontrows=%h", [](uint16_t v) {
        if (M().screenFontRows == -1) M().screenFontRows = v;
      });
    },
    [](const char* e) { return Text(e, "vgapalette=", 255, SetPalette); },
    [](const char* e) {
      return Text(e, "fillsecreport=", kPathBytes, [](const char* v) {
        if (std::strchr(v, '.')) ExpandAppPath(TextPtr(v), M().fillReportTemplate, kPathBytes);
      });
    },
    [](const char* e) { return Flag(e, "enumfilesfirst=%l", VolSettings().filesFirst); },
    [](const char* e) {
      return L(e, "maxrecoverdepth=%l", [](int32_t v) {
        if (v > 0) RecoverySettingsInForce().maxFolderDepth = v;
      });
    },
    [](const char* e) { return Flag(e, "recovermaybreakblock=%l", RecoverySettingsInForce().mayBreakBlock); },
    [](const char* e) { return L(e, "fatdirentryaccept=%l", [](int32_t v) { FatSettingsInForce().dirEntryAccept = v; }); },
    [](const char* e) { return Flag(e, "fatinvdirtotree=%l", FatSettingsInForce().invalidDirsToTree); },
    [](const char* e) { return Flag(e, "fatfoundtoroot=%l", FatSettingsInForce().foundToRoot); },
    [](const char* e) { return Flag(e, "fsscan2_10=%l", Shell().oldSearch); },
    [](const char* e) {
      return L(e, "volumeseachblock=%l", [](int32_t v) {
        if (v > 0) SetRecalcStep(v);
      });
    },
    [](const char* e) { return L(e, "showvolumesnum=%l", [](int32_t v) { ScanSettingsInForce().volumesShown = v; }); },
    [](const char* e) {
      return L(e, "fatmaxvolumes=%l", [](int32_t v) {
        if (v > 0) FsScanSettingsInForce().maxFatVolumes = v;
      });
    },
    [](const char* e) {
      return L(e, "ntfsmaxvolumes=%l", [](int32_t v) {
        if (v > 0) FsScanSettingsInForce().maxNtfsVolumes = v;
      });
    },
    [](const char* e) {
      return L(e, "ntfsmaxprocstarts=%l", [](int32_t v) {
        if (v > 0) FsScanSettingsInForce().maxNtfsProcStarts = v;
      });
    },
    [](const char* e) {
      return L(e, "ntfsmaxmftruns=%l", [](int32_t v) {
        if (v > 0) FsScanSettingsInForce().maxMftRuns = std::min(v, kMaxMftRunsLimit);
      });
    },
    [](const char* e) {
      return L(e, "ntfsmaxprocmftruns=%l", [](int32_t v) {
        if (v > 0) FsScanSettingsInForce().maxProcMftRuns = std::min(v, kMaxMftRunsLimit);
      });
    },
    [](const char* e) {
      return L(e, "ntfsmaxindxrecs=%l", [](int32_t v) {
        if (v >= 0) FsScanSettingsInForce().maxIndxRecords = v;
      });
    },
    [](const char* e) { return Flag(e, "ntfsthoroughsearch=%l", FsScanSettingsInForce().thoroughSearch); },
    [](const char* e) {
      return L(e, "ntfsmftshift=%l", [](int32_t v) {
        if (v >= 0) FsScanSettingsInForce().mftShift = v == 0 ? 0 : FloorPowerOfTwo(std::min(v, kMaxMftShift));
      });
    },
    [](const char* e) {
      return L(e, "ntfsrestrunlen=%l", [](int32_t v) {
        NtfsSettingsInForce().restoredRunLength = FsScanSettingsInForce().restoredRunLength = v;
      });
    },
    [](const char* e) {
      return L(e, "filecachesize=%l", [](int32_t v) {
        if (v > kMinFileCache) VolSettings().fileCacheSize = v;
      });
    },
    [](const char* e) {
      return L(e, "panelsortflags=%l", [](int32_t v) { VolSettings().panelSortFlags = uint32_t(v) & kPanelSortFlagsMask; });
    },
    [](const char* e) { return L(e, "maxtreechilditems=%l", [](int32_t v) { Shell().maxTreeChildItems = v; }); },
    [](const char* e) { return ByteList<kClusterMapCharCount>(e, "charclustermap=", Shell().clusterMapChars); },
    [](const char* e) { return ByteList<kRaidButtonCharCount>(e, "charraidbtns=", Shell().raidButtonChars); },
    [](const char* e) { return L(e, "dlgframe=%l", [](int32_t v) { SetDialogFrame(v != 0); }); },
    [](const char* e) { return L(e, "dlglistframe=%l", [](int32_t v) { DlgListFrame = v ? kListFrame : 0; }); },
    [](const char* e) { return CharList<7>(e, "charmarks=", kGlyphMarks); },
    [](const char* e) { return CharList<3>(e, "charbtnshadow=", kGlyphButtonShadow); },
    [](const char* e) { return CharList<8>(e, "charwframe=", kGlyphWindowFrame); },
    [](const char* e) { return CharList<8>(e, "charframe=", kGlyphFrame); },
    [](const char* e) { return CharList<4>(e, "charvscroll=", kGlyphVScroll); },
    [](const char* e) { return CharList<4>(e, "charhscroll=", kGlyphHScroll); },
    [](const char* e) { return CharList<2>(e, "chartree=", kGlyphTree); },
    [](const char* e) { return CharList<2>(e, "charprogress=", kGlyphProgress); },
    [](const char* e) { return Text(e, "colors=", kIniEntryBytes, SetColors); },
    [](const char* e) {
      return ByteList<kEditorColorCount>(e, "editorcolors=", EditorSettingsInForce().colors,
                                         &EditorSettingsInForce().colorCount);
    },
    [](const char* e) {
      return ByteList<kEditorColorCount>(e, "editorcolorsdark=", EditorSettingsInForce().colorsDark,
                                         &EditorSettingsInForce().colorDarkCount);
    },
    [](const char* e) { return L(e, "ckeventtick=%l", [](int32_t v) { CkEventTick = uint16_t(v); }); },
    [](const char* e) { return Flag(e, "biosoutput=%l", ScreenBiosOutput); },
    [](const char* e) { return L(e, "mousehandler=%l", [](int32_t v) { MouseHandlerMode = v; }); },
    [](const char* e) { return L(e, "keyboardhandler=%l", [](int32_t v) { KeyboardHandlerMode = v; }); },
    [](const char* e) { return L(e, "kilobyte=%l", [](int32_t v) { SetKilobyteSetting(uint32_t(v)); }); },
    [](const char* e) { return Flag(e, "displayCHS=%l", Dev().displayChs); },
    [](const char* e) {
      return L(e, "editorhexcolsnum=%l", [](int32_t v) {
        if (v >= 0) EditorSettingsInForce().hexColumns = std::min(v, kEditorHexMax);
      });
    },
    [](const char* e) {
      return L(e, "editorhexgroupsize=%l", [](int32_t v) {
        if (v >= 0) EditorSettingsInForce().hexGroupSize = std::min(v, kEditorHexMax);
      });
    },
};

}  // namespace

bool ApplySettingsEntry(const char* entry) {
  if (!entry[0] || entry[0] == ';' || entry[0] == '#' || entry[0] == '[') return false;
  for (KeyHandler handler : kKeys) {
    if (handler(entry)) return true;
  }
  return false;
}

void LoadSettings() {
  MainState& m = M();
  m.openPartitionsAfterSelection = Shell().showPartitions != 2;
  ParseSettingsCommandLine();
  std::string text;
  if (LoadIniFile(text, false)) {
    char entry[kIniEntryBytes + 1];
    size_t position = 0, start = 0, end = 0;
    bool lineBreak = false;
    while (IniReadEntry(text, &position, entry, kIniEntryBytes, &start, &end, &lineBreak)) ApplySettingsEntry(entry);
  }
  m.dosCodepageAtStart = DosGetCodePage();
}

}  // namespace zova
