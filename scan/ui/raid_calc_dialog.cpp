/*
 * Runs the dialog for a RAID calculation's parameters as a loop: Fill packs them into one flat
 * record, the item engine edits that record, Read unpacks it, and the check either accepts the
 * values or picks the page for another round. Items builds the item table and Record derives its
 * byte offsets from it, so both depend on the order of Item. The fixed order travels as text in a
 * separate buffer, and the record holds only a pointer to it. RaidCalcDialog changes the RAID set
 * on acceptance alone but writes the parameters in each round, which is why RaidCalcEditWorkCopy
 * gives it a copy and hands that over at the end.
 */
#include "scan/ui/raid_calc_dialog.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "base/message_ids.h"
#include "base/msgtext.h"
#include "base/parse.h"
#include "device/device_settings.h"
#include "raid/set.h"
#include "scan/scan_hooks.h"
#include "scan/scan_state.h"
#include "ui/item_dialog.h"
#include "ui/message_box.h"

namespace zova {
namespace {

constexpr uint32_t kHeaderFlags = 0xC00;
constexpr uint16_t kHelpId = 0x3222;
constexpr uint32_t kAskFlags = 0x311;
constexpr uint32_t kErrorFlags = 0x2;
constexpr int32_t kOrderTextBytes = 256;
constexpr int32_t kPageMain = 0;
constexpr int32_t kPageAdditional = 1;
// Bit n belongs to the n-th message id that Items passes to TextList for the option boxes, so the
// two orders must change together.
constexpr uint32_t kOptionSeparate = 1, kOptionFixed = 2;
// The rotation boxes in dialog order: backward dynamic, forward dynamic,
// backward, forward.
constexpr uint32_t kRaid5Boxes[4] = {0x010, 0x020, 0x040, 0x080};
// Index k means the same rotation here, in kRaid5Boxes, in kRotationTexts and in
// kRotationLabelWidths; one loop variable serves them all.
constexpr uint32_t kRaid6Boxes[4] = {0x100, 0x200, 0x400, 0x800};
// Six bytes hold the longest text, five letters and the NUL that ends it.
constexpr const char kRotationTexts[4][6] = {"bkdyn", "fwdyn", "bk", "fw"};
constexpr int32_t kRotationLabelWidths[4] = {9, 9, 6, 6};

// The bound record, in item order, as the item engine packs it.
class Record {
 public:
  // Copies bytes instead of casting the address, because the items are packed without padding:
  // with header, pages and spacers taking no bytes, the 8-byte LBA offset starts at byte 60.
  void Put(int32_t item, const void* value, size_t size) { std::memcpy(At(item), value, size); }
  void Get(int32_t item, void* value, size_t size) const { std::memcpy(value, At(item), size); }
  // Fits items whose data is four bytes wide; the LBA offset and the order text pointer go through
  // Get and Put with their own sizes.
  uint32_t Word(int32_t item) const {
    uint32_t v = 0;
    Get(item, &v, sizeof v);
    return v;
  }
  void SetWord(int32_t item, uint32_t v) { Put(item, &v, sizeof v); }
  // Must run before any access, as the offsets come from here. Each item starts where the sizes
  // before it end, and a negative size counts as 0: sizes 0, 0, 4, 0, 4 give offsets 0, 0, 0, 4,
  // 4. The bytes start out zeroed.
  void Layout(const std::vector<ItemRecord>& items) {
    offsets_.assign(items.size(), 0);
    size_t at = 0;
    for (size_t i = 0; i < items.size(); ++i) {
      offsets_[i] = at;
      at += size_t(std::max(items[i].dataSize, 0));
    }
    bytes_.assign(at, 0);
  }
  void* Data() { return bytes_.data(); }
  uint32_t Size() const { return uint32_t(bytes_.size()); }

 private:
  uint8_t* At(int32_t item) { return bytes_.data() + offsets_[size_t(item)]; }
  const uint8_t* At(int32_t item) const { return bytes_.data() + offsets_[size_t(item)]; }
  std::vector<size_t> offsets_;
  std::vector<uint8_t> bytes_;
};

// The values index both the item table and the record's offsets. Each RAID level's four rotation
// boxes take consecutive numbers, 5 to 8 and 9 to 12, so that First + k reaches box k.
enum Item : int32_t {
  kHeader,
  kMainPage,
  kDisks,
  kSpacer1,
  kLevels,
  kRaid5First,
  kRaid6First = kRaid5First + 4,
  kMinStripe = kRaid6First + 4,
  kMaxStripe,
  kMinDelay,
  kMaxDelay,
  kStep,
  kSpacer2,
  kAdditionalPage,
  kLbaOffset,
  kOptions,
  kOrderText,
  kAlgorithms,
  kSampleSize,
  kItemTotal,
};
static_assert(kItemTotal == 25, "the dialog has 25 items");

// The size given must equal the width that Fill and Read use for the item: eight bytes for the LBA
// offset, four for the other numbers.
ItemRecord Number(TextArg label, int32_t maxLength, int32_t size) {
  ItemRecord r;
  r.text = label;
  r.type = kItemNumber;
  r.maxLength = maxLength;
  r.dataSize = size;
  return r;
}

// The boxes of one item share a 32-bit word, one bit for each. The texts are referenced and not
// copied, so they must outlive the item.
ItemRecord Boxes(TextArg label, const char* texts, int32_t count) {
  ItemRecord r;
  r.text = label;
  r.type = kItemCluster;
  r.texts = TextPtr(texts);
  r.entryCount = count;
  r.flags = kItemFlagCheckBoxes;
  r.dataSize = sizeof(uint32_t);
  return r;
}

ItemRecord Of(TextArg text, intptr_t type) {
  ItemRecord r;
  r.text = text;
  r.type = type;
  return r;
}

// The texts of message ids as one list of NUL-ended entries.
std::string TextList(std::initializer_list<uint16_t> ids) {
  std::string list;
  for (uint16_t id : ids) {
    char text[kOrderTextBytes] = {};
    // The limit is one less than the buffer, whose zeroed last byte then ends even a text that was
    // cut.
    TextCopyConvert(text, id, kOrderTextBytes - 1, false, false);
    // A message without text still yields an entry, so the entries after it keep their box
    // numbers.
    list += text[0] ? text : "?";
    // Appending a C string stops before its NUL, so the separator has to be added by hand.
    list.push_back('\0');
  }
  return list;
}

// optionTexts holds the option boxes' texts while the items live.
std::vector<ItemRecord> Items(std::string& optionTexts) {
  std::vector<ItemRecord> items(kItemTotal);
  items[kHeader] = Of(kMsgRaidCalcDialogTitle, kItemHeader);
  items[kHeader].flags = kHeaderFlags;
  items[kHeader].command = kHelpId;
  items[kMainPage] = Of(kMsgRaidCalcMainPage, kItemPage);
  items[kDisks] = Number(kMsgRaidCalcDisks, 2, sizeof(int32_t));
  items[kSpacer1] = Of(0, kItemSpacer);
  items[kLevels] = Boxes(kMsgRaidCalcLevels, "RAID-0\0RAID-4\0", 2);
  // Only the first box of a row carries the level's name; the other three continue that row.
  for (int32_t k = 0; k < 4; ++k) {
    items[kRaid5First + k] = Boxes(k == 0 ? TextPtr("RAID-5") : kItemContinuesRow, kRotationTexts[k], 1);
    items[kRaid6First + k] = Boxes(k == 0 ? TextPtr("RAID-6") : kItemContinuesRow, kRotationTexts[k], 1);
    items[kRaid5First + k].width = items[kRaid6First + k].width = kRotationLabelWidths[k];
  }
  items[kMinStripe] = Number(kMsgRaidCalcStripes, 0, sizeof(int32_t));
  items[kMaxStripe] = Number(kItemContinuesRow, 0, sizeof(int32_t));
  items[kMinDelay] = Number(kMsgRaidCalcDelays, 3, sizeof(int32_t));
  items[kMaxDelay] = Number(kItemContinuesRow, 3, sizeof(int32_t));
  items[kStep] = Number(kMsgRaidCalcOffsetStep, 4, sizeof(int32_t));
  items[kSpacer2] = Of(0, kItemSpacer);
  items[kAdditionalPage] = Of(kMsgAdditional, kItemPage);
  items[kLbaOffset] = Number(kMsgRaidCalcLbaOffset, 0, sizeof(int64_t));
  // The list must be complete before its data pointer is taken below, and the string must stay
  // unchanged until the items are freed.
  optionTexts = TextList({kMsgRaidCalcSeparate, kMsgRaidCalcFixedOrder});
  items[kOptions] = Boxes(kMsgRaidCalcOptions, optionTexts.data(), 2);
  items[kOrderText] = Of(kMsgRaidCalcFixedOrder, kItemTextNarrow);
  // The record carries the buffer's address, not the characters. The length limit of 255 leaves
  // the last byte of the 256 for the NUL.
  items[kOrderText].dataSize = sizeof(char*);
  items[kOrderText].maxLength = kOrderTextBytes - 1;
  items[kAlgorithms] = Boxes(kMsgRaidCalcAlgorithms, "NTFS-MFT\0", 1);
  items[kSampleSize] = Number(kMsgRaidCalcSampleSize, 0, sizeof(int32_t));
  return items;
}

// A group bit without any box bit stands for all boxes of the group. With groupMask 0xF4 and
// groupBit 0x04, the mask 0x04 shows all four boxes, while 0x14 shows just the one of 0x10.
bool BoxShown(uint32_t mask, uint32_t bit, uint32_t groupMask, uint32_t groupBit) {
  return (mask & bit) || (mask & groupMask) == groupBit;
}

void Fill(Record& r, const RaidCalcParams& p, char* orderText) {
  r.SetWord(kDisks, uint32_t(p.disks));
  r.SetWord(kLevels, p.levelMask & (kRaidCalcLevel0 | kRaidCalcLevel4));
  for (int32_t k = 0; k < 4; ++k) {
    r.SetWord(kRaid5First + k, BoxShown(p.levelMask, kRaid5Boxes[k], 0xF4, kRaidCalcLevel5All) ? 1 : 0);
    r.SetWord(kRaid6First + k, BoxShown(p.levelMask, kRaid6Boxes[k], 0xF08, kRaidCalcLevel6All) ? 1 : 0);
  }
  r.SetWord(kMinStripe, p.minStripe);
  r.SetWord(kMaxStripe, p.maxStripe);
  r.SetWord(kMinDelay, p.minDelay);
  r.SetWord(kMaxDelay, p.maxDelay);
  r.SetWord(kStep, p.offsetStep);
  r.Put(kLbaOffset, &p.lbaOffset, sizeof p.lbaOffset);
  r.SetWord(kOptions, (p.separate ? kOptionSeparate : 0) | (p.fixedOrder ? kOptionFixed : 0));
  // Rendered from the parameters in each round, so after a refusal the dialog shows what parsing
  // left in p.order: an order with the wrong number of entries comes back as an empty text.
  RaidCalcOrderToText(p, orderText, kOrderTextBytes);
  r.Put(kOrderText, &orderText, sizeof orderText);
  r.SetWord(kAlgorithms, p.ntfsMft ? 1 : 0);
  r.SetWord(kSampleSize, p.sampleSize);
}

// The mask is built anew from the boxes: each marked rotation with its
// group bit.
void Read(const Record& r, RaidCalcParams& p) {
  p.disks = int32_t(r.Word(kDisks));
  // The box word is used directly as mask bits, so the two level constants have to match the order
  // of the boxes in Items.
  p.levelMask = r.Word(kLevels) & (kRaidCalcLevel0 | kRaidCalcLevel4);
  for (int32_t k = 0; k < 4; ++k) {
    // A row without any marked box sets neither box bits nor its group bit; 0x010 and 0x040 marked
    // give those two and the group bit.
    if (r.Word(kRaid5First + k) & 1) p.levelMask |= kRaid5Boxes[k] | kRaidCalcLevel5All;
    if (r.Word(kRaid6First + k) & 1) p.levelMask |= kRaid6Boxes[k] | kRaidCalcLevel6All;
  }
  p.minStripe = r.Word(kMinStripe);
  p.maxStripe = r.Word(kMaxStripe);
  p.minDelay = r.Word(kMinDelay);
  p.maxDelay = r.Word(kMaxDelay);
  p.offsetStep = r.Word(kStep);
  r.Get(kLbaOffset, &p.lbaOffset, sizeof p.lbaOffset);
  if (p.lbaOffset < 0) p.lbaOffset = 0;
  const uint32_t options = r.Word(kOptions);
  p.separate = options & kOptionSeparate;
  p.fixedOrder = options & kOptionFixed;
  p.ntfsMft = r.Word(kAlgorithms) & 1;
  p.sampleSize = r.Word(kSampleSize);
}

bool IsSeparator(char c) { return c == '\r' || c == '\n' || c == ',' || c == ' ' || c == '\t'; }

// Accepted: a first calculation leaves its NULL members behind.
void Accept(RaidSet& set, const RaidCalcParams& p, bool first) {
  if (first) {
    bool dropped = false;
    // Walks down because erasing moves only the members behind the erased one, and those have been
    // visited already.
    for (int32_t i = set.MemberCount() - 1; i >= 0; --i)
      if (set.members[size_t(i)].descriptor.isNullMember) {
        set.members.erase(set.members.begin() + i);
        dropped = true;
      }
    if (dropped) RaidSetSize(set, true);
  }
  // Comes after the removal because the member count enters the stripe: three members with one
  // NULL among them count as 2 here, while p.disks keeps its value.
  set.stripe = RaidCalcViewStripe(set.MemberCount(), set.bytesPerSector, p, DevSettings().readAheadBytes);
}

}  // namespace

// Collects the whole list first and writes p.order afterwards. p.disks must already hold the
// wanted count, since the number of entries is compared with it.
RaidCalcOrderText RaidCalcParseOrderText(const char* text, RaidCalcParams& p, const RaidSet& set) {
  std::vector<int64_t> entries;
  const char* at = text ? text : "";
  while (*at) {
    while (IsSeparator(*at)) ++at;
    // Separators at the end of the text lead here; without this test an empty piece would go to
    // the number parser.
    if (!*at) break;
    const char* end = at;
    while (*end && !IsSeparator(*end)) ++end;
    const std::string piece(at, end);
    int32_t v = 0;
    // What was read before the bad piece still counts: "1 x 0" gives one entry. A text that begins
    // with such a piece is treated like an empty one.
    if (ParseFormatted(piece.c_str(), "%l", &v, sizeof v, false) != 0) break;
    // Keeps the list within the size of p.order for the loops below. The return leaves p.order as
    // it was.
    if (entries.size() >= size_t(kRaidCalcMaxDisks)) return RaidCalcOrderText::TooMany;
    entries.push_back(v);
    at = end;
  }
  p.order = {};
  if (entries.empty()) {
    // The position advances apart from the member index, so NULL members leave no gap: real, NULL,
    // real gives 0, 2 and then -1 up to the end of the array.
    int32_t position = 0;
    for (int32_t i = 0; i < set.MemberCount() && position < kRaidCalcMaxDisks; ++i)
      if (!set.members[size_t(i)].descriptor.isNullMember) p.order[size_t(position++)] = int8_t(i);
    for (; position < kRaidCalcMaxDisks; ++position) p.order[size_t(position)] = -1;
    return RaidCalcOrderText::Defaulted;
  }
  if (int64_t(entries.size()) != p.disks) return RaidCalcOrderText::Invalid;
  for (size_t i = 0; i < entries.size(); ++i) {
    // Tested at full width before the narrowing to int8_t, which would turn 256 into 0. An entry
    // of -1 passes as a place without a member.
    if (entries[i] < -1 || entries[i] >= set.MemberCount()) return RaidCalcOrderText::Invalid;
    p.order[i] = int8_t(entries[i]);
  }
  // Repeated indices pass the tests above and are refused here: "0, 1, 1" for three disks and two
  // members.
  return RaidCalcOrderValid(p.order.data(), p.disks, set.MemberCount()) ? RaidCalcOrderText::Ok
                                                                        : RaidCalcOrderText::Invalid;
}

void RaidCalcOrderToText(const RaidCalcParams& p, char* text, int32_t capacity) {
  std::string s;
  // An order of zeros only means that none was set; it looks at the whole array, not just at the
  // first p.disks entries.
  const bool empty = std::all_of(p.order.begin(), p.order.end(), [](int8_t v) { return v == 0; });
  for (int32_t i = 0; !empty && i < std::clamp(p.disks, 0, kRaidCalcMaxDisks); ++i) {
    if (i) s += ',';
    s += std::to_string(int32_t(p.order[size_t(i)]));
  }
  // Without this, a capacity of 0 would become a huge length in the copy below.
  if (capacity <= 0) return;
  std::strncpy(text, s.c_str(), size_t(capacity - 1));
  text[capacity - 1] = 0;
}

// Has to be asked before the defaults are filled in, because they set p.disks and with it end the
// state of a first calculation.
int32_t RaidCalcAvailableDisks(const RaidSet& set, const RaidCalcParams& p) {
  if (p.disks != 0) return set.MemberCount();
  int32_t n = 0;
  for (const DeviceListEntry& e : set.members) n += e.descriptor.isNullMember ? 0 : 1;
  return n;
}

bool RaidCalcDialog(View* owner, RaidSet& set, RaidCalcParams& p) {
  // Remembered now, since the defaults overwrite the 0 that marks a first calculation.
  const bool first = p.disks == 0;
  const int32_t available = RaidCalcAvailableDisks(set, p);
  // Written even if the test below refuses, so a caller that must not keep them discards p on
  // false, as ScanParamsDialogRun does.
  if (first) RaidCalcParamsDefaults(p, set.MemberCount(), set.bytesPerSector);
  if (available < 2 || available > kRaidCalcMaxDisks) return false;
  std::string optionTexts;
  std::vector<ItemRecord> items = Items(optionTexts);
  Record record;
  record.Layout(items);
  char orderText[kOrderTextBytes] = {};
  RaidCalcCheckInput in{available, set.bytesPerSector, DevSettings().readAheadBytes, false};
  for (;;) {
    Fill(record, p, orderText);
    const int32_t ending = ItemDialogRun(owner, items.data(), kItemTotal, record.Data(), record.Size());
    if (ending != kCmdOk) {
      ItemsFree(items.data(), kItemTotal);
      return false;
    }
    Read(record, p);
    RaidCalcOrderText order = RaidCalcOrderText::Ok;
    // Follows Read because parsing compares with the new p.disks. Without the fixed order the text
    // is ignored and p.order stays as it was.
    if (p.fixedOrder) order = RaidCalcParseOrderText(orderText, p, set);
    // A consent to many combinations holds for one round; after further edits the question can
    // come again.
    in.acceptMany = false;
    // Stays -1 if the values are accepted; otherwise it names the page on which the next round
    // opens.
    int32_t page = -1;
    for (;;) {
      const RaidCalcCheck c = RaidCalcCheckParams(p, in);
      // A bad order text is reported only with these results. With any other one the values on the
      // main page come first, even if the order is wrong too.
      const bool orderChecked = c == RaidCalcCheck::FixedOrder || c == RaidCalcCheck::TooMany ||
                                c == RaidCalcCheck::AskMany || c == RaidCalcCheck::SampleSize ||
                                c == RaidCalcCheck::Ok;
      // Defaulted counts as not Ok as well: an empty text brings the dialog back with the
      // filled-in order, such as "0,2,-1", for the user to confirm.
      if (orderChecked && order != RaidCalcOrderText::Ok && p.fixedOrder) {
        page = kPageAdditional;
        break;
      }
      if (c == RaidCalcCheck::Ok) break;
      if (c == RaidCalcCheck::FixedOrder) {
        page = kPageAdditional;
        break;
      }
      if (c == RaidCalcCheck::TooMany) {
        MsgBoxId(owner, kMsgRaidCalcTooMany, kDlgOk | kErrorFlags);
        page = kPageMain;
        break;
      }
      if (c == RaidCalcCheck::AskMany) {
        if (MsgBoxId(owner, kMsgRaidCalcAskMany, kAskFlags) != kCmdYes) {
          page = kPageMain;
          break;
        }
        // Repeats the check on the same values, now with the consent, without showing the dialog
        // again.
        in.acceptMany = true;
        continue;
      }
      page = kPageMain;
      break;
    }
    if (page < 0) break;
    ItemsSetPage(items.data(), kItemTotal, page);
  }
  ItemsFree(items.data(), kItemTotal);
  Accept(set, p, first);
  return true;
}

// Works on a block of its own and replaces the caller's only on success.
bool RaidCalcEditWorkCopy(View* owner, DeviceScanState& state, std::unique_ptr<ScanParamBlock>& copy,
                          uint32_t* newScanAnswer) {
  DeviceObject* device = state.scanDevice;
  RaidCalcParams* own = RaidCalcParamsOf(device);
  if (!own) return false;
  // Null both for an empty pointer and for a block of another type; the device's own record is
  // then the starting point.
  auto* held = dynamic_cast<RaidCalcParamBlock*>(copy.get());
  const RaidCalcParams backup = held ? held->params : *own;
  auto work = std::make_unique<RaidCalcParamBlock>();
  work->params = backup;
  // Declining the new scan leads back to the dialog with the values just entered, because work
  // lives outside the loop.
  for (;;) {
    if (!RaidCalcDialog(owner, device->raidSet, work->params)) {
      if (held) held->params = backup;
      return false;
    }
    // Values equal to the device's own are accepted without a question, as the comparison comes
    // first.
    if (work->params == *own || AskStartNewScan(owner, newScanAnswer)) {
      // Destroys the block that held points to, so held must not be used after this line.
      copy = std::move(work);
      return true;
    }
  }
}

}  // namespace zova
