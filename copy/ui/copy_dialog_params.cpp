// The Copy Sectors dialog's copy parameters: "&Load..." and "&Save..." of
// its menu, and the file named at start-up, which may start the copy.
#include <memory>
#include <string>

#include "base/dos_file.h"
#include "base/dos_open.h"
#include "base/dos_wide.h"
#include "base/strings.h"
#include "base/text_reader.h"
#include "base/utf.h"
#include "copy/copy_params_file.h"
#include "copy/copy_resolve.h"
#include "copy/split_image.h"
#include "copy/ui/copy_dialog.h"
#include "copy/ui/copy_ui.h"
#include "device/desc_release.h"
#include "device/descriptor_line.h"
#include "device/device_settings.h"
#include "device/enumerate.h"
#include "device/script.h"
#include "ui/cluster.h"
#include "ui/control_wrappers.h"
#include "ui/item_dialog.h"
#include "ui/file_dialog.h"
#include "ui/message_box.h"

namespace zova {
namespace {

constexpr uint32_t kLineBytes = 1024;
constexpr uint32_t kErrorLine = 0x20002;
constexpr char kLoadTitle[] = "Load copy parameters";
constexpr char kSaveTitle[] = "Save copy parameters";
constexpr char kMasks[] = "*.ini";
constexpr char kSourceObjectNotLoaded[] = "Could not load source object";
constexpr char kDestObjectNotLoaded[] = "Could not load destination object";
constexpr char kSourceObjectNotStored[] = "Could not store source object";
constexpr char kDestObjectNotStored[] = "Could not store destination object";
constexpr char kScriptQuestion[] =
    "The copy parameters load a device I/O handler script, which can run programs.\nDo you wish to use it?";
constexpr char kOtherDestination[] =
    "The destination disk is not the one these copy parameters were saved for.\nCheck the setting before you start.";

// The last parameters file loaded or saved in this run.
struct LastParamsFile {
  char16_t path[kCopyPathUnits] = {};
  bool set = false;
};
LastParamsFile g_last;

DeviceObject* OpenFromLine(const std::string& line, const char16_t* base, bool writable) {
  DeviceProber prober;
  DeviceDescriptor d;
  if (!DevDescriptorFromTextEx(&prober, d, base, line.c_str(), writable)) {
    DescRelease(d);
    return nullptr;
  }
  DeviceObject* device = DevOpen(d);
  if (!device) DescRelease(d);
  return device;
}

}  // namespace

void CopySectorsDialog::LoadParamsDialog() {
  char16_t path[kCopyPathUnits] = {};
  WStrLCopy(path, g_last.path, kCopyPathUnits - 1);
  if (FileDialogRun(this, path, kMasks, TextPtr(kLoadTitle), 0)) LoadParamsFile(path);
}

void CopySectorsDialog::SaveParamsDialog() {
  CopyParams& p = *record;
  if (!CopyDialogValidate(false, true)) return;
  // A changed handler script is not part of the file.
  if (!IoParamsConfirmScript(p.srcioparams)) return;
  if (!g_last.set) {
    WStrLCopy(g_last.path, kCopyParamsDefaultName, kCopyPathUnits - 1);
    g_last.set = true;
  }
  char16_t path[kCopyPathUnits] = {};
  WStrLCopy(path, g_last.path, kCopyPathUnits - 1);
  if (!FileDialogRun(this, path, kMasks, TextPtr(kSaveTitle), kFileDlgSave)) return;
  const int handle = DosCreateWide(path, 0);
  if (handle < 0) {
    MsgBoxIdArg(this, TextPtr("Could not create"), TextPtr(path), kErrorLine);
    return;
  }
  CopyParamsNotStored notStored;
  const bool written = CopyParamsSave(p, path, uint16_t(handle), notStored);
  const bool closed = DosCloseHandle(uint16_t(handle));
  if (notStored.sourceObject) MsgBoxId(this, TextPtr(kSourceObjectNotStored), kErrorLine);
  if (notStored.destinationObject) MsgBoxId(this, TextPtr(kDestObjectNotStored), kErrorLine);
  if (written && closed)
    WStrLCopy(g_last.path, path, kCopyPathUnits - 1);
  else
    MsgBoxIdArg(this, TextPtr("Could not write to"), TextPtr(path), kErrorLine);
}

bool CopySectorsDialog::LoadParamsFile(const char16_t* path) {
  autoStart_ = false;
  const int handle = DosOpenWide(path, kDosModeRead);
  if (handle < 0) return false;
  TextReader reader;
  char buffer[kLineBytes];
  char line[kLineBytes + 1] = {};
  if (!TextReaderOpenBuf(&reader, uint16_t(handle), buffer, 0, '[', kLineBytes)) {
    DosCloseHandle(uint16_t(handle));
    return false;
  }
  CopyParamsFileValues v;
  IoParams io;
  IoParamsCopy(record->srcioparams, io, false);
  io.script = nullptr;
  const bool found = CopyParamsParse(&reader, line, this, io, v, path, !DevSettings().readOnly);
  TextReaderClose(&reader);
  const bool applied = found && ApplyParams(v, io, path);
  IoParamsFreeScript(io);  // a script that did not move into the record
  if (!applied) return false;
  WStrLCopy(g_last.path, path, kCopyPathUnits - 1);
  g_last.set = true;
  return true;
}

// As the dialog's own choices would; a device that does not open ends the
// loading there.
bool CopySectorsDialog::ApplyParams(const CopyParamsFileValues& v, IoParams& io, const char16_t* path) {
  CopyParams& p = *record;
  bool errors = false;
  // The sets of the RAID sections replace their sides first, so that the
  // object lines find their devices.
  for (const bool source : {true, false}) {
    if (DeviceObject* set = source ? v.srcraid : v.dstraid) {
      ClearSide(source);
      // A split image read back is named by its own definition, as when it
      // was made, not by the parameters file that held it.
      const std::u16string split = source ? std::u16string() : SplitImageBase(set->raidSet);
      if (!split.empty()) WStrLCopy(set->raidSet.path, SplitDefinitionName(split).c_str(), kDevPathUnits - 1);
      SetDevice(source, set, true);
    }
  }
  p.copylog[0] = 0;
  if (!v.srcraid && !v.srcdev.empty()) {
    DeviceObject* device = OpenFromLine(v.srcdev, path, false);
    if (!device) return false;
    ClearSide(true);
    SetDevice(true, device, true);
  }
  if (!v.dstraid && !v.dstdev.empty()) {
    DeviceObject* device = OpenFromLine(v.dstdev, path, !DevSettings().readOnly);
    if (!device) return false;
    ClearSide(false);
    SetDevice(false, device, true);
  }
  for (const bool source : {true, false}) {
    const std::optional<CopyParamsFileRange>& range = source ? v.srcobj : v.dstobj;
    if (!range) continue;
    DeviceObject* device = source ? p.srcdev : p.dstdev;
    if (!device) {
      MsgBoxId(this, TextPtr(source ? kSourceObjectNotLoaded : kDestObjectNotLoaded), kErrorLine);
      errors = true;
      continue;
    }
    if (source) DropLog(false);
    if (SectorRangeObjectInit(*device, scratch, range->first, range->length))
      SetObject(source, false, scratch);
    else
      errors = true;
  }
  if (!v.srcfile.empty() && !OpenSourceFile(v.srcfile.c_str())) errors = true;
  // An unattended resume asks nothing: its log says where the copy goes on.
  const bool unattended = v.copyautostart && v.copylogread;
  if (!v.dstfile.empty() && !OpenDestFile(v.dstfile.c_str(), !unattended)) errors = true;
  if (v.srcofs) p.srcofs = *v.srcofs;
  if (v.srcsize) p.srcsize = *v.srcsize;
  if (v.dstofs) p.dstofs = *v.dstofs;
  p.copyback = v.copyback;
  if (v.copylog) WStrLCopy(p.copylog, v.copylog->c_str(), kCopyPathUnits - 1);
  if (v.copylogblock && *v.copylogblock > 0) p.copylogblock = *v.copylogblock;
  if (v.ioparams) {
    // A script can run programs on the host: it is used only when the user
    // says so.
    if (io.script && MsgBoxId(this, TextPtr(kScriptQuestion), kDlgYes | kDlgNo) != kCmdYes) IoParamsFreeScript(io);
    IoParamsFreeScript(p.srcioparams);
    IoParamsCopy(io, p.srcioparams, true);
  }
  Bind(p);
  ControlSetValue((v.copylogread ? 1 : 0) | (v.copylogbads ? 2 : 0), logUse);
  bool start = v.copyautostart && v.copylogread && !errors;
  if (!CopyDialogApplyLogChoice(start)) start = false;
  CopyDialogUpdateContinue(true);
  autoStart_ = start && UnattendedStartAllowed(v) && CopyDialogValidate(true, false);
  return true;
}

// Nothing is written unattended to a disk that may not be the one the file
// was made for.
bool CopySectorsDialog::UnattendedStartAllowed(const CopyParamsFileValues& v) {
  if (CopyUnattendedStartAllowed(*record, v)) return true;
  if (record->dstdev) MsgBoxId(this, TextPtr(kOtherDestination), kErrorLine);
  return false;
}

bool CopySectorsDialog::LoadPreset(const char* presetfile) {
  char16_t path[kCopyPathUnits] = {};
  if (!presetfile || !presetfile[0] || Utf8ToWideN(presetfile, path, -1, kCopyPathUnits - 1) <= 0) return false;
  return LoadParamsFile(path) && autoStart_;
}

}  // namespace zova
