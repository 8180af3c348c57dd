/*
 * Settles how a volume is to be assembled: from what it holds itself, with found fragments, or
 * after a further scan. ModeQuestion works on the caller's options: Prepare gathers the enabled
 * modes and the presets, then Run loops over Ask until an answer holds, a scan is posted or the
 * user cancels. Ask may answer without a dialog. The fragments button, or a selection that cannot
 * be built, sends the loop round again, with choice_, level_ and enabled_ carrying the outcome
 * between passes. An accepted answer is written to the options; cancelling and scanning restore
 * the saved state first.
 */
#include "volume/ui/open_mode_dialog.h"

#include <vector>

#include "base/command_ids.h"
#include "base/message_ids.h"
#include "device/change_questions.h"
#include "ui/item_dialog.h"
#include "volume/reader.h"
#include "volume/scan_results.h"
#include "volume/volume_panel.h"
#include "volume/ui/fragment_class_controls.h"
#include "volume/ui/text_id_list.h"

namespace zova {

namespace {

constexpr uint32_t kHeaderFlags = 0x2C03;
constexpr uint16_t kHelpId = 4759;
// Both the button's command and the result by which Ask reports that the button ended the dialog.
constexpr int32_t kFragmentsResult = 7;
constexpr int32_t kModes = 4;
constexpr int32_t kGaugeWidth = 40;

constexpr int32_t Mode(VfsOpenMode m) { return int32_t(m); }

FsFragmentsDialogRunner g_fragmentsDialog = nullptr;

// A mode of -1 means that none is preset yet.
struct Choice {
  int32_t mode = -1;
  int32_t extra = 0;
  int32_t bits = 0;
};

// The state of one run of the question.
class ModeQuestion {
 public:
  ModeQuestion(View* owner, VfsAssemblyOptions& o, uint32_t flags) : owner_(owner), o_(o), flags_(flags) {}

  bool Run();

 private:
  bool Pure() const { return flags_ & kOpenModePureOnly; }
  bool SelectionPresent() const { return o_.selection && *o_.selection && (*o_.selection)->ItemCount() > 0; }
  // The link of the volume's scan result, by the result it was opened from
  // or by its key.
  bool LinkResult(ScanResultLink& link) const {
    // Callers must have checked scanModule; only the volume is tested here, and without one there
    // is no link.
    return o_.volume && o_.scanModule->ResultLink(VolumeScanResult(*o_.volume, *o_.scanModule, o_.firstKey), link);
  }
  void Prepare();
  // Nothing to assemble but a scan, and the device's scan of this file
  // system already covered the volume: a further scan finds nothing new
  // and ends in this question again.
  bool ScanWouldRepeat() const;
  int32_t Ask(Choice& c);
  void RequestScan(bool onlyMode);
  bool BuildSelection(int32_t level);
  void ShowFragments();
  // Puts the state back to the copy Prepare took and the marks back to the last saved ones.
  void Restore() {
    if (o_.state) *o_.state = saved_;
    if (o_.selection && *o_.selection) (*o_.selection)->RestoreMarks();
  }

  View* owner_;
  VfsAssemblyOptions& o_;
  uint32_t flags_;
  VfsAssemblyState saved_;
  uint32_t enabled_ = 0;
  bool resultsPresent_ = false;
  ScanCoverage coverage_;
  int32_t level_ = 0;
  int32_t defaultLevel_ = kVfsDefaultFoundLevel;
  Choice choice_;
  FsFragmentUse use_;
  FsFragmentClassState classes_;
};

void ModeQuestion::Prepare() {
  if (o_.pureResultsAvailable) {
    choice_.mode = Mode(VfsOpenMode::PureResults);
    enabled_ |= 1u << choice_.mode;
  }
  // Copied before the findings below are written to the state, so Restore takes those back as
  // well.
  if (o_.state) saved_ = *o_.state;
  // Clearing the module switches off the scan and fragment branches that follow. As o_ refers to
  // the caller's options, it stays cleared there too.
  if (Pure()) o_.scanModule = nullptr;
  if (!o_.scanModule || !o_.state) {
    if (o_.state) o_.state->wholeDeviceCovered = 0;
    return;
  }
  VfsAssemblyState& s = *o_.state;
  if (s.fragmentsChosen && o_.selection && *o_.selection) (*o_.selection)->RestoreMarks();
  // The earlier mode is preset only for a volume that was already assembled with fragments chosen;
  // a quick open ignores it.
  if (!(flags_ & (kOpenModeQuick | kOpenModePureOnly)) && o_.volume && o_.volume->vfsAssembled && s.fragmentsChosen)
    choice_.mode = s.chosenMode;
  ScanResultLink link;
  const bool linked = LinkResult(link);
  if (o_.volume) coverage_ = VolumeRangeScanCoverage(*o_.volume, o_.scanModule);
  s.wholeDeviceCovered = coverage_.wholeDevice;
  resultsPresent_ = SelectionPresent() || linked;
  s.resultsPresent = resultsPresent_;
  if (resultsPresent_) enabled_ |= 1u << Mode(VfsOpenMode::Default);
  if (o_.defaultLevel) defaultLevel_ = o_.defaultLevel;
  // A level kept from an earlier assembly wins over the default one. Zero means that none was
  // kept.
  if (!(flags_ & kOpenModeQuick) && s.foundLevel) {
    level_ = s.foundLevel;
  } else if (resultsPresent_) {
    choice_.mode = Mode(VfsOpenMode::Default);
    level_ = defaultLevel_;
  }
}

bool ModeQuestion::ScanWouldRepeat() const {
  // Only a question with no mode enabled can be cut short; when the caller offers the scan, the
  // user still gets to choose it.
  if (enabled_ != 0 || (flags_ & kOpenModeOfferScan) || !o_.volume || !o_.volume->device) return false;
  const ByteSpan extent = VfsReaderVolumeExtent(*o_.volume, false);
  return extent.size > 0 &&
         ScanResults().RangeCovered(o_.volume->device, 1u << o_.scanKind, extent.start, extent.start + extent.size);
}

// The dialog, or its answer without one; the ending command.
int32_t ModeQuestion::Ask(Choice& c) {
  if (ScanWouldRepeat()) {
    // The volume is assembled from what it holds itself, which may be nothing.
    c.mode = Mode(VfsOpenMode::PureResults);
    return kAnswerOk;
  }
  const bool foundModes = o_.state && !Pure() && (o_.selection || resultsPresent_);
  // A caption's position in the list is its mode's number, so the order quick, default, custom,
  // scan must be kept.
  std::vector<TextArg> captions{kMsgQuickScan};
  if (foundModes) {
    captions.push_back(kMsgDefaultVfs);
    captions.push_back(kMsgCustomMode);
  }
  if ((flags_ & kOpenModeOfferScan) || enabled_ == 0) {
    if (enabled_ == 0) c.mode = Mode(VfsOpenMode::Scan);
    enabled_ |= 1u << Mode(VfsOpenMode::Scan);
    while (int32_t(captions.size()) < kModes - 1) captions.push_back(kMsgCustomMode);
    // The scan caption has to land at index 3. When only the first caption was pushed, the loop
    // above adds two fillers to get it there.
    captions.push_back(coverage_.wholeDevice ? kMsgOtherResultsScan
                       : coverage_.scanned   ? kMsgContinueScan
                                             : kMsgOpenModeDialogFullVolumeScan);
  }
  // Custom can be picked only while it is the current mode; otherwise it is withdrawn until a
  // ladder step or the fragments dialog brings it back.
  if (c.mode == Mode(VfsOpenMode::Custom))
    enabled_ |= 1u << Mode(VfsOpenMode::Custom);
  else
    enabled_ &= ~(1u << Mode(VfsOpenMode::Custom));
  // Unless a scan is offered, pure results and custom do not count as alternatives: pure results
  // plus default leaves a count of one, so no mode cluster is shown.
  const uint32_t counted =
      (flags_ & kOpenModeOfferScan) ? enabled_ : enabled_ & ~((1u << Mode(VfsOpenMode::PureResults)) |
                                                               (1u << Mode(VfsOpenMode::Custom)));
  const bool showModes = __builtin_popcount(counted) >= 2 || (flags_ & kOpenModeOfferScan);
  const bool builtinBox = !o_.checkBoxCaptions && o_.scanModule && resultsPresent_ && !Pure();
  const bool boxes = (!Pure() || o_.checkBoxesWithPureResults) && (o_.checkBoxCaptions || builtinBox);
  const bool button = !Pure() && o_.scanModule && resultsPresent_ && o_.selection;
  c.extra = o_.chosenExtra;
  // resultsPresent_ is set only after Prepare has found a state, so builtinBox implies that
  // o_.state is there.
  c.bits = builtinBox ? o_.state->optionBit : o_.chosenCheckBoxes;
  // The extra choice and box bits are already in c, so a quick answer carries the caller's values
  // through.
  if (flags_ & kOpenModeQuick) {
    c.mode = resultsPresent_ ? Mode(VfsOpenMode::Default) : Mode(VfsOpenMode::PureResults);
    return kAnswerOk;
  }
  if (!showModes && o_.extraCount == 0 && !boxes && !button) return kAnswerOk;
  // A lone scan is answered without a dialog even if there are extra choices or boxes; Run then
  // posts the request.
  if (enabled_ == (1u << Mode(VfsOpenMode::Scan))) {
    c.mode = Mode(VfsOpenMode::Scan);
    return kAnswerOk;
  }
  // The items hold what Arg() gives, so the text lists stay in scope until the dialog has run.
  const TextIdList modes(captions);
  std::vector<TextArg> extraIds(o_.extraCaptions, o_.extraCaptions + o_.extraCount);
  const TextIdList extras(extraIds);
  std::vector<TextArg> boxIds = o_.checkBoxCaptions
                                    ? std::vector<TextArg>(o_.checkBoxCaptions, o_.checkBoxCaptions + o_.checkBoxCount)
                                    : std::vector<TextArg>{kMsgIndxMerging};
  const TextIdList boxList(boxIds);
  const bool gauge = o_.scanModule && resultsPresent_ && !Pure();
  std::vector<ItemRecord> items;
  // Nine items at most are added, so the vector does not reallocate.
  items.reserve(12);  // the references below stay valid
  const auto add = [&](TextArg text, intptr_t type) -> ItemRecord& {
    items.emplace_back();
    items.back().text = text;
    items.back().type = type;
    return items.back();
  };
  ItemRecord& header = add(kMsgAssemble, kItemHeader);
  header.flags = kHeaderFlags;
  header.command = kHelpId;
  // Taken before the page is added, so it is that page's own index; with -1 the gauge sits on the
  // dialog itself.
  const int32_t mainPage = boxes ? int32_t(items.size()) : -1;
  if (boxes) add(kMsgMain, kItemPage);
  add(kMsgAssemble, kItemLabel);
  int32_t modeItem = -1;
  // The record holds the mode, the extra choice and the check boxes.
  struct Values {
    int32_t mode, extra, bits;
  } values{c.mode, c.extra, c.bits};
  int32_t firstValue = 0;
  if (showModes) {
    modeItem = int32_t(items.size());
    ItemRecord& m = add(kItemNoLabel, kItemCluster);
    m.texts = modes.Arg();
    m.entryCount = int32_t(captions.size());
    m.enabledMask = enabled_;
    m.dataSize = 4;
  } else {
    firstValue = 1;
  }
  int32_t gaugeItem = 0;
  if (gauge) {
    // The class gauge with its "--" and "++"; it takes no value.
    gaugeItem = int32_t(items.size());
    ItemRecord& g = add(kItemNoLabel, kItemCustomArea);
    g.width = kGaugeWidth;
    g.rows = 1;
  }
  if (o_.extraCount > 0) {
    ItemRecord& e = add(kItemNoLabel, kItemCluster);
    e.texts = extras.Arg();
    e.entryCount = o_.extraCount;
    e.dataSize = 4;
  } else if (!showModes) {
    values.extra = values.bits;
  }
  if (boxes) {
    add(kMsgAdditional, kItemPage);
    ItemRecord& b = add(kItemNoLabel, kItemCluster);
    b.texts = boxList.Arg();
    b.entryCount = int32_t(boxIds.size());
    b.flags = kItemFlagCheckBoxes;
    b.dataSize = 4;
  }
  if (button) {
    // A button's text is its caption; a label would stand beside it.
    ItemRecord& b = add(kItemNoLabel, kItemButton);
    b.texts = kMsgFragmentsButton;
    b.command = uint16_t(kFragmentsResult);
  }
  use_.hasResults = resultsPresent_;
  // Each dialog needs a fresh state: the control pointers of the previous one must not be reused,
  // and changed has to start false.
  classes_ = FsFragmentClassState{};
  classes_.use = &use_;
  classes_.defaultClasses = uint32_t(defaultLevel_);
  classes_.enabledModes = enabled_;
  classes_.mode = c.mode;
  classes_.chosen = uint32_t(level_);
  classes_.gaugeOwnerItem = mainPage;
  classes_.modeItem = modeItem;
  classes_.gaugeItem = gaugeItem;
  if (gauge) {
    items[0].hook = FsFragmentClassControlsEvent;
    items[0].hookData = reinterpret_cast<uintptr_t>(&classes_);
  }
  // Without the mode cluster no item takes the mode, so the record starts at extra and shrinks
  // from 12 to 8 bytes.
  int32_t* record = &values.mode + firstValue;
  const int32_t result = ItemDialogRun(owner_, items.data(), int32_t(items.size()), record,
                                       uint32_t(sizeof(int32_t) * (3 - firstValue)));
  if (showModes) c.mode = values.mode;
  if (gauge && classes_.changed) {
    // The steps chose the classes, and the mode with them.
    level_ = int32_t(classes_.chosen);
    // The custom bit a step has set must survive into the next pass. classes_.mode also follows a
    // later pick in the cluster, and it is the only source of the mode when no cluster is shown.
    enabled_ = classes_.enabledModes;
    c.mode = classes_.mode;
  }
  c.extra = values.extra;
  c.bits = o_.extraCount > 0 || showModes ? values.bits : values.extra;
  return result;
}

void ModeQuestion::RequestScan(bool onlyMode) {
  // The question ends without an assembly here, so the caller's state goes back to what it was.
  Restore();
  ScanRequest request;
  request.device = o_.volume ? o_.volume->device : nullptr;
  request.kindMask = 1u << o_.scanKind;
  request.command = onlyMode ? 0 : kCmdAllFound;
  request.kind = coverage_.wholeDevice ? kScanRequestOtherResults
                 : coverage_.scanned   ? kScanRequestContinue
                                       : kScanRequestVolume;
  if (request.kind == kScanRequestVolume) request.volume = o_.volume;
  request.start = coverage_.start;
  request.end = coverage_.end;
  ScanResults().PostOpenObject(request);
}

bool ModeQuestion::BuildSelection(int32_t level) {
  if (!o_.selection) {
    // With no place for a selection, only the level is recorded, cut to levelMask if there is one:
    // 0x22C under 0x208 gives 0x208. A result of zero counts as failure.
    if (o_.state) o_.state->foundLevel = o_.state->levelMask ? (level & o_.state->levelMask) : level;
    return o_.state && o_.state->foundLevel != 0;
  }
  // The old selection and level go first, so a failure further down leaves neither behind.
  o_.selection->reset();
  if (o_.state) o_.state->foundLevel = 0;
  if (!o_.scanModule) return false;
  ScanResultLink link;
  if (!LinkResult(link)) return false;
  // The level is the class mask of the fragments the volume takes.
  if (level != 0) {
    // A level of 0 skips this and keeps the mask that came with the link.
    link.mask = uint32_t(level);
    link.enable = 1;
  }
  *o_.selection = o_.scanModule->BuildSelection(link, o_.scanModule->TakesUnmarked());
  if (o_.state) o_.state->foundLevel = level;
  if (o_.state && o_.state->levelMask == 0 && *o_.selection && (*o_.selection)->ItemCount() == 0)
    o_.selection->reset();
  return SelectionPresent();
}

void ModeQuestion::ShowFragments() {
  if (!o_.selection || !o_.state || !g_fragmentsDialog) return;
  // A selection the user has already accepted is shown again as it stands; rebuilding it would
  // lose its marks.
  if (!SelectionPresent() || !o_.state->fragmentsChosen) {
    if (!BuildSelection(level_)) return;
    if (o_.state->levelMask) o_.state->foundLevel &= o_.state->levelMask;
  }
  if (g_fragmentsDialog(owner_, **o_.selection) != kAnswerOk) return;
  // Accepting the fragments makes the next pass start in the custom mode, and fragmentsChosen lets
  // Run take this selection without a rebuild. Cancelling leaves the mode and level as they were.
  enabled_ |= 1u << Mode(VfsOpenMode::Custom);
  choice_.mode = Mode(VfsOpenMode::Custom);
  level_ = o_.state->foundLevel;
  o_.state->fragmentsChosen = 1;
}

bool ModeQuestion::Run() {
  Prepare();
  for (;;) {
    Choice c = choice_;
    const int32_t result = Ask(c);
    choice_ = c;
    if (result != kAnswerOk && result != kFragmentsResult) {
      Restore();
      return false;
    }
    const bool found = o_.state && (o_.selection || resultsPresent_);
    // The scan as the only mode is forced without a dialog: asking again
    // would give the same answer for ever.
    const bool onlyScan = enabled_ == (1u << Mode(VfsOpenMode::Scan));
    if (result == kAnswerOk && (found || onlyScan) && c.mode == Mode(VfsOpenMode::Scan)) {
      RequestScan(onlyScan);
      return false;
    }
    if (result == kAnswerOk && c.mode == Mode(VfsOpenMode::PureResults)) {
      // Assembling from the volume alone must not leave fragments or a level from an earlier
      // choice in the options.
      if (o_.selection) o_.selection->reset();
      if (o_.state) {
        o_.state->foundLevel = 0;
        o_.state->fragmentsChosen = 0;
      }
      break;
    }
    // Without a module or a state there is nothing to build, so the mode is accepted as it is.
    if (!o_.scanModule || !o_.state) break;
    if (result == kFragmentsResult) {
      ShowFragments();
      continue;
    }
    // Must come before the build below, which would replace the fragments picked by hand.
    if (c.mode == Mode(VfsOpenMode::Custom) && o_.state->fragmentsChosen && SelectionPresent()) break;
    if (c.mode == Mode(VfsOpenMode::Default) || c.mode == Mode(VfsOpenMode::Custom)) {
      // Default drops whatever level was set before; custom builds with the level the gauge left.
      if (c.mode == Mode(VfsOpenMode::Default)) level_ = defaultLevel_;
      if (BuildSelection(level_)) {
        o_.state->fragmentsChosen = 1;
        break;
      }
      // Nothing could be built: pure results is enabled and preset for the next pass, and the flag
      // is cleared so that no selection passes for an accepted one.
      level_ = 0;
      enabled_ |= 1u << Mode(VfsOpenMode::PureResults);
      choice_.mode = Mode(VfsOpenMode::PureResults);
      if (o_.selection) o_.selection->reset();
      o_.state->fragmentsChosen = 0;
    }
  }
  o_.chosenExtra = choice_.extra;
  o_.chosenCheckBoxes = choice_.bits;
  // These marks become the ones a later cancelled question returns to.
  if (o_.state && o_.state->fragmentsChosen && o_.selection && *o_.selection) (*o_.selection)->SaveMarks();
  if (o_.state) {
    // Only the built-in check box is kept in the state; the caller's own boxes go back through
    // chosenCheckBoxes alone.
    if (!o_.checkBoxCaptions && o_.scanModule) o_.state->optionBit = uint8_t(choice_.bits & 1);
    o_.state->chosenMode = choice_.mode;
  }
  o_.quickAssembly = (flags_ & kOpenModeQuick) ? 1 : 0;
  return true;
}

}  // namespace

// True means that the options hold an accepted answer. False means that the user cancelled or that
// a scan was posted instead, so nothing is to be assembled now.
bool RunOpenVolumeModeDialog(View* owner, VfsAssemblyOptions& options, uint32_t flags) {
  return ModeQuestion(owner, options, flags).Run();
}

// Until a runner is set, the fragments button only brings the question up again.
void SetFsFragmentsDialogRunner(FsFragmentsDialogRunner runner) { g_fragmentsDialog = runner; }

}  // namespace zova
