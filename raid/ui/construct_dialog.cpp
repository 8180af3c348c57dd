/*
 * Lets the user put together a composite set in a dialog, which works on a set of its own until OK
 * hands it to the caller. RaidDialogRun keeps one dialog object: Start fills it from a preset or
 * with defaults, the modal loop runs, and TakeSet or ReleaseSet empties it again. Buttons,
 * hotkeys, the list and the popup menu send commands that meet in OnEvent; the handlers change the
 * set and then call StatusUpdate, which recomputes map and size. OK passes through CommandAllowed,
 * which can refuse to close. Choosing disks, ranges and calculation parameters is left to hooks
 * that other code installs.
 */
#include "raid/ui/construct_dialog.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/format.h"
#include "base/message_ids.h"
#include "base/msgtext.h"
#include "base/utf.h"
#include "device/desc_release.h"
#include "device/display_name.h"
#include "device/enumerate.h"
#include "device/image_reopen.h"
#include "raid/construct.h"
#include "raid/layout.h"
#include "raid/set.h"
#include "raid/ui/raid_files.h"
#include "ui/button.h"
#include "ui/cluster.h"
#include "ui/combo_box.h"
#include "ui/control_wrappers.h"
#include "ui/dialog_run.h"
#include "ui/drop_down.h"
#include "ui/events.h"
#include "ui/file_dialog.h"
#include "ui/input_box.h"
#include "ui/input_line.h"
#include "ui/item_dialog.h"
#include "ui/key_names.h"
#include "ui/menu.h"
#include "ui/menu_view.h"
#include "ui/message_box.h"
#include "ui/static_text.h"

namespace zova {
namespace {

constexpr const char* kImageMasks = "*.bin;*.ima;*.img;*.ini;*.log";
constexpr uint32_t kFlagsError = 0x2;
constexpr uint32_t kFlagsFileError = 0x20002;
constexpr const char* kCouldNotCreate = "Could not create";
constexpr uint32_t kFlagsQuestion = 0xC04;
constexpr uint32_t kDescribeFlags = 0x8000;
constexpr uint32_t kDescribeForWriting = 0xC000;

// The dialog's outer size; the frame takes one cell on each side of the
// bounds it is made with.
constexpr int32_t kWidth = 80, kHeight = 19;
constexpr int32_t kFrameCells = 2;
// Wide enough for the longest type in the drop-down beside its scroll bar.
constexpr int32_t kTypeWidth = 36;
// "dlgframe=" is on unless set to 0, which sets this bit; framed, the
// dialog is one column narrower.
constexpr uint32_t kDlgFrameOff = 0x20;
constexpr int32_t kButtonColumn = 4;
constexpr int32_t kNullMemberSectors = 8;
constexpr int32_t kRotationTextBytes = 114688;

// The types in type order, after the calculation's item.
constexpr int32_t kTypeItems = kRaidTypeCount + 1;
constexpr int32_t kAutoItem = 0;
constexpr int32_t kTypeTextUnits = 128;
const char kTypeTexts[] =
    "RAID 0: Stripe\0RAID 1: Mirror\0RAID 4: Dedicated parity\0RAID 5: Forward parity\0"
    "RAID 5: Backward parity\0RAID 5: Backward dynamic parity\0RAID 5: Forward dynamic parity\0"
    "RAID 6: Forward parity\0RAID 6: Backward parity\0RAID 6: Backward dynamic parity\0"
    "RAID 6: Forward dynamic parity\0RAID: Custom rotation\0JBOD / Spanned\0DVHD: Differencing VHDisks\0";
constexpr int32_t kStripeChoices = 15;  // 512 B to 8 MiB
const char kStripeTexts[] =
    "512 B\0" "1 KiB\0" "2 KiB\0" "4 KiB\0" "8 KiB\0" "16 KiB\0" "32 KiB\0" "64 KiB\0" "128 KiB\0" "256 KiB\0"
    "512 KiB\0" "1 MiB\0" "2 MiB\0" "4 MiB\0" "8 MiB\0";
constexpr int32_t kStripeDefault = 7;  // 64 KiB
constexpr int32_t kDelayChoices = 9;   // 1 to 256
const char kDelayTexts[] = "1\0" "2\0" "4\0" "8\0" "16\0" "32\0" "64\0" "128\0" "256\0";
constexpr int32_t kSmallButtons = 7;
// Runs parallel to kSmallCommands: button i shows caption i and sends command i, so both arrays
// and kSmallButtons change together.
const char* const kSmallCaptions[kSmallButtons] = {"+", "0", "x", "^", "v", "*", "s"};
const uint16_t kSmallCommands[kSmallButtons] = {kCmdRaidAddDisk, kCmdRaidAddNull, kCmdRaidRemove, kCmdRaidMoveUp,
                                                kCmdRaidMoveDown, kCmdRaidSegment, kCmdRaidStriping};
// Parallel to kStripeTexts: the list's item i stands for value i in bytes, for example item 7, "64
// KiB", for 65536. The delay values follow their texts in the same way.
const int32_t kStripeValues[] = {512,    1024,   2048,    4096,    8192,    16384,   32768,  65536,
                                 131072, 262144, 524288, 1048576, 2097152, 4194304, 8388608};
const int32_t kDelayValues[] = {1, 2, 4, 8, 16, 32, 64, 128, 256};
constexpr char kValueFormat[] = "%l";
constexpr int32_t kValueChars = 10;
constexpr int32_t kImageListUnits = 8192;  // the names of several images chosen at once
constexpr int32_t kStripingWidth = 66, kStripingHeight = 16;

// The hooks are null until they are set. Without them AddDisk and Segment do nothing, and OK on
// the calculation is refused unless the set already has its parameters.
RaidAddDiskHook g_addDiskHook = nullptr;
RaidCalcDialogHook g_calcDialogHook = nullptr;
const RaidRangeHooks* g_rangeHooks = nullptr;
// Created by the first RaidDialogRun and reused by later runs until RaidDialogFree deletes it.
ConstructRaidDialog* g_dialog = nullptr;

// The value a typed list holds: the chosen item's, or the number typed;
// -1 when the text is no number.
int64_t ComboNumber(ComboBox* combo) {
  // The list's values are raw bytes of 32-bit numbers, so the chosen one is copied out rather than
  // read through a cast pointer.
  if (combo->selected >= 0 && combo->values) {
    int32_t v = 0;
    std::memcpy(&v, combo->ValueAt(combo->selected), sizeof v);
    return v;
  }
  const int64_t v = int64_t(int32_t(combo->GetValue64()));
  return combo->valid ? v : -1;
}

// A typed list shows the item of the value, or the value as typed.
void ComboShow(ComboBox* combo, const int32_t* values, int32_t count, int64_t value) {
  for (int32_t i = 0; i < count; ++i)
    if (values[i] == value) {
      ComboSetIndex(combo, i);
      return;
    }
  // Deselecting makes ComboNumber read the text instead of an item. A stripe of 196608 bytes, for
  // example, is in no list and appears as that number.
  combo->selected = -1;
  combo->SetValue64(uint64_t(value));
}

ComboBox* TypedList(Dialog* dialog, const Rect& rect, const char* texts, const int32_t* values, int32_t count) {
  auto* combo = new ComboBox(DialogClientToOwn(dialog, rect), TextPtr(texts), values, count, false, false,
                             sizeof(int32_t), kValueChars, reinterpret_cast<intptr_t>(kValueFormat));
  DialogInsertControl(dialog, combo);
  return combo;
}

// The paths a file dialog chose: one path, or a folder and the names in it.
std::vector<std::u16string> ChosenPaths(const char16_t* result) {
  std::vector<std::u16string> parts;
  // The result is a row of strings, each ending in a zero, closed by an empty one. "D:\img",
  // "a.img", "b.img" become D:\img\a.img and D:\img\b.img; a single string is already a full path.
  // The buffer must therefore end with two zeros.
  for (const char16_t* at = result; *at; at += parts.back().size() + 1) parts.emplace_back(at);
  if (parts.size() < 2) return parts;
  std::vector<std::u16string> paths;
  std::u16string folder = parts[0];
  if (!folder.empty() && folder.back() != u'\\') folder += u'\\';
  for (size_t i = 1; i < parts.size(); ++i) paths.push_back(folder + parts[i]);
  return paths;
}

bool UsesStripe(RaidType t) { return t != RaidType::Mirror && t != RaidType::Jbod && t != RaidType::DiffChain; }
// Compares by enum order: everything from Raid5Forward up to and including Custom has a delay. A
// type put between them would get the delay box too.
bool UsesDelay(RaidType t) { return t >= RaidType::Raid5Forward && t <= RaidType::Custom; }

// Writes at most max - 1 units and then the closing zero, so max must be at least 1. The returned
// count leaves the zero out, which lets callers append at buffer + n.
int32_t Copy(char16_t* out, const std::u16string& s, int32_t max) {
  int32_t n = 0;
  for (; n < max - 1 && n < int32_t(s.size()); ++n) out[n] = s[size_t(n)];
  out[n] = 0;
  return n;
}

int32_t Formatted(char16_t* out, int32_t max, const char* format, const ArgRecord& args) {
  return FormatWide(out, format, args, max - 1);
}

// A member's sectors in set sectors.
int64_t SetSectors(const RaidSet& set, const DeviceListEntry& e, int64_t memberSectors, uint32_t& remainder) {
  const uint32_t own = e.descriptor.geometry.bytesPerSector;
  remainder = 0;
  // Only members with smaller sectors than the set's need converting. With 512 in a set of 4096,
  // member sector 1003 is set sector 125 with 3 sectors left over, so remainder becomes 1536
  // bytes.
  if (own == 0 || own >= set.bytesPerSector) return memberSectors;
  const int64_t ratio = set.bytesPerSector / own;
  remainder = uint32_t(memberSectors % ratio) * own;
  return memberSectors / ratio;
}

}  // namespace

void SetRaidAddDiskHook(RaidAddDiskHook hook) { g_addDiskHook = hook; }
void SetRaidCalcDialogHook(RaidCalcDialogHook hook) { g_calcDialogHook = hook; }
void SetRaidRangeHooks(const RaidRangeHooks* hooks) { g_rangeHooks = hooks; }

// Activating a row or pressing Enter on it does the same as F2: the command is posted to the
// dialog, which works on the focused member.
bool RaidDiskList::ItemActivated(bool, bool, bool) {
  ViewPostCommandToOwner(this, kCmdRaidSegment, 0);
  return true;
}

bool RaidDiskList::EnterItem() { return ItemActivated(false, false, false); }

bool RaidDiskList::ContextMenu(const ListContextRequest&) {
  ViewPostCommandToOwner(this, kCmdRaidMenu, 0);
  return true;
}

// The list keeps a pointer to the dialog's set and reads every cell from it when drawing. The set
// object must outlive the list, and after a change the dialog has only to update the item count
// and redraw.
RaidDiskList::RaidDiskList(View* owner, const Rect& bounds, const RaidSet* set)
    : ListView(owner, bounds, kListVBar), set_(set) {
  const TextArg titles[] = {kMsgDisk, kMsgOffset, kMsgSize, TextPtr("@")};
  const int32_t widths[] = {36, 12, 12, 12};
  for (int32_t c = 0; c < 4; ++c) {
    ListColumn column;
    column.id = c;
    column.width = widths[c];
    column.title = titles[c];
    column.leftAligned = c == 0;
    ListSetColumn(this, c, column, false);
  }
}

int32_t RaidDiskList::GetCellText(int32_t item, int32_t column, char16_t* buffer, int32_t max) {
  // The item is checked against the set itself, because the set can be emptied while the list
  // still has its old item count, as between ReleaseSet and ShowSet.
  if (item < 0 || item >= set_->MemberCount() || max <= 1) return 0;
  const DeviceListEntry& e = set_->members[size_t(item)];
  ArgRecord args;
  uint32_t remainder = 0;
  switch (column) {
    case 0: {
      args.i32(item);
      int32_t n = Formatted(buffer, max, "#%03l: ", args);
      n += DevDisplayName(nullptr, &e.descriptor, buffer + n, max - n, true, true);
      // A NULL member that has a path shows it after its name. The limit leaves room for the
      // colon, the space, one character and the closing zero.
      if (e.descriptor.isNullMember && e.descriptor.widePath[0] && n < max - 3) {
        std::u16string t = u": ";
        t += e.descriptor.widePath;
        n += Copy(buffer + n, t, max - n);
      }
      return n;
    }
    case 1: {
      const int64_t start = SetSectors(*set_, e, e.start, remainder);
      args.u64(uint64_t(start));
      if (remainder == 0) return Formatted(buffer, max, "%~I", args);
      // A start that is not on a whole set sector shows the rest in bytes after "::", as in
      // 125::1536.
      args.u32(remainder);
      return Formatted(buffer, max, "%~I::%u", args);
    }
    case 2: args.u64(uint64_t(e.size)); return Formatted(buffer, max, "%~I", args);
    case 3: {
      // Only in a JBOD do members follow one another, so only there is the sum of the earlier
      // sizes a position in the set. With sizes 100 and 333 the second member starts at +100.
      if (set_->type != RaidType::Jbod) return 0;
      int64_t first = 0;
      for (int32_t i = 0; i < item; ++i) first += set_->members[size_t(i)].size;
      args.u64(uint64_t(first));
      return Formatted(buffer, max, "+%~I", args);
    }
    default: return 0;
  }
}

ConstructRaidDialog::ConstructRaidDialog()
    : Dialog(MakeRect(0, 0, (DlgFrameSetting & kDlgFrameOff ? kWidth : kWidth - 1) - kFrameCells,
                      kHeight - kFrameCells),
             kMsgConstructDialogTitle, kDialogTitleWide) {
  RaidSetInit(set);
  Controls();
  // Pairs with commands by position, and the loop takes its length from keys alone. Names that
  // KeyNameParse does not turn into a key are left out.
  const char* keys[] = {"Ins", "+", "Ctrl+0", "Ctrl+Del", "-", "Shift+Up", "Shift+Down", "F2"};
  const uint16_t commands[] = {kCmdRaidAddDisk, kCmdRaidAddDisk, kCmdRaidAddNull,  kCmdRaidRemove,
                               kCmdRaidRemove,  kCmdRaidMoveUp,  kCmdRaidMoveDown, kCmdRaidSegment};
  for (size_t i = 0; i < sizeof keys / sizeof keys[0]; ++i)
    if (const KeyWord k = KeyNameParse(keys[i])) WindowAddHotkey(this, k, commands[i]);
}

ConstructRaidDialog::~ConstructRaidDialog() { ReleaseSet(); }

void ConstructRaidDialog::Controls() {
  const int32_t w = size.x - 2, h = kHeight - 2;
  helpId = 4163;
  char autoText[kTypeTextUnits] = {};
  TextCopyConvert(autoText, kMsgRaidAutoCalculate, kTypeTextUnits - 1, false, false);
  // An empty first entry would end the list.
  typeTexts_.assign(autoText[0] ? autoText : "?");
  typeTexts_.push_back('\0');
  // The literal's sizeof includes its final zero, which after the last text's own zero forms the
  // empty entry that ends the list. The string is completed before the box gets a pointer into it.
  typeTexts_.append(kTypeTexts, sizeof kTypeTexts);
  typeBox = DlgAddComboBoxSimple(this, MakeRect(0, 0, kTypeWidth, 1), TextPtr(typeTexts_.data()), kTypeItems);
  typeBox->helpId = 3;
  stripeLabel = DlgAddStaticText(this, MakeRect(kTypeWidth + 1, 0, kTypeWidth + 14, 1), kMsgStripe);
  stripeBox = TypedList(this, MakeRect(kTypeWidth + 14, 0, kTypeWidth + 26, 1), kStripeTexts, kStripeValues,
                        kStripeChoices);
  delayLabel = DlgAddStaticText(this, MakeRect(kTypeWidth + 27, 0, kTypeWidth + 34, 1), kMsgDelay);
  delayBox = TypedList(this, MakeRect(kTypeWidth + 34, 0, w, 1), kDelayTexts, kDelayValues, kDelayChoices);
  disks = static_cast<RaidDiskList*>(
      DialogInsertControl(this, new RaidDiskList(this, DialogClientToOwn(this, MakeRect(kButtonColumn, 2, w, h - 4)),
                                                 &set)));
  disks->helpId = 15;
  for (int32_t i = 0; i < kSmallButtons; ++i) {
    Button* b = DlgAddButton(this, MakeRect(0, 2 + i, 3, 3 + i), TextPtr(kSmallCaptions[i]), 0, kSmallCommands[i]);
    // This button is kept because StatusUpdate enables it only for sets with a rotation to edit.
    if (kSmallCommands[i] == kCmdRaidStriping) stripingButton = b;
  }
  status = DlgAddStaticTextW(this, MakeRect(kButtonColumn, h - 4, w, h - 2), statusText);
  status->helpId = 9;
  hexEditor = DlgAddCluster(this, MakeRect(17, h - 2, 33, h - 1), kClusterCheckBoxes, 1, kMsgHexEditor);
  readAhead = DlgAddCluster(this, MakeRect(0, h - 2, 16, h - 1), kClusterCheckBoxes, 1, kMsgReadAhead);
  DlgAddButton(this, MakeRect(0, h - 1, 10, h), kMsgConstructDialogMenu, 0, kCmdRaidMenu)->helpId = 12;
  DlgAddButton(this, MakeRect(w - 50, h - 1, w - 38, h), kMsgLoad, 0, kCmdRaidLoad)->helpId = 12;
  DlgAddButton(this, MakeRect(w - 37, h - 1, w - 25, h), kMsgSave, 0, kCmdRaidSave)->helpId = 12;
  DlgAddButton(this, MakeRect(w - 24, h - 1, w - 13, h), kMsgOk, kButtonDefaultStyle, kCmdOk)->helpId = 12;
  DlgAddButton(this, MakeRect(w - 12, h - 1, w, h), kMsgCancel, 0, kCmdCancel)->helpId = 12;
}

RaidType ConstructRaidDialog::ChosenType() const {
  // Item 0 is the calculation, so the types start at item 1. The calculation, like no choice at
  // all, gives Stripe, which is what ApplyChoice relies on.
  const int32_t i = ComboGetIndex(typeBox) - 1;
  return i >= 0 && i < kRaidTypeCount ? RaidType(i) : RaidType::Stripe;
}

bool ConstructRaidDialog::AutoChosen() const { return ComboGetIndex(typeBox) == kAutoItem; }

// Text that is no number becomes 0 here, which StatusUpdate treats as unusable. Delay passes the
// -1 on, and it is caught there as negative.
int64_t ConstructRaidDialog::StripeBytes() const { return std::max<int64_t>(ComboNumber(stripeBox), 0); }

int32_t ConstructRaidDialog::Delay() const { return int32_t(ComboNumber(delayBox)); }

void ConstructRaidDialog::Start(const RaidSet* preset, bool write, bool calcAllowed, bool showPartitions) {
  // The dialog object is reused, so whatever a former run left in the set is released before the
  // new content arrives.
  ReleaseSet();
  writeOption = write;
  calculationAllowed = calcAllowed;
  showPartitionsChoice = showPartitions;
  if (preset) RaidSetCopy(*preset, set);
  // RaidSetCopy leaves the set empty when memory runs out. The test for a map notices this, and
  // the dialog then starts with the default RAID 0.
  const bool fromPreset = preset && set.map;
  if (!fromPreset) {
    RaidSetInit(set);
    set.type = RaidType::Stripe;
    // The stripe is kept in sectors: 64 KiB is 128 sectors of 512 bytes.
    set.stripe = int32_t(65536 / set.bytesPerSector);
    set.delay = 1;
    if (calculationAllowed) set.flags |= kRaidCalculated;
  } else {
    // A stored standard layout shows as its type; a stored map as what it
    // follows.
    int32_t delay = set.delay;
    if (set.type == RaidType::Custom) set.type = RaidDetectRotation(set.type, set.MemberCount(), true, delay, *set.map);
    set.delay = delay;
  }
  ShowSet();
}

void ConstructRaidDialog::BindData(void* record, uint32_t size) {
  Dialog::BindData(record, size);
  // Shown once more after the base class has bound its record, so that the controls end up with
  // the set's values.
  ShowSet();
}

void ConstructRaidDialog::ShowSet() {
  ComboSetIndex(typeBox, (set.flags & kRaidCalculated) ? kAutoItem : int32_t(set.type) + 1);
  // A marked box opens the RAID without showing its partitions.
  ControlSetValue(calculationAllowed && !showPartitionsChoice ? 1 : 0, hexEditor);
  const int64_t stripe = int64_t(set.stripe) * set.bytesPerSector;
  // A set without a positive stripe shows 64 KiB instead. The product above is taken in 64 bits,
  // as sectors times sector size can exceed 32.
  ComboShow(stripeBox, kStripeValues, kStripeChoices, stripe > 0 ? stripe : kStripeValues[kStripeDefault]);
  ComboShow(delayBox, kDelayValues, kDelayChoices, set.delay);
  ControlSetValue((set.flags & kRaidReadAhead) ? 1 : 0, readAhead);
  ListSetItemCount(disks, set.MemberCount());
  UpdateControls();
  // False keeps the set's type and map as they are and only recomputes the size; a rebuild here
  // would apply the chosen type to a set that has just been loaded or edited.
  StatusUpdate(false);
}

void ConstructRaidDialog::UpdateControls() {
  const bool calc = AutoChosen();
  const RaidType t = ChosenType();
  const bool stripe = !calc && UsesStripe(t);
  ControlSetVisible(stripe, stripeLabel);
  ControlSetVisible(stripe, stripeBox);
  ControlSetVisible(stripe, readAhead);
  ControlSetVisible(!calc && UsesDelay(t), delayLabel);
  ControlSetVisible(!calc && UsesDelay(t), delayBox);
  // A hidden box is also cleared, because OK and Save read it whether it can be seen or not. Going
  // back to a striped type leaves it unmarked.
  if (!stripe) ControlSetValue(0, readAhead);
  ControlSetEnabled(calc && calculationAllowed, hexEditor);
  if (!calc || !calculationAllowed) ControlSetValue(0, hexEditor);
}

// The chosen item into the set: the calculation is a RAID-0 view marked as
// calculated.
bool ConstructRaidDialog::ApplyChoice(int32_t delay) {
  if (!RaidApplyTypeAndDelay(set, ChosenType(), delay)) return false;
  // The mark is set after the type has been applied, on top of the Stripe that ChosenType gives
  // for this item.
  if (AutoChosen()) set.flags |= kRaidCalculated;
  return true;
}

void ConstructRaidDialog::StatusUpdate(bool rebuild) {
  const int64_t stripe = StripeBytes();
  const int32_t delay = Delay();
  // The stripe is entered in bytes and must be whole sectors: 65536 with 512-byte sectors gives
  // 128, while 1000 gives total 0 and leaves the set's stripe and delay unchanged.
  if (set.members.empty() || stripe <= 0 || stripe % set.bytesPerSector != 0 || delay < 0) {
    set.totalSectors = 0;
  } else {
    set.stripe = int32_t(stripe / set.bytesPerSector);
    set.delay = delay;
    // The result is not needed here: a refused choice is reported by CommandAllowed on OK, and
    // while the user is still editing only the total is shown.
    if (rebuild) ApplyChoice(delay);
    RaidSetSize(set, false);
  }
  if (set.members.empty()) {
    TextCopyWide(statusText, kMsgAddTwo, int(sizeof statusText / sizeof statusText[0]) - 1);
  } else {
    ArgRecord args;
    args.u64(uint64_t(set.totalSectors)).u64(uint64_t(set.totalSectors) * set.bytesPerSector);
    TextFormatIdWide(statusText, kMsgTotalFormat, args, int(sizeof statusText / sizeof statusText[0]) - 1);
  }
  status->SetText(TextPtr(statusText), true);
  ControlSetEnabled(set.MemberCount() >= 3 && set.map && set.map->rows > 0, stripingButton);
  // The list is redrawn as well, since a new member can change the sector size and with it the
  // offsets and sizes of the others.
  ControlRedraw(disks);
}

void ConstructRaidDialog::Added(int32_t index) {
  // Takes the index an adding function returned; -1 means that nothing was added. A member that
  // repeats an earlier one is already in the set when this is noticed and is taken out again.
  if (index < 0) return;
  if (RaidMemberListedBefore(set, index) >= 0) {
    RaidRemoveMember(set, index);
    MsgBoxId(this, kMsgRaidMemberTwice, kDlgOk | kFlagsError);
    return;
  }
  ListSetItemCount(disks, set.MemberCount());
  // The rotation depends on the number of members, so it is rebuilt: a RAID 5 with delay 1 repeats
  // after 4 rows with 4 members, but after 5 with 5.
  StatusUpdate(true);
  ListFocusItem(disks, index, true);
  DialogFocusControl(this, disks);
}

void ConstructRaidDialog::AddDisk() {
  DeviceDescriptor d;
  if (!g_addDiskHook || !g_addDiskHook(this, writeOption, d)) return;
  Added(RaidAddDescribed(set, d, true));
}

void ConstructRaidDialog::AddImage() {
  // The two extra units stay zero beyond the size given to the file dialog, so that the list
  // always ends the way ChosenPaths needs it.
  std::vector<char16_t> chosen(kImageListUnits + 2, 0);
  if (!FileDialog(this, chosen.data(), kImageMasks, kMsgImageTitle, kFileDlgMulti, kImageListUnits)) return;
  // Every image is added by itself: one that cannot be opened is passed over, one listed twice is
  // refused by Added, and the rest still come in.
  for (const std::u16string& path : ChosenPaths(chosen.data())) {
    DeviceDescriptor d;
    if (!DevOpenImageFile(DevInterface::Image, kAccessChoiceAuto, writeOption ? kDescribeForWriting : kDescribeFlags,
                          d, path.c_str()))
      continue;
    Added(RaidAddDescribed(set, d, true));
  }
}

// A new image file as a writable member of the last member's size; the
// file is made at once, so that a name that cannot be created is not kept.
void ConstructRaidDialog::CreateImage() {
  char16_t path[kDevPathUnits] = {};
  if (!FileDialogRun(this, path, kImageMasks, kMsgImageTitle, kFileDlgSave)) return;
  // In an empty set there is no member to take the size from, so the image starts with 8 sectors.
  const int64_t size = set.members.empty() ? kNullMemberSectors : set.members.back().size;
  const int32_t index = RaidAddImageMember(set, path, true, 0, size);
  if (index < 0) return;
  // The probe works on the descriptor stored in the set, so the member exists before its file does
  // and has to be removed when the probe fails. Added follows only after success.
  if (DevProbeDescriptor(set.members[size_t(index)].descriptor, true) != 0) {
    RaidRemoveMember(set, index);
    MsgBoxIdArg(this, TextPtr(kCouldNotCreate), TextPtr(path), kFlagsFileError | kDlgArgumentWide);
    return;
  }
  Added(index);
}

// Partition / Offset / Segment of the focused member.
void ConstructRaidDialog::Segment() {
  const int32_t index = disks->focused;
  if (index < 0 || index >= set.MemberCount() || set.type == RaidType::DiffChain || !g_rangeHooks) return;
  DeviceListEntry& e = set.members[size_t(index)];
  // Two units are in use: start and number count the member's own sectors, size counts the set's.
  // The range dialog works on the device and therefore gets the first two.
  int64_t start = e.start, number = RaidSetToMemberSectors(set, e, e.size), size = e.size;
  int32_t allDisks = 0;
  if (e.descriptor.refCounter && !e.descriptor.isNullMember && e.descriptor.geometry.totalSectors > 0) {
    // The open device counts as one more user of the handles. If DevOpen fails the count is taken
    // back by hand; after a successful open, DevClose ends that use.
    ++*e.descriptor.refCounter;
    DeviceObject* device = DevOpen(e.descriptor);
    if (!device) {
      --*e.descriptor.refCounter;
      return;
    }
    const bool chosen = g_rangeHooks->selectSectors(this, *device, start, number, allDisks);
    DevClose(device);
    if (!chosen) return;
    // Back to set sectors: 16000 sectors of a 512-byte disk are 2000 in a set of 4096.
    size = RaidMemberToSetSectors(set, e, number);
  } else {
    // A NULL member, or one that cannot be opened here, has no sectors to pick from. Only its size
    // is asked for, in bytes, and cut to whole set sectors; the start becomes 0.
    int64_t bytes = e.size * set.bytesPerSector;
    if (!g_rangeHooks->chooseSize(this, bytes, set.bytesPerSector, allDisks)) return;
    start = 0;
    size = bytes / set.bytesPerSector;
  }
  RaidApplyMemberRange(set, index, start, size, allDisks != 0);
  ListFocusItem(disks, index, true);
  StatusUpdate(true);
}

void ConstructRaidDialog::Menu() {
  const int32_t n = set.MemberCount(), focused = disks->focused;
  const bool row = focused >= 0 && focused < n;
  // The qualified name is needed because inside the class Menu means this method.
  zova::Menu* menu = MenuNew();
  MenuAddItemWithHint(menu, kMsgAddDisk, "+", int16_t(kCmdRaidAddDisk));
  MenuAddItem(menu, kMsgAddImages, int16_t(kCmdRaidAddImage));
  MenuAddItemWithHint(menu, kMsgAddNull, "Ctrl+0", int16_t(kCmdRaidAddNull));
  MenuAddItem(menu, kMsgCreateImage, int16_t(kCmdRaidCreateImage));
  MenuAddItemWithHint(menu, kMsgRemove, "Ctrl+Del", int16_t(kCmdRaidRemove));
  MenuAddItemWithHint(menu, kMsgMoveUp, "Shift+Up", int16_t(kCmdRaidMoveUp));
  MenuAddItemWithHint(menu, kMsgMoveDown, "Shift+Down", int16_t(kCmdRaidMoveDown));
  MenuAddItemWithHint(menu, kMsgSegment, "F2", int16_t(kCmdRaidSegment));
  MenuAddSeparator(menu);
  MenuAddItem(menu, kMsgMenuLoad, int16_t(kCmdRaidLoad));
  MenuAddItem(menu, kMsgMenuSave, int16_t(kCmdRaidSave));
  MenuAddSeparator(menu);
  MenuAddItem(menu, kMsgStriping, int16_t(kCmdRaidStriping));
  MenuEnableCommand(menu, int16_t(kCmdRaidRemove), n > 0);
  // The ends of the list have no way to move on: the first member cannot go up and the last cannot
  // go down.
  MenuEnableCommand(menu, int16_t(kCmdRaidMoveUp), n > 1 && row && focused > 0);
  MenuEnableCommand(menu, int16_t(kCmdRaidMoveDown), n > 1 && row && focused < n - 1);
  MenuEnableCommand(menu, int16_t(kCmdRaidSegment), row);
  MenuEnableCommand(menu, int16_t(kCmdRaidStriping), n >= 3 && set.map && set.map->rows > 0);
  Point at;
  ControlBottomLeft(this, row ? static_cast<View*>(disks) : nullptr, at);
  const int16_t command = PopupMenuRunAt(this, at, menu);
  MenuFree(menu);
  // The command is posted instead of run here, so it arrives in OnEvent after the menu has been
  // freed, like one from a button. Without a choice nothing is sent.
  if (command > 0) ViewPostCommand(this, uint16_t(command), 0);
}

// The 8 sectors are only a beginning: in a striped set RaidSetSize gives NULL members the common
// size of the others.
void ConstructRaidDialog::AddNull() { Added(RaidAddNullMember(set, kNullMemberSectors)); }

void ConstructRaidDialog::Remove() {
  if (set.members.empty()) return;
  int32_t index = disks->focused;
  // Without a focused row the last member goes. Afterwards the focus stays at the same index, now
  // the next member, or moves to the new last one: removing index 2 of 3 focuses index 1.
  if (index < 0 || index >= set.MemberCount()) index = set.MemberCount() - 1;
  RaidRemoveMember(set, index);
  ListSetItemCount(disks, set.MemberCount());
  if (set.MemberCount() > 0) ListFocusItem(disks, std::min(index, set.MemberCount() - 1), true);
  StatusUpdate(true);
}

void ConstructRaidDialog::Move(int32_t step) {
  const int32_t to = RaidMoveMember(set, disks->focused, step);
  // A negative result means that the member could not be moved, so neither focus nor map changes.
  if (to < 0) return;
  ListFocusItem(disks, to, true);
  StatusUpdate(true);
}

void ConstructRaidDialog::Load() {
  // The current set stays until the file has been read.
  RaidSet loaded;
  if (!LoadRaidDefinition(this, writeOption, loaded)) return;
  loaded.flags &= ~kRaidDevScanFollows;
  // The old members' handles are released before the assignment, which would otherwise replace the
  // list that names them.
  ReleaseSet();
  set = std::move(loaded);
  int32_t delay = set.delay;
  // A custom map that follows a known layout is shown as that type with the delay found, as in
  // Start.
  if (set.type == RaidType::Custom) set.type = RaidDetectRotation(set.type, set.MemberCount(), true, delay, *set.map);
  set.delay = delay;
  ShowSet();
  // The log of a RAID calculation: its view opens at once, the calculation
  // takes its parameters from the log.
  if ((set.flags & kRaidCalculated) && (set.flags & kRaidCalcLog) && set.path[0]) {
    // The presence of this record is what matters: CalculationAllowedToEnd then neither opens the
    // parameter dialog nor asks for two real members. The posted OK runs after this handler has
    // returned.
    set.calcParams = std::make_unique<RaidCalcParams>();
    ViewPostCommand(this, kCmdOk, 0);
  }
}

void ConstructRaidDialog::Save() {
  // Marking the box does not touch the set by itself, so its state is carried over here and again
  // on OK.
  if (ControlGetValue(readAhead))
    set.flags |= kRaidReadAhead;
  else
    set.flags &= ~kRaidReadAhead;
  SaveRaidDefinition(this, set);
}

void ConstructRaidDialog::Striping() {
  // The same conditions as for the button and the menu item, checked again because the command can
  // also arrive by other ways.
  if (set.MemberCount() < 3 || !set.map || set.map->rows == 0) return;
  std::vector<char> text(kRotationTextBytes, 0);
  std::snprintf(text.data(), text.size(), "%s", RaidRotationText(set).c_str());
  // The input line is bound to a pointer to the text, not to the text itself, which is why the
  // data size given is that of the pointer.
  char* field = text.data();
  Dialog editor(MakeRect(0, 0, kStripingWidth, kStripingHeight), kMsgStripingTitle, 0);
  editor.options2 |= kOpt2CentreX | kOpt2CentreY;
  const int32_t w = kStripingWidth - 2, h = kStripingHeight - 2;
  InputLine* lines = DlgAddInputLine(&editor, MakeRect(0, 0, w, h - 2), sizeof field, kInputFormatNarrow,
                                     kRotationTextBytes - 1, kInputMultiLine);
  DlgAddButton(&editor, MakeRect(w - 24, h - 1, w - 13, h), kMsgOk, kButtonDefaultStyle, kCmdOk);
  DlgAddButton(&editor, MakeRect(w - 12, h - 1, w, h), kMsgCancel, 0, kCmdCancel);
  DialogSetInitialFocus(&editor, lines);
  if (DialogExecute(this, &editor, &field, sizeof field) != kCmdOk) return;
  // The set takes the text only after OK. ShowSet then recomputes the size without a rebuild, so
  // the typed rotation is not replaced by a standard one.
  if (!RaidRotationFromText(set, text.data())) {
    MsgBoxId(this, kMsgInvalidInput, kDlgOk | kFlagsError);
    return;
  }
  ComboSetIndex(typeBox, int32_t(set.type) + 1);
  ShowSet();
}

void ConstructRaidDialog::OnEvent(UiEvent& event) {
  if (event.kind == kEventCommand) {
    bool handled = true;
    switch (event.code()) {
      case kCmdRaidAddDisk: AddDisk(); break;
      case kCmdRaidAddImage: AddImage(); break;
      case kCmdRaidAddNull: AddNull(); break;
      case kCmdRaidCreateImage: CreateImage(); break;
      case kCmdRaidSegment: Segment(); break;
      case kCmdRaidMenu: Menu(); break;
      case kCmdRaidRemove: Remove(); break;
      case kCmdRaidMoveUp: Move(-1); break;
      case kCmdRaidMoveDown: Move(1); break;
      case kCmdRaidLoad: Load(); break;
      case kCmdRaidSave: Save(); break;
      case kCmdRaidStriping: Striping(); break;
      case kCmdValueChanged:
      case kCmdTextChanged: {
        const View* from = NoticeSender(event);
        handled = false;
        if (from == typeBox || from == stripeBox || from == delayBox) {
          // These notices are not marked as handled, so the base class receives them too.
          UpdateControls();
          // The map counts blocks, not sectors, so another stripe size changes only the total. A
          // new type or delay needs a new map.
          StatusUpdate(from != stripeBox);
        }
        break;
      }
      default: handled = false; break;
    }
    // A handled command is emptied so that the base class does not act on it a second time.
    if (handled) event.kind = kEventNone;
  }
  if (event.kind != kEventNone) Dialog::OnEvent(event);
}

// OK on the calculation's item: the RAID Calculation dialog on a new
// parameter record; Cancel there keeps this dialog open.
bool ConstructRaidDialog::CalculationAllowedToEnd() {
  int32_t real = 0;
  // NULL members have no data to examine, so only the others count towards the two disks needed.
  for (const DeviceListEntry& e : set.members) real += e.descriptor.isNullMember ? 0 : 1;
  if (!set.calcParams) {
    if (!calculationAllowed || !g_calcDialogHook) {
      MsgBoxId(this, kMsgInvalidInput, kDlgOk | kFlagsError);
      return false;
    }
    if (real <= 1) {
      MsgBoxId(this, kMsgMoreDisks, kDlgOk | kFlagsError);
      return false;
    }
    set.calcParams = std::make_unique<RaidCalcParams>();
    if (!g_calcDialogHook(this, set, *set.calcParams)) {
      // Dropping the record after Cancel makes the next OK ask for the parameters again.
      set.calcParams.reset();
      return false;
    }
  }
  set.flags |= kRaidCalculated;
  RaidSetSize(set, false);
  // A set with total 0 keeps the dialog open.
  return set.totalSectors > 0;
}

bool ConstructRaidDialog::CommandAllowed(uint16_t command) {
  if (command != kCmdOk) return Dialog::CommandAllowed(command);
  const int32_t delay = Delay();
  // An empty set skips this step and is judged by RaidCheckForOk further down.
  if (!set.members.empty() && !ApplyChoice(delay)) {
    MsgBoxId(this, kMsgInvalidInput, kDlgOk | kFlagsError);
    return false;
  }
  RaidSetSize(set, false);
  // Added compares only a new member with the earlier ones. Loaded and preset sets do not pass
  // through it, and Segment can change a range until two members overlap, so all pairs are checked
  // here.
  for (int32_t i = 1; i < set.MemberCount(); ++i)
    if (RaidMemberListedBefore(set, i) >= 0) {
      MsgBoxId(this, kMsgRaidMemberTwice, kDlgOk | kFlagsError);
      return false;
    }
  // The calculation has checks of its own and returns before RaidCheckForOk, whose stripe and
  // delay come from boxes that are hidden for this item.
  if (AutoChosen() && !set.members.empty()) {
    if (!CalculationAllowedToEnd()) return false;
    if (calculationAllowed) showPartitionsChoice = ControlGetValue(hexEditor) == 0;
    return Dialog::CommandAllowed(command);
  }
  switch (RaidCheckForOk(set, StripeBytes(), delay)) {
    case RaidOkCheck::Ok: break;
    case RaidOkCheck::MoreDisks: MsgBoxId(this, kMsgMoreDisks, kDlgOk | kFlagsError); return false;
    case RaidOkCheck::InvalidInput: MsgBoxId(this, kMsgInvalidInput, kDlgOk | kFlagsError); return false;
    case RaidOkCheck::InvalidStripe: MsgBoxId(this, kMsgInvalidStripe, kDlgOk | kFlagsError); return false;
    case RaidOkCheck::NoSize: MsgBoxId(this, kMsgRaidNoSectors, kDlgOk | kFlagsError); return false;
    case RaidOkCheck::AskManyMirrors:
      if (MsgBoxId(this, kMsgManyMirrors, kFlagsQuestion) != kCmdOk) return false;
      // Agreeing to many mirrors answers only that question; the set still needs a size.
      if (set.totalSectors == 0) return MsgBoxId(this, kMsgRaidNoSectors, kDlgOk | kFlagsError), false;
      break;
  }
  if (ControlGetValue(readAhead))
    set.flags |= kRaidReadAhead;
  else
    set.flags &= ~kRaidReadAhead;
  // The box means the opposite of the stored choice: marked, the partitions are not shown.
  if (calculationAllowed) showPartitionsChoice = ControlGetValue(hexEditor) == 0;
  return Dialog::CommandAllowed(command);
}

// The handles go to the caller along with the members and are not released here. The new
// RaidSetInit leaves an empty set that the next Start can release without harm to the one handed
// out.
void ConstructRaidDialog::TakeSet(RaidSet& out) {
  out = std::move(set);
  RaidSetInit(set);
}

void ConstructRaidDialog::ReleaseSet() {
  // Releasing comes first, as RaidSetInit starts the set afresh. The set is usable again
  // afterwards, so a second call, such as from Start after a cancelled run, finds just an empty
  // one.
  DevListRelease(set);
  RaidSetInit(set);
}

bool RaidDialogRun(View* owner, RaidSet& out, const RaidSet* preset, bool writeOption, bool calcAllowed,
                   bool* showPartitions) {
  if (!g_dialog) g_dialog = new ConstructRaidDialog();
  g_dialog->Start(preset, writeOption, calcAllowed, showPartitions ? *showPartitions : true);
  // On Cancel the members are released at once and not held until the next run; out and
  // showPartitions stay untouched. A null showPartitions counts as true.
  if (DialogExecute(owner, g_dialog, nullptr, 0) != kCmdOk) {
    g_dialog->ReleaseSet();
    return false;
  }
  if (showPartitions) *showPartitions = g_dialog->showPartitionsChoice;
  g_dialog->TakeSet(out);
  return true;
}

void RaidDialogFree() {
  // Deleting null does nothing, so this also works when the dialog was never opened. Resetting the
  // pointer lets a later run create a new one.
  delete g_dialog;
  g_dialog = nullptr;
}

ConstructRaidDialog* RaidDialogInstance() { return g_dialog; }

}  // namespace zova
