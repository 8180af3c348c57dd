#include <algorithm>

#include "base/dos_file.h"
#include "base/dos_open.h"
#include "base/dos_wide.h"
#include "base/strings.h"
#include "copy/copy_log_read.h"
#include "copy/copy_resolve.h"
#include "copy/ui/copy_dialog.h"
#include "copy/ui/copy_ui.h"
#include "device/change_questions.h"
#include "device/layer.h"
#include "ui/button.h"
#include "ui/cluster.h"
#include "ui/control_wrappers.h"
#include "ui/input_line.h"
#include "ui/item_dialog.h"
#include "ui/message_box.h"
#include "ui/static_text.h"

namespace zova {
namespace {

constexpr uint32_t kError = kDlgOk | 0x2;
constexpr uint32_t kErrorLine = 0x20002;
constexpr uint32_t kQuestionNoDefault = 0x311;
constexpr int64_t kAskLogBytes = 524288000;
constexpr char kInvalidSource[] = "Invalid source parameters.";
constexpr char kInvalidDestination[] = "Invalid destination parameters.";
constexpr char kInvalidOffset[] = "Invalid offset for continuation.";
constexpr char kSelectDestination[] = "Select destination.";
constexpr char kCouldNotCreate[] = "Could not create";
constexpr char kCouldNotOpen[] = "Could not open";
constexpr char kLogFileLabel[] = "Log File:";
constexpr char kTruncateQuestion[] =
    "Destination file size is greater then the source size.\nDo you wish to truncate the destination file?";
constexpr char kPartialQuestion[] = "The source does not fit into the destination.\nDo you wish to copy partial information only?";
constexpr char kOverlapUnsupported[] = "Unsupported overlapping of the source and destination";
constexpr char kWrongDirection[] = "Wrong copy direction when source and destination overlap.";
constexpr char kSameFile[] = "The source and the destination are the same file.";
constexpr char kLogIsSourceOrDestination[] = "The log file must not be the source or the destination.";
constexpr char kSectorSizes[] =
    "Source and destination sector sizes are different.\nSource logical structure will be unavailable on the "
    "destination.\nAre you sure you wish to continue?";
constexpr char kCreateLog[] = "Do you wish to create a log file?";
constexpr char kNothingNew[] = "No new / skipped sectors to copy";
constexpr char kNoBad[] = "No bad sectors to retry copying";
constexpr char kOverwriteLog[] = "File exists already.\nDo you wish to overwrite it?";
constexpr char kErrorReading[] = "Error reading file";

bool Value(InputLine* field, int64_t& out) {
  out = int64_t(field->GetValue64());
  return field->valid;
}

// The file behind a handle, as the host knows it.
bool SameFile(int32_t a, int32_t b) {
  HandleInfo x, y;
  if (a < 0 || b < 0 || !DosHandleInfo(uint16_t(a), &x) || !DosHandleInfo(uint16_t(b), &y)) return false;
  return x.volumeSerial == y.volumeSerial && x.fileIndexHigh == y.fileIndexHigh && x.fileIndexLow == y.fileIndexLow;
}

// The DOS handle of the source's data: its file, or its image.
int32_t SourceHandle(const CopyParams& p) {
  if (p.srcfileptr) return p.srchandle;
  if (p.srcdev && DescIsOpenImage(p.srcdev->descriptor)) return p.srcdev->descriptor.imageHandle;
  return -1;
}

int32_t DestinationHandle(const CopyParams& p) {
  if (p.dstfileptr) return p.dsthandle;
  if (p.dstdev && DescIsOpenImage(p.dstdev->descriptor)) return p.dstdev->descriptor.imageHandle;
  return -1;
}

bool Refuse(View* owner, const char* message, uint32_t flags = kError) {
  MsgBoxId(owner, TextPtr(message), flags);
  return false;
}

}  // namespace

void CopyParamsCloseLog(CopyParams& p) {
  CopyRangeListFree(p.logranges);
  if (p.logopen && p.loghandle >= 0) DosCloseHandle(uint16_t(p.loghandle));
  p.loghandle = -1;
  p.logopen = false;
  p.copylogread = p.copylogbads = false;
}

void CopyParamsRelease(CopyParams& p) {
  CopyParamsCloseLog(p);
  if (p.srchandle > 0) DosCloseHandle(uint16_t(p.srchandle));
  p.srchandle = -1;
  p.srcfileptr = nullptr;
  CopyObjectRelease(p, p.srcobj);
  CopyObjectRelease(p, p.dstobj);
  if (p.srcdev != p.callerdev) CopyCloseDevice(p.srcdev);
  if (p.dstdev != p.callerdev && p.dstdev != p.srcdev) CopyCloseDevice(p.dstdev);
  p.srcdev = p.dstdev = nullptr;
  if (p.dsthandle > 0) DosCloseHandle(uint16_t(p.dsthandle));
  p.dsthandle = -1;
  p.dstfileptr = nullptr;
}

void CopySectorsDialog::Bind(CopyParams& p) {
  record = &p;
  logLoaded = false;
  ControlSetEnabled(p.callerobj != nullptr, editorButton);
  ControlSetEnabled(p.callerobj != nullptr && p.callersellen > 0, selectionButton);
  ControlSetEnabled(false, parametersButton);
  ControlSetValue(p.copyback ? 1 : 0, reverseBox);
  char16_t* log = p.copylog;
  logName->SetData(&log);
  LogControlsUpdate();
  const DeviceObject* units = p.srcdev ? p.srcdev : p.dstdev;
  const int64_t unitBytes = units ? units->blockSize : 512;
  intervalField->SetValue64(uint64_t(uint32_t(p.copylogblock / unitBytes)));
  if (p.srcdev || p.srcfileptr) {
    if (p.srcdev && !p.srcobj && !p.srcfileptr && p.srctotal != 0 &&
        (p.srcobjofs != 0 || p.srctotal != p.srcdev->geometry.totalSectors * int64_t(p.srcdev->blockSize)) &&
        SectorRangeObjectInit(*p.srcdev, scratch, p.srcobjofs, p.srctotal)) {
      const int64_t ofs = p.srcofs - p.srcobjofs, size = p.srcsize;
      SetObject(true, false, scratch);
      p.srcofs = ofs;
      p.srcsize = size;
      p.srcobjofs = 0;
    } else if (p.srcdev && !p.srcobj && !p.srcfileptr) {
      WStrLCopy(p.srctext, p.srcdevname, kCopyTextUnits - 1);
    }
    ControlSetEnabled(p.srcdev != nullptr, parametersButton);
    ShowSourceRange();
  } else if (p.callerdev && p.callerinbytes && SectorRangeObjectInit(*p.callerdev, scratch, p.srcofs, p.srcsize)) {
    // The caller's byte range (a partition) is the source, as a range of its own.
    SetObject(true, false, scratch);
  } else if (p.callerdev) {
    const int64_t ofs = p.srcofs, size = p.srcsize;
    SetDevice(true, p.callerdev, true);
    p.srcofs = ofs;
    p.srcsize = size;
    ShowSourceRange();
  }
  if (p.dstdev && !p.dstobj && p.dstdevname[0] && !p.dstfileptr) WStrLCopy(p.dsttext, p.dstdevname, kCopyTextUnits - 1);
  ShowDestination();
  CopyDialogUpdateContinue(true);
  if (p.contofs) continueField->SetValue64(uint64_t(p.contofs / int64_t(ContinueUnit())));
}

bool CopySectorsDialog::CopyDialogValidateSource() {
  CopyParams& p = *record;
  int64_t start = 0, end = 0, count = 0;
  const int64_t unit = SourceUnit();
  bool ok = (p.srcdev || p.srcfileptr) && Value(startField, start) && Value(endField, end) &&
            Value(countField, count) && start >= 0 && start <= end && count > 0 && (unit == 1 || p.srcdev);
  if (ok) {
    const int64_t ofs = start * unit, size = count * unit;
    if (logLoaded && (ofs != p.srcofs || size != p.srcsize)) ok = false;
    p.srcofs = ofs;
    p.srcsize = size;
  }
  ok = ok && p.srcofs >= 0 && p.srcsize > 0 && p.srcofs < p.srctotal && p.srcofs + p.srcsize <= p.srctotal;
  if (!ok) {
    ShowPage(kCopyPageSides);
    return Refuse(this, kInvalidSource);
  }
  return true;
}

bool CopySectorsDialog::CopyDialogValidate(bool complete, bool apply) {
  CopyParams& p = *record;
  if (!CopyDialogValidateSource()) return false;
  auto page1 = [&](const char* message) {
    ShowPage(kCopyPageSides);
    return Refuse(this, message);
  };
  auto page2 = [&](const char* message, const char16_t* argument = nullptr) {
    ShowPage(kCopyPageParameters);
    if (argument) return MsgBoxIdArg(this, TextPtr(message), TextPtr(argument), kErrorLine | kDlgArgumentWide), false;
    return Refuse(this, message);
  };
  if (!p.dstdev && !p.dstfileptr) return page1(kSelectDestination);
  if (apply) {
    p.copyback = ControlGetValue(reverseBox) != 0;
    int64_t v = 0;
    if (p.dstofsused && p.dstdev) {
      if (!Value(destStartField, v)) return page1(kInvalidDestination);
      p.dstofs = v * int64_t(DestUnit());
    } else if (!p.dstofsused) {
      p.dstofs = 0;
    }
  }
  CopyResolved r;
  if (!p.dstfileptr && !CopyObjectResolveRange(p, false, false, r)) return page1(kInvalidDestination);
  // A destination file or log that is the source itself would destroy what
  // is copied; two devices over one image are one disk (the overlap test).
  const bool oneImage = SameFile(SourceHandle(p), DestinationHandle(p));
  if (oneImage && (p.dstfileptr || p.srcfileptr)) return page1(kSameFile);
  if (p.logopen && (SameFile(p.loghandle, SourceHandle(p)) || SameFile(p.loghandle, DestinationHandle(p))))
    return page2(kLogIsSourceOrDestination);
  if (p.dstfileptr) {
    if (complete && p.dstofs + p.srcsize < p.dsttotal && MsgBoxId(this, TextPtr(kTruncateQuestion), kQuestionNoDefault) != kCmdYes)
      return false;
  } else {
    if (!CheckWriteAllowed(p.dstdev)) return ShowPage(kCopyPageSides), false;
    if (p.dstofs >= p.dsttotal) return page1(kInvalidDestination);
  }
  if (apply) {
    int64_t v = 0;
    if (p.contused) {
      if (!Value(continueField, v)) return page2(kInvalidOffset);
      p.contofs = v * int64_t(ContinueUnit());
    } else {
      p.contofs = 0;
    }
  }
  if (p.srcdev && p.dstdev) {
    uint8_t direct = 0;
    CopyResolved s, d;
    const bool same = DevSameDevice(*p.srcdev, *p.dstdev, direct);
    if (!same && oneImage) direct = p.srcdev->blockSize == p.dstdev->blockSize;
    if (same || oneImage) {
      if (!direct) return page1(kOverlapUnsupported);
      if (CopyObjectResolveRange(p, true, false, s) && CopyObjectResolveRange(p, false, false, d) && s.lba != d.lba &&
          d.lba + d.count > s.lba && s.lba + s.count > d.lba && p.copyback != (s.lba < d.lba))
        return page1(kWrongDirection);
    }
  }
  if (complete && !p.dstfileptr && p.dstofs + p.srcsize > p.dsttotal &&
      MsgBoxId(this, TextPtr(kPartialQuestion), kQuestionNoDefault) != kCmdYes)
    return false;
  if (p.contofs < 0 || (p.copyback ? p.contofs > p.srcsize : p.contofs >= p.srcsize)) return page2(kInvalidOffset);
  const uint32_t boxes = uint32_t(ControlGetValue(logUse));
  if (bool(boxes & 1) != p.copylogread || bool(boxes & 2) != p.copylogbads) {
    ShowPage(kCopyPageParameters);
    MsgBoxIdArg(this, TextPtr(kCouldNotCreate), TextPtr(kLogFileLabel), kErrorLine);
    return false;
  }
  if (complete && !CopyDialogPrepareLog()) return ShowPage(kCopyPageParameters), false;
  if (apply) {
    int64_t v = 0;
    const DeviceObject* d = p.srcdev ? p.srcdev : p.dstdev;
    if (!Value(intervalField, v)) {
      ShowPage(kCopyPageParameters);
      DialogFocusControl(this, intervalField);
      return Refuse(this, "Invalid input.");
    }
    p.copylogblock = int64_t(int32_t(v)) * (d ? d->blockSize : 512);
  }
  const bool continues = p.copyback ? p.contofs < p.srcsize : p.contofs > 0;
  if (complete && apply && p.srcdev && p.srcinsectors && p.dstdev && p.srcdev->blockSize != p.dstdev->blockSize &&
      !continues && !CopyLogInUse(p) && MsgBoxId(this, TextPtr(kSectorSizes), kQuestionNoDefault) != kCmdYes) {
    CopyParamsCloseLog(p);
    return false;
  }
  return WriteSplitDefinition();
}

bool CopySectorsDialog::CopyDialogPrepareLog() {
  CopyParams& p = *record;
  if (!p.copylog[0]) {
    CopyParamsCloseLog(p);
    if (ControlGetValue(logBox) != 0) {
      MsgBoxIdArg(this, TextPtr(kCouldNotCreate), TextPtr(kLogFileLabel), kErrorLine);
      return false;
    }
    if (p.srcdev && p.srcsize >= kAskLogBytes && MsgBoxId(this, TextPtr(kCreateLog), kDlgYes | kDlgNo | 1) != kCmdNo)
      return false;
    return true;
  }
  bool existing = p.logopen;
  if (!p.logopen) {
    p.loghandle = DosOpenWide(p.copylog, kDosModeReadWrite);
    existing = p.loghandle >= 0;
    // A log that exists but cannot be opened for update is never replaced.
    if (!existing && IsFileWide(p.copylog, nullptr)) {
      MsgBoxIdArg(this, TextPtr(kCouldNotOpen), TextPtr(p.copylog), kErrorLine | kDlgArgumentWide);
      return false;
    }
    if (!existing) p.loghandle = DosCreateWide(p.copylog, 0);
    p.logopen = p.loghandle >= 0;
  }
  if (existing) {
    if (p.copylogread && p.logsummary.complete && !p.copylogbads) return Refuse(this, kNothingNew);
    if (p.copylogread && p.copylogbads && p.logranges.errorTotal == 0) return Refuse(this, kNoBad);
    if (!p.copylogread) {
      if (MsgBoxIdArg(this, TextPtr(kOverwriteLog), TextPtr(p.copylog), kQuestionNoDefault | kDlgArgumentWide) != kCmdYes) {
        CopyParamsCloseLog(p);
        return false;
      }
      DosSeekIfOpen(uint16_t(p.loghandle), kDosSeekStart, 0);
      DosTruncateAtPosition(uint16_t(p.loghandle));
    }
  }
  if (!p.logopen) {
    MsgBoxIdArg(this, TextPtr(kCouldNotCreate), TextPtr(p.copylog), kErrorLine | kDlgArgumentWide);
    return false;
  }
  // The run appends after what was read.
  DosSeekIfOpen(uint16_t(p.loghandle), kDosSeekEnd, 0);
  return true;
}

bool CopyLogLoad(View* owner, CopyParams& p, bool showStatistics) {
  if (p.logranges.count() > 0) return true;
  if (!p.copylog[0]) {
    MsgBoxIdArg(owner, TextPtr(kCouldNotOpen), TextPtr(kLogFileLabel), kErrorLine);
    return false;
  }
  if (!p.logopen) {
    p.loghandle = DosOpenWide(p.copylog, kDosModeReadWrite);
    p.logopen = p.loghandle >= 0;
    if (!p.logopen) {
      MsgBoxIdArg(owner, TextPtr(kCouldNotOpen), TextPtr(p.copylog), kErrorLine | kDlgArgumentWide);
      return false;
    }
  }
  CopyRangeListFree(p.logranges);
  DosSeekIfOpen(uint16_t(p.loghandle), kDosSeekStart, 0);
  if (!CopyLogRead(owner, true, p.loghandle, CopySourceBase(p), p.srcsize, p.logunit, p.logsummary, p.logranges) ||
      p.logranges.count() == 0) {
    MsgBoxIdArg(owner, TextPtr(kErrorReading), TextPtr(p.copylog), kErrorLine | kDlgArgumentWide);
    CopyRangeListFree(p.logranges);
    p.copylogread = p.copylogbads = false;
    return false;
  }
  if (showStatistics) CopyLogStatisticsShow(owner, p);
  return true;
}

bool CopySectorsDialog::CopyDialogUseLog(bool showStatistics) {
  CopyParams& p = *record;
  if (!CopyDialogValidateSource()) return false;
  if (!CopyLogLoad(this, p, showStatistics)) {
    p.copylogread = p.copylogbads = false;
    ControlSetValue(0, logUse);
    return false;
  }
  ControlSetEnabled(false, logName);
  if (!p.logsummary.complete) {
    p.copylogbads = false;
    ControlSetValue(p.copylogread ? 1 : 0, logUse);
    ClusterSetEnabledItems(logUse, 1);
  } else {
    ClusterSetEnabledItems(logUse, 3);
  }
  logLoaded = true;
  for (InputLine* f : {startField, countField, endField}) ControlSetEnabled(false, f);
  return true;
}

bool CopySectorsDialog::CopyDialogApplyLogChoice(bool autoStart) {
  CopyParams& p = *record;
  const uint32_t boxes = uint32_t(ControlGetValue(logUse));
  p.copylogread = boxes & 1;
  p.copylogbads = (boxes & 2) != 0;
  if (!p.copylogread) {
    CopyDialogUpdateContinue(true);
    return true;
  }
  if (!CopyDialogUseLog(!autoStart)) return false;
  const CopyLogSummary& s = p.logsummary;
  const bool suggests = ((!s.complete && s.gapleft) || (p.copylogbads && s.pastcomplete && s.badleft)) && s.suggestofs >= 0;
  if (!suggests) {
    CopyDialogUpdateContinue(true);
    return true;
  }
  p.copyback = s.lastrunreverse;
  ControlSetValue(p.copyback ? 1 : 0, reverseBox);
  CopyDialogUpdateContinue(true);
  continueField->SetValue64(uint64_t(s.suggestofs / int64_t(ContinueUnit())));
  return true;
}

}  // namespace zova
