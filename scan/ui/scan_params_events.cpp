// What the Scan Parameters dialog does with the user's changes: the kind
// boxes and what follows from them, the new-scan question, the partition
// pick, the autosave path and the checks before a scan starts.
#include <algorithm>

#include "base/answers.h"
#include "base/command_ids.h"
#include "base/dos_wide.h"
#include "base/format.h"
#include "base/message_ids.h"
#include "device/sector_forms.h"
#include "partition/device_part.h"
#include "partition/ui/partitions_dialog.h"
#include "scan/scan_hooks.h"
#include "scan/ui/scan_params_dialog.h"
#include "scan/ui/scan_params_parts.h"
#include "ui/button.h"
#include "ui/cluster.h"
#include "ui/combo_box.h"
#include "ui/events.h"
#include "ui/file_dialog.h"
#include "ui/input_line.h"
#include "ui/item_dialog.h"
#include "ui/message_box.h"
#include "ui/static_text.h"
#include "ui/view_draw.h"
#include "ui/view_state.h"
#include "volume/fs_module.h"
#include "volume/scan_results.h"

namespace zova {
namespace {

using namespace scan_params;

constexpr uint32_t kErrorBox = 2;
constexpr uint32_t kQuestionBox = 1;
// The file name is passed as wide text, and No is the default, so a hasty Enter keeps the existing
// log.
constexpr uint32_t kOverwriteFlags = kDlgArgumentWide | kDlgYes | kDlgNo | kDlgNegativeDefault | kQuestionBox;
constexpr uint32_t kFileDialogFlags = 1;
// Leaves one unit of a path buffer for the terminating zero that TypedPath writes.
constexpr int32_t kPathChars = kScanPathUnits - 1;
const char kLogMask[] = "*.log";
const char16_t kFullScanLog[] = u"fullscan.log";
// Must stay as long as the full scan name: the copy in ScanParamsAutosaveToggle takes its length
// from that one for both.
const char16_t kRaidScanLog[] = u"raidscan.log";

void SetHint(ScanParamsDialog& d, uint16_t text) {
  d.hint->SetText(text, false);
  ViewRedraw(d.hint);
}

// Changes one item and keeps the rest of the options. The caller makes sure that calcOptions
// exists.
void SetCalcItem(ScanParamsDialog& d, uint32_t item, bool on) {
  const uint32_t v = ClusterGetValue(d.calcOptions);
  ClusterSetValue(d.calcOptions, on ? v | item : v & ~item);
}

// The scanner boxes changed (changed: the kind of the box, -1 for another
// control of the kind logic).
void KindsChanged(ScanParamsDialog& d, const View* from, int32_t changed) {
  ScanParamsDialogRecord& r = *d.params;
  // The click is already in the boxes here; "before" means before this function adjusts them.
  const uint32_t before = SelectedKinds(d);
  bool autoRaw = false;
  if (from == d.calcOptions) {
    changed = -1;
    // Raw signatures need the raw scanner. Ticking the calculation while Raw is off is handled as
    // a change of Raw, with autoRaw marking that its box has not been set yet.
    if ((ClusterGetValue(d.calcOptions) & kScanCalcRawSignatures) && !(before & Bit(kScanKindRaw))) {
      changed = kScanKindRaw;
      autoRaw = true;
    }
  }
  const bool rawChanged = changed == kScanKindRaw && !autoRaw;
  bool follow = rawChanged && d.calcOptions;
  const bool nowOn = changed >= 0 && Selected(d.kindBoxes[size_t(changed)]);
  // No question is due without an earlier scan, for a kind that scan already had, or for clearing
  // a box. With old kinds Raw and A, clearing A and ticking it again are silent, while ticking B
  // asks. The autoRaw test keeps the still empty Raw box from passing as a cleared one.
  const bool silent = !r.old || (changed >= 0 && ((r.old->kinds & Bit(changed)) || (!autoRaw && !nowOn)));
  if (silent || ScanParamsAskNewScan(d)) {
    // rawFinished is read after the question on purpose: a Yes resets it, and Raw may then be
    // switched on for the new scan.
    if (!r.rawFinished && autoRaw) SetBox(d.kindBoxes[kScanKindRaw], true);
  } else {
    if (!r.rawFinished) follow = false;
    if (changed >= 0 && !autoRaw) SetBox(d.kindBoxes[size_t(changed)], false);
  }
  // Read again, because the lines above may have set or cleared a box.
  const uint32_t kinds = SelectedKinds(d);
  const bool raw = kinds & Bit(kScanKindRaw);
  if (r.mode & kScanParamsNormal) Enable(d.rawTypes, raw);
  if (!r.rawFinished && follow) SetCalcItem(d, kScanCalcRawSignatures, raw);
  UpdateScanButton(d);
  // The RAID bit is masked out, as it does not count as a scanner here. While Raw stays on and
  // another box changes, the hint is left as it was.
  if ((kinds & ~Bit(kScanKindRaid)) == 0) {
    SetHint(d, kMsgReadDocsHint);
  } else if (!raw && (kinds & r.rawHintKinds)) {
    SetHint(d, kMsgRawImprovesHint);
  } else if (!raw || rawChanged || autoRaw) {
    SetHint(d, kMsgRawFindsMoreHint);
  }
  if (changed >= 0 && (kinds & ~Bit(kScanKindRaid)) != 0) {
    // Each change of a kind sets the reading mode afresh, replacing a manual choice. Raw alone,
    // when listed as linear-only, gives 0; adding B brings back the record's default.
    const bool linearOnly = (kinds & ~r.linearOnlyKinds & ~Bit(kScanKindRaid)) == 0;
    ClusterSetValue(d.jumping, linearOnly ? 0 : uint32_t(r.jumpingDefault) & 1);
  }
  d.kindMask = kinds;
}

// Sorts a changed control to its rule. commandKind is the kind when a command toggled the box, or
// -1 when a control sent the notice and the kind has to be looked up.
void BoxChanged(ScanParamsDialog& d, const View* from, int32_t commandKind) {
  if (from == d.autosave) {
    ScanParamsAutosaveToggle(d, Selected(d.autosave));
    return;
  }
  if (from == d.logOptions || !d.withKinds) return;
  ScanParamsDialogRecord& r = *d.params;
  if (from == d.restart) {
    const uint32_t v = ClusterGetValue(d.restart);
    if (d.newScanFlags & kScanRestart) {
      ClusterSetValue(d.restart, v | kScanRestart);  // agreed once, it stays
    } else if ((v & kScanRestart) && !ScanParamsAskNewScan(d)) {
      ClusterSetValue(d.restart, v & ~kScanRestart);
    }
    return;
  }
  if (from == d.jumping) {
    // Any change of the reading mode departs from the earlier scan, so a No puts back that scan's
    // mode.
    if (r.old && !ScanParamsAskNewScan(d)) ClusterSetValue(d.jumping, uint32_t(r.old->jumping) & 1);
    return;
  }
  if (RaidMode(d)) {
    UpdateScanButton(d);
    return;
  }
  int32_t changed = commandKind;
  // Stops at the first match, or at once if the command already named the kind.
  for (int32_t k = 0; k < kScanKindCount && changed < 0; ++k)
    if (d.kindBoxes[size_t(k)] == from) changed = k;
  if (changed < 0 && from != d.calcOptions) return;
  KindsChanged(d, from, changed);
}

void PickPartition(ScanParamsDialog& d) {
  // The first press only reveals the range inputs; the chooser opens on the next one.
  if (d.wholeDisk) {
    ScanParamsSetWholeDisk(d, false);
    return;
  }
  ScanParamsDialogRecord& r = *d.params;
  DeviceObject& device = *r.device;
  const uint32_t bytes = SectorBytes(d);
  const int64_t first = InputValue(d.first), last = InputValue(d.last);
  int64_t start = first * bytes;
  // The last sector is inclusive, hence the + 1: sectors 0 to 999,999 of 512 bytes make
  // 512,000,000 bytes.
  int64_t length = (last + 1 - first) * bytes;
  uint8_t type = 0;
  DeviceObjectPart part(device);
  if (!PartSelectRange(start, part, &type, length)) return;
  const bool kinds = d.withKinds && !RaidMode(d);
  uint32_t chosen = 0;
  bool jump = false;
  // Type 0 names no single file system, so the kinds come from the partitions within the range.
  // Otherwise the type gives one kind, with Raw always added; a type without a scan kind leaves
  // Raw alone.
  if (kinds && type == 0) {
    chosen = ScanKindsFromPartitions(device, part.partitionList, jump, start, start + length);
  } else if (kinds) {
    const int32_t kind = FsModuleScanKind(FsTypeCode(type));
    chosen = Bit(kScanKindRaw) | (kind > 0 ? Bit(kind) : 0);
  }
  const BlockRange blocks = SectorRangeToBlocks(bytes, start, length);
  // Asked before any control changes, so a No leaves the dialog as it was. A pick inside the old
  // range that brings no new kind is silent.
  if (r.old && !(Inside(*r.old, blocks.first, blocks.last) && (chosen & ~r.old->kinds) == 0) &&
      !ScanParamsAskNewScan(d))
    return;
  SetInput(d.first, blocks.first);
  SetInput(d.last, blocks.last);
  if (kinds) {
    ClusterSetValue(d.jumping, jump ? 1 : 0);
    // The RAID box keeps its state, because a partition says nothing about it.
    for (int32_t k = 0; k < kScanKindCount; ++k)
      if (k != kScanKindRaid) SetBox(d.kindBoxes[size_t(k)], chosen & Bit(k));
    d.kindMask = chosen;
    if (r.mode & kScanParamsNormal) Enable(d.rawTypes, chosen & Bit(kScanKindRaw));
    UpdateScanButton(d);
  }
  ScanParamsRefreshRange(d, true);
}

// Copies the path input to out and returns its length, 0 when empty. The buffer needs
// kScanPathUnits units, terminator included.
int32_t TypedPath(const ScanParamsDialog& d, char16_t* out) {
  const int32_t n = d.path->ToWide(0, d.path->length, out, kPathChars);
  out[n] = 0;
  return n;
}

// True means the scan may go on: no path, no such file, or an explicit Yes. Any other end of the
// question counts as No.
bool CheckOverwrite(ScanParamsDialog& d) {
  char16_t typed[kScanPathUnits];
  if (TypedPath(d, typed) == 0) return true;
  uint32_t attributes = 0;
  if (!IsFileWide(typed, &attributes)) return true;
  return MsgBoxIdArg(&d, kMsgOverwriteQuestion, TextPtr(typed), kOverwriteFlags) == kAnswerYes;
}

}  // namespace

// Asks whether to start a new scan and, once agreed, records it for the rest of the run. Without
// an installed asker the answer is No. The callers undo or drop their change on false.
bool ScanParamsAskNewScan(ScanParamsDialog& d) {
  ScanAsker* asker = ScanAskerInstalled();
  ScanParamsDialogRecord& r = *d.params;
  bool clear = r.questionAnswered;
  if (!asker || !asker->StartNewScan(&d, clear)) return false;
  // Already answered with clearing: the box stays as it was chosen.
  if (r.questionAnswered) clear = true;
  // Later checks test this pointer, so clearing it ends the questions for this run. Callers must
  // not use the old values after a true result.
  r.old = nullptr;
  d.newScanFlags |= kScanRestart | (clear ? kScanClearResults : 0);
  if (d.restart) {
    ClusterSetValue(d.restart, ClusterGetValue(d.restart) | d.newScanFlags);
    SetRestartItems(d);
  }
  // A new scan reads the range again, so Raw and the signature calculation follow each other once
  // more.
  r.rawFinished = false;
  return true;
}

// Switches autosaving on by way of the file dialog, or off by emptying the path. It does nothing
// when the caller keeps no path. Browse also comes here with on set, so choosing a file ticks the
// box by itself.
void ScanParamsAutosaveToggle(ScanParamsDialog& d, bool on) {
  ScanParamsValues& v = *d.params->values;
  if (!v.logPath || v.logPath == d.ownPath || !d.path) return;
  Enable(d.path, on);
  Enable(d.frequency, on);
  Enable(d.logOptions, on);
  if (on) {
    char16_t typed[kScanPathUnits];
    const bool empty = TypedPath(d, typed) == 0;
    // An empty input gets a proposed name. It goes only into the file dialog, and cancelling
    // leaves the input empty.
    if (empty) std::char_traits<char16_t>::copy(typed, RaidMode(d) ? kRaidScanLog : kFullScanLog,
                                                 std::char_traits<char16_t>::length(kFullScanLog) + 1);
    if (FileDialogRun(&d, typed, kLogMask, kMsgLogFileTitle, kFileDialogFlags)) {
      d.path->SetText(TextPtr(typed), true);
    } else if (empty) {
      typed[0] = 0;
      d.path->SetText(TextPtr(typed), true);
    }
    ViewRedraw(d.path);
    char16_t shown[kScanPathUnits];
    // Looks at the input and not at the dialog's answer: after a cancel, a path entered earlier
    // still counts and autosaving stays on.
    if (TypedPath(d, shown) > 0) {
      ClusterSetValue(d.autosave, 1);
      return;
    }
  }
  // Reached when switched off and also when no path was chosen, so a ticked box always goes with a
  // path.
  d.path->SetText(TextPtr(u""), true);
  ViewRedraw(d.path);
  ClusterSetValue(d.autosave, 0);
  Enable(d.path, false);
  Enable(d.frequency, false);
  Enable(d.logOptions, false);
}

void ScanParamsDialog::OnEvent(UiEvent& event) {
  if (params && event.kind == kEventCommand) {
    const uint16_t code = event.code();
    if (code == kCmdDataLoaded) {
      // Opening set every control up afresh (a combo back to its first
      // item): what Bind loaded is shown again.
      LoadValues();
      Dialog::OnEvent(event);
      return;
    }
    if (code == kCmdScanParamsLoad || code == kCmdScanParamsRawTypes || code == kCmdScanParamsRaid) {
      const uint32_t needs = code == kCmdScanParamsLoad       ? kScanParamsOfferLoad
                             : code == kCmdScanParamsRawTypes ? kScanParamsNormal
                                                              : kScanParamsRaidCalc;
      // The command is consumed even if the mode does not allow it. For an allowed one EndModal
      // stores the values first, so the caller finds them in the record.
      UiEventClear(event, this);
      if (params->mode & needs) EndModal(code);
      return;
    }
    if (code == kCmdScanParamsPartition) {
      UiEventClear(event, this);
      PickPartition(*this);
      return;
    }
    if (code == kCmdScanParamsBrowse) {
      UiEventClear(event, this);
      ScanParamsAutosaveToggle(*this, true);
      return;
    }
    if (withKinds && code >= kCmdScanParamsKindFirst && code < kCmdScanParamsKindFirst + kScanKindCount) {
      UiEventClear(event, this);
      const int32_t kind = code - kCmdScanParamsKindFirst;
      Cluster* box = kindBoxes[size_t(kind)];
      // A command can arrive for a kind whose box is absent or disabled; it must not change the
      // selection.
      if (!box || !ViewIsEnabled(box)) return;
      SetBox(box, !Selected(box));
      BoxChanged(*this, box, kind);
      return;
    }
    if (code == kCmdValueChanged) {
      // These notices are not cleared and still go on to the base class below.
      if (const View* from = NoticeSender(event)) BoxChanged(*this, from, -1);
    } else if (code == kCmdTextChanged) {
      const View* from = NoticeSender(event);
      if (from == first || from == last) ScanParamsRefreshRange(*this, true);
    }
  }
  Dialog::OnEvent(event);
}

// Runs the checks for OK in order: numbers, disk bounds, scanners, then the questions, so nothing
// is asked about input that is refused anyway. Other commands go straight to the base class.
bool ScanParamsDialog::Valid(uint16_t command) {
  if (command != kCmdOk || !params) return Dialog::Valid(command);
  bool firstParsed = false, lastParsed = false;
  const int64_t f = InputValue(first, &firstParsed);
  const int64_t l = InputValue(last, &lastParsed);
  // Equal ends are accepted and mean a single sector.
  if (!firstParsed || !lastParsed || l < f) {
    MsgBoxId(this, kMsgInvalidInput, kErrorBox);
    return false;
  }
  const int64_t sectors = SectorCount(*this);
  // Sectors count from 0, so with 1,000,000 of them the highest valid one is 999,999, the limit
  // shown in the message.
  if (f >= sectors || l >= sectors) {
    ArgRecord args;
    MsgBoxIdFmt(this, kMsgInvalidSectors, args.u64(0).u64(uint64_t(sectors - 1)), kErrorBox);
    return false;
  }
  const uint32_t kinds = SelectedKinds(*this);
  if (withKinds && kinds == 0) return false;
  if (withKinds && params->values->logPath != ownPath && !CheckOverwrite(*this)) return false;
  if (const ScanParamsOldValues* old = params->old) {
    // The simple form may have no jumping control, and the mode is then not compared.
    const bool jumpingChanged = jumping && int32_t(ClusterGetValue(jumping) & 1) != old->jumping;
    const bool kindsAdded = withKinds && (kinds & ~old->kinds) != 0;
    // With an old range of 0 to 55, typing 50 to 60 asks and 50 to 55 does not.
    const bool differ = !Inside(*old, f, l) || jumpingChanged || kindsAdded;
    if (differ && !ScanParamsAskNewScan(*this)) return false;
  }
  return Dialog::Valid(command);
}

void ScanParamsDialog::EndModal(uint16_t command) {
  if (params && command != 0 && command != kCmdCancel) StoreValues();
  // Done after storing, and on cancel too. Otherwise the caller's record would keep a pointer into
  // this dialog, which dangles once the dialog is freed.
  if (params && params->values->logPath == ownPath) params->values->logPath = nullptr;
  Dialog::EndModal(command);
}

}  // namespace zova
