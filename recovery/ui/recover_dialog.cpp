#include "recovery/ui/recover_dialog.h"

#include <array>
#include <cstring>
#include <vector>

#include "base/strings.h"
#include "base/utf.h"
#include "recovery/recovery_asker.h"
#include "recovery/recovery_front.h"
#include "recovery/recovery_options.h"
#include "recovery/recovery_selection_text.h"
#include "ui/cluster.h"
#include "ui/events.h"
#include "ui/input_line.h"
#include "ui/item_dialog.h"

namespace zova {
namespace {

constexpr uint16_t kMsgSkipCheckQuestion = 1695;
constexpr uint16_t kMsgInvalidInput = 1470;
constexpr uint16_t kKeyCtrlS = 0x1F04;
constexpr int32_t kPathUnits = 259;
constexpr int32_t kNumberWidth = 20;
constexpr int32_t kDateWidth = 10;
constexpr uint32_t kBaseCategories = 0x0F;
constexpr char kDateFormat[] = "%04d-%02h-%02h";

// The buttons that count the selection without ending the dialog.
constexpr uint16_t kCmdRecoverSize = 1100;
constexpr uint16_t kCmdRecoverFileList = 1101;

// The switches' bits.
constexpr uint32_t kCreateReport = 0x1, kSubstitute = 0x2, kUtf8 = 0x4, kCalcInAdvance = 0x8, kSplit = 0x10;
constexpr uint32_t kOnlyDirectoriesWithFiles = 0x1, kKeepMarks = 0x2;

enum Item : int32_t {
  kHeader,
  kSourcePage,
  kScope,
  kCategories,
  kDestination,
  kButtonsGap,
  kSize,
  kFileList,
  kSectorList,
  kFilterPage,
  kNameOn,
  kNameMasks,
  kSizeOn,
  kMinSize,
  kMaxSize,
  kDateOn,
  kFromDate,
  kToDate,
  kIdOn,
  kMinId,
  kMaxId,
  kDirectoryBoxes,
  kOptionsPage,
  kSwitches,
  kSplitSize,
  kItems
};
// "Sector list..." ends the dialog with its own command.
static_assert(kItemCommandBase + kSectorList == kRecoverDialogSectorList);

// The dialog's record: each item's value follows the one before it, as
// the item dialog binds them.
class PackedRecord {
 public:
  void Bind(ItemRecord* items, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
      offsets_[size_t(i)] = bytes_.size();
      bytes_.resize(bytes_.size() + size_t(items[i].dataSize));
    }
  }
  template <class T>
  void Set(int32_t item, const T& value) {
    std::memcpy(bytes_.data() + offsets_[size_t(item)], &value, sizeof value);
  }
  template <class T>
  T Get(int32_t item) const {
    T value{};
    std::memcpy(&value, bytes_.data() + offsets_[size_t(item)], sizeof value);
    return value;
  }
  void* data() { return bytes_.data(); }
  uint32_t size() const { return uint32_t(bytes_.size()); }

 private:
  std::vector<uint8_t> bytes_;
  std::array<size_t, kItems> offsets_{};
};

struct DialogState {
  RecoveryRun* run = nullptr;
};

uint32_t ClusterOf(ItemRecord* items, int32_t item) {
  return items[item].control ? ClusterGetValue(static_cast<Cluster*>(items[item].control)) : 0;
}

// What the Recover button counts depends on the choices shown now.
void TakeChoices(RecoveryOptions& o, ItemRecord* items, RecoveryRun& run) {
  const uint32_t categories = ClusterOf(items, kCategories);
  if ((o.selection & kBaseCategories) != categories) run.precount = RecoveryPrecount{};
  o.selection = (o.selection & ~kBaseCategories) | categories;
  o.calcInAdvance = (ClusterOf(items, kSwitches) & kCalcInAdvance) != 0;
}

void RecoverHook(Dialog* dialog, UiEvent& event, ItemRecord* items) {
  auto& s = *reinterpret_cast<DialogState*>(static_cast<ItemDialog*>(dialog)->hookData);
  RecoveryOptions& o = *s.run->options;
  if (event.kind == kEventKeyDown && event.keyWord() == kKeyCtrlS) {
    if (!o.skipDestinationCheck && RecoveryQuestion(kMsgSkipCheckQuestion, nullptr, 0) == kRecoveryAnswerYes)
      o.skipDestinationCheck = 1;
    UiEventClear(event, dialog);
    return;
  }
  if (event.kind != kEventCommand) return;
  const uint16_t command = event.code();
  if (command == kCmdTextChanged && event.info() == uintptr_t(items[kDestination].control)) {
    o.skipDestinationCheck = 0;
  } else if (command == kCmdValueChanged && event.info() == uintptr_t(items[kCategories].control)) {
    s.run->precount = RecoveryPrecount{};
  } else if (command == kCmdRecoverSize || command == kCmdRecoverFileList) {
    UiEventClear(event, dialog);
    TakeChoices(o, items, *s.run);
    RecoverPrecount(*s.run, command == kCmdRecoverFileList, true, 0);
  } else if (command == kCmdEnding && event.info() == kCmdOk) {
    TakeChoices(o, items, *s.run);
    if (!RecoverDialogAccept(*s.run)) UiEventClear(event, dialog);
  }
}

ItemRecord Page(const char* caption) {
  ItemRecord r;
  r.type = kItemPage;
  r.text = TextPtr(caption);
  return r;
}

ItemRecord Checks(TextArg label, const char* texts, int32_t count) {
  ItemRecord r;
  r.text = label;
  r.type = kItemCluster;
  r.texts = TextPtr(texts);
  r.entryCount = count;
  r.flags = kItemFlagCheckBoxes;
  r.dataSize = sizeof(uint32_t);
  return r;
}

ItemRecord Input(TextArg label, const char* format, int32_t width, int32_t size) {
  ItemRecord r;
  r.text = label;
  r.type = reinterpret_cast<intptr_t>(format);
  r.width = width;
  r.dataSize = size;
  return r;
}

ItemRecord Button(TextArg label, const char* caption, uint16_t command) {
  ItemRecord r;
  r.text = label;
  r.type = kItemButton;
  r.texts = TextPtr(caption);
  r.command = command;
  return r;
}

void Layout(ItemRecord* items, const char* scopeText, DialogState& state) {
  items[kHeader].type = kItemHeader;
  items[kHeader].text = TextPtr("Recover");
  items[kHeader].flags = kDlgOk | kDlgCancel;
  items[kHeader].hook = RecoverHook;
  items[kHeader].hookData = reinterpret_cast<uintptr_t>(&state);
  items[kSourcePage] = Page("Source and Destination");
  items[kScope].text = TextPtr(scopeText);
  items[kCategories] = Checks(TextPtr("File Categories:"), "normal\0removed\0found\0found removed\0", 4);
  items[kDestination].text = TextPtr("Recover to a directory on another disk:");
  items[kDestination].type = kItemFolder;
  items[kDestination].maxLength = kPathUnits;
  items[kDestination].dataSize = sizeof(char16_t*);
  items[kButtonsGap].type = kItemSpacer;
  items[kSize] = Button(kItemNoLabel, "&Size", kCmdRecoverSize);
  items[kFileList] = Button(kItemContinuesRow, "&File list...", kCmdRecoverFileList);
  items[kSectorList] = Button(kItemContinuesRow, "Sector &list...", kRecoverDialogSectorList);
  items[kFilterPage] = Page("Filters");
  items[kNameOn] = Checks(kItemNoLabel, "name filter:\0", 1);
  items[kNameMasks].text = kItemContinuesRow;
  items[kNameMasks].type = kItemTextWide;
  items[kNameMasks].maxLength = kRecoveryNameMaskUnits - 1;
  items[kNameMasks].dataSize = sizeof(char16_t*);
  items[kSizeOn] = Checks(kItemNoLabel, "file size:\0", 1);
  items[kMinSize] = Input(kItemContinuesRow, "%I", kNumberWidth, sizeof(int64_t));
  items[kMaxSize] = Input(TextPtr("--"), "%I", kNumberWidth, sizeof(int64_t));
  items[kMaxSize].text = kItemContinuesRow;
  items[kDateOn] = Checks(kItemNoLabel, "modified:\0", 1);
  items[kFromDate] = Input(kItemContinuesRow, kDateFormat, kDateWidth, sizeof(RecoverDate));
  items[kToDate] = Input(kItemContinuesRow, kDateFormat, kDateWidth, sizeof(RecoverDate));
  items[kIdOn] = Checks(kItemNoLabel, "ID\0", 1);
  items[kMinId] = Input(kItemContinuesRow, "%I", kNumberWidth, sizeof(int64_t));
  items[kMaxId] = Input(kItemContinuesRow, "%I", kNumberWidth, sizeof(int64_t));
  items[kDirectoryBoxes] =
      Checks(kItemNoLabel, "process only directories with files\0keep selection marks for excluded items\0", 2);
  items[kOptionsPage] = Page("Options");
  items[kSwitches] =
      Checks(TextPtr("Options:"),
             "Create &report\0Substitute names\0utf-8\0Calculate total size in advance\0Split files\0", 5);
  items[kSplitSize] = Input(TextPtr("Split block size:"), "%I", kNumberWidth, sizeof(int64_t));
}

void Load(const RecoverRecoverData& d, char16_t* path, char16_t* masks, PackedRecord& r) {
  r.Set<uint32_t>(kCategories, d.selection.selection & kBaseCategories);
  r.Set<char16_t*>(kDestination, path);
  r.Set<uint32_t>(kNameOn, d.filter.nameOn ? 1 : 0);
  r.Set<char16_t*>(kNameMasks, masks);
  r.Set<uint32_t>(kSizeOn, d.filter.sizeOn ? 1 : 0);
  r.Set(kMinSize, d.filter.minSize);
  r.Set(kMaxSize, d.filter.maxSize);
  r.Set<uint32_t>(kDateOn, d.filter.dateOn ? 1 : 0);
  r.Set(kFromDate, d.filter.from);
  r.Set(kToDate, d.filter.to);
  r.Set<uint32_t>(kIdOn, d.filter.idOn ? 1 : 0);
  r.Set(kMinId, d.filter.minId);
  r.Set(kMaxId, d.filter.maxId);
  r.Set<uint32_t>(kDirectoryBoxes, (d.onlyDirectoriesWithFiles ? kOnlyDirectoriesWithFiles : 0) |
                                       (d.keepMarksOfExcluded ? kKeepMarks : 0));
  r.Set<uint32_t>(kSwitches, (d.createReport ? kCreateReport : 0) | (d.substituteNames ? kSubstitute : 0) |
                                 (d.utf8Names ? kUtf8 : 0) | (d.calcInAdvance ? kCalcInAdvance : 0) |
                                 (d.splitOn ? kSplit : 0));
  r.Set(kSplitSize, d.splitSize);
}

void Store(const PackedRecord& r, RecoverRecoverData& d) {
  d.selection.selection = (d.selection.selection & ~kBaseCategories) | r.Get<uint32_t>(kCategories);
  d.filter.nameOn = r.Get<uint32_t>(kNameOn) & 1;
  d.filter.sizeOn = r.Get<uint32_t>(kSizeOn) & 1;
  d.filter.minSize = r.Get<int64_t>(kMinSize);
  d.filter.maxSize = r.Get<int64_t>(kMaxSize);
  d.filter.dateOn = r.Get<uint32_t>(kDateOn) & 1;
  d.filter.from = r.Get<RecoverDate>(kFromDate);
  d.filter.to = r.Get<RecoverDate>(kToDate);
  d.filter.idOn = r.Get<uint32_t>(kIdOn) & 1;
  d.filter.minId = r.Get<int64_t>(kMinId);
  d.filter.maxId = r.Get<int64_t>(kMaxId);
  const uint32_t boxes = r.Get<uint32_t>(kDirectoryBoxes);
  d.onlyDirectoriesWithFiles = (boxes & kOnlyDirectoriesWithFiles) != 0;
  d.keepMarksOfExcluded = (boxes & kKeepMarks) != 0;
  const uint32_t switches = r.Get<uint32_t>(kSwitches);
  d.createReport = (switches & kCreateReport) != 0;
  d.substituteNames = (switches & kSubstitute) != 0;
  d.utf8Names = (switches & kUtf8) != 0;
  d.calcInAdvance = (switches & kCalcInAdvance) != 0;
  d.splitSize = r.Get<int64_t>(kSplitSize);
  d.splitOn = (switches & kSplit) && d.splitSize > 0;
}

// A row whose maximum (above 0) lies below its minimum, or a date that
// does not convert, keeps the dialog open.
bool RangesValid(const RecoverRecoverData& d) {
  const auto row = [](bool on, int64_t minimum, int64_t maximum) { return !on || maximum <= 0 || maximum >= minimum; };
  int64_t from = 0, to = 0;
  const bool dates = !d.filter.dateOn || (RecoverDateToFileTime(d.filter.from, false, from) &&
                                          RecoverDateToFileTime(d.filter.to, true, to) && row(true, from, to));
  return row(d.filter.sizeOn, d.filter.minSize, d.filter.maxSize) &&
         row(d.filter.idOn, d.filter.minId, d.filter.maxId) && dates;
}

std::string ScopeText(const RecoveryOptions& o) {
  char16_t scope[kGlyphTextUnits + 1] = {};
  RecoverScopeText(o, scope, int32_t(kGlyphTextUnits));
  std::u16string line = scope;
  line += u" \"" + RecoverSourcePathText(o) + u"\"";
  std::string text(4 * line.size() + 1, '\0');
  text.resize(size_t(WideToUtf8(line.c_str(), text.data(), int(line.size()), int(text.size()) - 1)));
  return text;
}

}  // namespace

int32_t RecoverDialogRun(RecoveryRun& run, std::u16string& destination) {
  RecoveryOptions& o = *run.options;
  const std::string scopeText = ScopeText(o);
  char16_t path[kPathUnits + 1] = {};
  WStrLCopy(path, destination.c_str(), kPathUnits);
  RecoverRecoverData d;
  RecoverOptionsToRecoverData(o, path, d);
  if (d.splitSize <= 0) d.splitSize = RecoveryRememberedInForce().splitSize;
  char16_t masks[kRecoveryNameMaskUnits] = {};
  WStrLCopy(masks, o.nameMasks, kRecoveryNameMaskUnits - 1);

  DialogState state{&run};
  ItemRecord items[kItems];
  Layout(items, scopeText.c_str(), state);
  PackedRecord record;
  record.Bind(items, kItems);
  Load(d, path, masks, record);
  for (;;) {
    const int32_t end = ItemDialogRun(nullptr, items, kItems, record.data(), record.size());
    if (end != kCmdOk && end != kRecoverDialogSectorList) return kRecoverDialogCancel;
    Store(record, d);
    if (!RangesValid(d)) {
      RecoveryMessage(kMsgInvalidInput, nullptr, RecoveryButtons::kOk);
      continue;
    }
    WStrLCopy(o.nameMasks, masks, kRecoveryNameMaskUnits - 1);
    RecoverRecoverDataToOptions(d, o);
    destination = path;
    return end == kCmdOk ? kRecoverDialogRecover : kRecoverDialogSectorList;
  }
}

}  // namespace zova
