#include "app/capacity_check.h"

#include "base/format.h"
#include "base/message_ids.h"
#include "base/msgtext.h"
#include "ui/dialog.h"
#include "ui/item_dialog.h"
#include "ui/message_box.h"

namespace zova {
namespace {

constexpr TextArg kViewMsgSelected = 3010;

constexpr uint32_t kFlagsNotAccessible = 0x80002;
constexpr uint32_t kFlagsError = 0x2;
constexpr uint32_t kFlagsYesNo = 0x300;
constexpr uint32_t kFlagsConflict = 0x311;
constexpr uint32_t kFlagsWarning = 0x401;
constexpr uint32_t kFlagsInformation = 0x404;

constexpr int64_t kMaxDeviceBytes = 0x7FFF000000000000;
constexpr uint32_t kCdSectorBytes = 2048;
constexpr uint32_t kRawCdSectorBytes = 2352;
constexpr char kRowFormat[] = "%~I~LBA x~%l (%IV)";
constexpr int kRowChars = 80;

using Wide = __int128;

struct SizeView {
  int64_t total = 0;
  uint32_t bps = 0;
  Wide bytes() const { return Wide(total) * bps; }
};

SizeView Initial(const DeviceDescriptor& d) {
  return {d.identification.totalSectors, d.identification.bytesPerSector};
}
SizeView Available(const DeviceDescriptor& d) { return {d.capacity.totalSectors, d.capacity.bytesPerSector}; }
SizeView Selected(const DeviceDescriptor& d) { return {d.geometry.totalSectors, d.geometry.bytesPerSector}; }

// An absent value (0) matches anything.
bool Matches(int64_t reported, int64_t selected) { return reported == 0 || reported == selected; }

bool BpsInRange(uint32_t bps) { return bps >= 1 && bps <= kMaxSectorBytes; }

bool TotalUsable(int64_t total, uint32_t bps) {
  if (total <= 0) return false;
  return !BpsInRange(bps) || total <= kMaxDeviceBytes / int64_t(bps);
}

bool GeometryUsable(const DeviceDescriptor& d) {
  const DeviceGeometry& g = d.geometry;
  return g.heads != 0 && g.sectorsPerTrack != 0 && TotalUsable(g.totalSectors, g.bytesPerSector);
}

bool BpsUnusual(const DeviceDescriptor& d) {
  const uint32_t bps = d.geometry.bytesPerSector;
  if (DescIsDirectAtaOrCd(d)) return bps != kCdSectorBytes;
  return bps < kMinSectorBytes || (bps & (bps - 1)) != 0;
}

bool Yes(int32_t answer) { return answer == kCmdYes; }

bool AddressingWarned(const DeviceDescriptor& d) {
  const SizeView init = Initial(d), avail = Available(d), sel = Selected(d);
  const bool image = DescIsImageFile(d);
  if (avail.bps != 0 && avail.bps != sel.bps && !image) return true;
  if (avail.bytes() != 0 && avail.bytes() < sel.bytes()) return true;
  if (init.total != 0 && init.bps != 0 && init.bytes() < sel.bytes()) return true;
  if (init.total != 0 && init.bps == 0 && init.total < sel.total) return true;
  return init.bps != 0 && !image && init.bps != sel.bps;
}

// Step 5: the total may not be below what the CHS values address.
bool TotalCoversGeometry(View* owner, DeviceDescriptor& d, CapacityAsker& asker) {
  DeviceGeometry& g = d.geometry;
  const Wide product = Wide(g.cylinders) * g.heads * g.sectorsPerTrack;
  if (product <= g.totalSectors) return true;
  // A product past the largest usable size would turn a bad geometry into
  // a total the engine can't address; refuse it like any unusable size.
  if (product > kMaxDeviceBytes || !TotalUsable(int64_t(product), g.bytesPerSector)) {
    asker.Message(owner, kMsgInvalidParameters, kFlagsNotAccessible);
    return false;
  }
  if (!Yes(asker.Message(owner, kMsgIncreaseLba, kFlagsYesNo))) return false;
  g.totalSectors = int64_t(product);
  return true;
}

struct WindowTexts {
  char16_t warnings[kItemTextMax + 1] = {};
  char rows[3][kRowChars] = {};
};

void AppendLine(char16_t* dst, TextArg id) {
  int n = 0;
  while (dst[n]) ++n;
  if (n > 0 && n < kItemTextMax) dst[n++] = u'\r';
  TextCopyWide(dst + n, id, kItemTextMax - n);
}

void FormatRow(char* dst, const SizeView& v) {
  ArgRecord args;
  args.u64(uint64_t(v.total)).u32(v.bps).u64(uint64_t(v.bytes()));
  FormatNarrow(dst, kRowFormat, args, kRowChars - 1);
}

ItemRecord& Add(ItemRecord* items, int32_t& count, TextArg text, intptr_t type) {
  ItemRecord& item = items[count++];
  item.text = text;
  item.type = type;
  return item;
}

void AddRow(ItemRecord* items, int32_t& count, TextArg label, char* text, const SizeView& v) {
  FormatRow(text, v);
  Add(items, count, label, kItemStaticText).texts = TextPtr(text);
}

// Steps 7 and 8: true when the user goes on.
bool CapacityWindowAccepted(View* owner, const DeviceDescriptor& d, CapacityAsker& asker) {
  const uint32_t warnings = CapacityWarnings(d);
  WindowTexts texts;
  if (warnings & kCapacityNotEntire) AppendLine(texts.warnings, kMsgNotEntire);
  if (warnings & kCapacityAddressing) AppendLine(texts.warnings, kMsgAddressing);
  if (warnings & kCapacityReturnProper) AppendLine(texts.warnings, kMsgReturnProper);
  const bool conflict = warnings & kCapacityReturnProper;

  ItemRecord items[8];
  int32_t count = 0;
  uint32_t flags = conflict ? kFlagsConflict : warnings ? kFlagsWarning : kFlagsInformation;
  Add(items, count, kMsgDeviceCapacity, kItemHeader).flags = flags;
  if (warnings) {
    ItemRecord& text = Add(items, count, TextPtr(texts.warnings), kItemLabel);
    text.textWide = true;
  }
  Add(items, count, kMsgDeviceCapacity, kItemLabel);
  const SizeView init = Initial(d);
  if (init.total != 0 || init.bps != 0) AddRow(items, count, kMsgInitial, texts.rows[0], init);
  AddRow(items, count, kMsgAvailable, texts.rows[1], Available(d));
  AddRow(items, count, kViewMsgSelected, texts.rows[2], Selected(d));
  if (conflict) Add(items, count, kMsgCapacityCheckContinueAnyway, kItemLabel);
  const int32_t answer = asker.Window(owner, items, count);
  return !conflict || Yes(answer);
}

// Step 9: cylinders follow the total; fixed disks ask first.
void MatchCylinders(View* owner, DeviceDescriptor& d, CapacityAsker& asker) {
  DeviceGeometry& g = d.geometry;
  const int64_t cylinders = g.totalSectors / (int64_t(g.heads) * g.sectorsPerTrack);
  if (cylinders <= g.cylinders) return;
  if (d.fixedMedia != 0 && g.cylinders != 0 && !Yes(asker.Message(owner, kMsgIncreaseCylinders, kFlagsYesNo)))
    return;
  g.cylinders = cylinders;
}

}  // namespace

int32_t CapacityAsker::Message(View* owner, TextArg message, uint32_t flags) {
  return MsgBoxId(owner, message, flags);
}

int32_t CapacityAsker::Window(View* owner, ItemRecord* items, int32_t count) {
  return ItemDialogRun(owner, items, count, nullptr, 0);
}

bool CapacityWindowNeeded(const DeviceDescriptor& d) {
  const SizeView init = Initial(d), avail = Available(d), sel = Selected(d);
  if (DescIsImageFile(d) && sel.bytes() == avail.bytes()) return false;
  return !(Matches(init.total, sel.total) && Matches(init.bps, sel.bps) && Matches(avail.total, sel.total) &&
           Matches(avail.bps, sel.bps));
}

uint32_t CapacityWarnings(const DeviceDescriptor& d) {
  if (!CapacityWindowNeeded(d)) return 0;
  const SizeView init = Initial(d), avail = Available(d), sel = Selected(d);
  uint32_t warnings = 0;
  if (init.bytes() > sel.bytes() || avail.bytes() > sel.bytes()) warnings |= kCapacityNotEntire;
  if (AddressingWarned(d)) warnings |= kCapacityAddressing;
  if (!Matches(avail.total, sel.total) || !Matches(avail.bps, sel.bps)) warnings |= kCapacityReturnProper;
  return warnings;
}

bool DeviceCapacityCheck(View* owner, bool described, DeviceDescriptor& d) {
  CapacityAsker asker;
  return DeviceCapacityCheck(owner, described, d, asker);
}

bool DeviceCapacityCheck(View* owner, bool described, DeviceDescriptor& d, CapacityAsker& asker) {
  if (!described) {
    asker.Message(owner, kMsgNotAccessible, kFlagsNotAccessible);
    return false;
  }
  if (!GeometryUsable(d)) {
    asker.Message(owner, d.capacity.totalSectors != 0 ? kMsgInvalidParameters : kMsgNotAccessible,
                  kFlagsNotAccessible);
    return false;
  }
  const uint32_t bps = d.geometry.bytesPerSector;
  if (!BpsInRange(bps) || ((d.options & kDevOptionRawCd) && bps != kRawCdSectorBytes)) {
    asker.Message(owner, kMsgInvalidBps, kFlagsError);
    return false;
  }
  if (BpsUnusual(d) && !Yes(asker.Message(owner, kMsgBpsNotValid, kFlagsYesNo))) return false;
  if (!TotalCoversGeometry(owner, d, asker)) return false;
  if (CapacityWindowNeeded(d) && !CapacityWindowAccepted(owner, d, asker)) return false;
  MatchCylinders(owner, d, asker);
  return true;
}

}  // namespace zova
