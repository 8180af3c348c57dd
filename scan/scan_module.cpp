/*
 * Keeps the results a scanner finds in two lists: the working list, which ScanModuleSetResultItem
 * fills and ScanModuleFinishResults trims, and the display list, which ScanStatePublishResults
 * brings up to date. A module must be registered by ScanModuleInit and given a page by
 * ScanModuleAddResultPage before it takes results, since that page creates the display list.
 * Changes travel by flags: the item's changed, the module's resultListChanged and the state's
 * resultsChanged, which publishing clears again. The rest supplies default behaviour for scanners
 * to override, the status and progress text state, and the choice of calculation options.
 */
#include "scan/scan_module.h"

#include <algorithm>
#include <cstring>

#include "base/bios_ticks.h"
#include "base/format.h"
#include "base/mem.h"
#include "base/message_ids.h"
#include "base/msgtext.h"
#include "base/utf.h"
#include "partition/fs_facts.h"
#include "scan/fs_fragment_selection.h"
#include "scan/scan_hooks.h"
#include "scan/scan_window_link.h"

namespace zova {
namespace {

constexpr char kRawName[] = "Raw";
constexpr char kRaidName[] = "RAID Auto Detection";
// A name cut to 31 units leaves room in the 64-unit status text for the separator and the message
// after it.
constexpr int32_t kStatusNameUnits = 31;
constexpr uint32_t kProgressRefreshMs = 200;
constexpr int32_t kProgressTicks = 4;

// Header records sit below the items: page p at 2 - p.
int32_t HeaderIndex(int32_t page) { return kScanHeaderRecords - 1 - page; }

// The capacity to allocate so that the item fits, in whole steps and strictly above the item
// number: 0 and 4095 give 4096, 4096 gives 8192.
int32_t StepsAbove(int32_t item) { return (item / kScanResultStep + 1) * kScanResultStep; }

void NoteShort(ScanModuleBase& module) {
  if (module.ownerState) module.ownerState->modules.memoryShort = true;
}

// Nothing to do on a change; the window's refresh reads the flags.
void ScanStateChangedHook(DeviceScanState&) {}

// Runs only while a scan is under way and unpublished results exist, so callers set resultsChanged
// before they call it.
void CallChangedHook(ScanModuleBase& module) {
  DeviceScanState* state = module.ownerState;
  if (state && state->run.runState != ScanRunState::kIdle && state->results.resultsChanged)
    ScanStateChangedHook(*state);
}

// Any negative value becomes 1001, the mark for none, and larger values are cut to that same mark:
// 1000 stays 1000, 5000 becomes 1001.
uint16_t Quality(int32_t value) { return value < 0 ? kScanQualityNone : uint16_t(std::min<int32_t>(value, kScanQualityNone)); }

// The list and its capacity are replaced only once the memory is there, so a failure leaves both
// as they were. Pointers into the list do not survive a successful growth.
bool GrowItems(ScanResultItem*& items, int32_t& capacity, int32_t wanted) {
  if (wanted <= capacity) return true;
  void* block = items;
  if (!MemRealloc(block, size_t(wanted) * sizeof(ScanResultItem))) return false;
  items = static_cast<ScanResultItem*>(block);
  // The added memory is raw; constructing the records gives them their defaults before they are
  // compared or copied.
  for (int32_t i = capacity; i < wanted; ++i) new (&items[i]) ScanResultItem{};
  capacity = wanted;
  return true;
}

// Data shorter than the record's area replaces only its beginning, and the length must have been
// checked before. The qualities are overwritten even when negative, unlike page and flag, which a
// negative page word keeps. Page word 5 means page 1 with the flag set.
void ApplyValues(ScanResultItem& record, const ScanItemValues& values, int32_t pageWord) {
  record.start = values.start;
  record.size = values.size;
  record.checks = values.checks;
  record.files = values.files;
  if (values.dataLength > 0) std::memcpy(record.data.data(), values.data, size_t(values.dataLength));
  for (size_t q = 0; q < record.quality.size(); ++q) record.quality[q] = Quality(values.quality[q]);
  if (pageWord >= 0) {
    record.flag = (pageWord & kScanPageWordFlag) ? 1 : 0;
    record.page = pageWord & 3;
  }
}

// Expects an item number at or past resultCount. Numbers skipped on the way get hidden blank
// records, so that an item's number remains its index: with 5 results, adding item 8 puts blanks
// at 5, 6 and 7 and makes the count 9.
int32_t ScanItemAppend(ScanModuleBase& module, int32_t item, const ScanItemValues& values, int32_t pageWord) {
  if (item >= module.resultCapacity && !GrowItems(module.resultItems, module.resultCapacity, StepsAbove(item))) {
    NoteShort(module);
    return -1;
  }
  for (int32_t n = module.resultCount; n < item; ++n) {
    ScanResultItem blank;
    blank.owner = &module;
    blank.itemNumber = n;
    blank.changed = true;
    blank.page = kScanPageHidden;
    module.resultItems[n] = blank;
  }
  ScanResultItem record;
  record.owner = &module;
  record.itemNumber = item;
  record.changed = true;
  ApplyValues(record, values, pageWord);
  module.resultItems[item] = record;
  module.resultCount = std::max(module.resultCount, item + 1);
  return item;
}

int32_t Empty(char16_t* buffer, int32_t capacity) {
  if (capacity > 0) buffer[0] = 0;
  return 0;
}

}  // namespace

const char* ScanModuleKindName(int32_t kind) {
  if (kind == kScanKindRaw) return kRawName;
  if (kind == kScanKindRaid) return kRaidName;
  const FsFacts* facts = kind > 0 && kind < kScanKindCount ? FsFactsOfScanKind(kind) : nullptr;
  return facts ? facts->name : "";
}

// Only remembers the state; the module takes a slot in ScanModuleInit.
ScanModuleBase::ScanModuleBase(DeviceScanState& state, int32_t kind) : kind(kind), ownerState(&state) {}

ScanModuleBase::~ScanModuleBase() {
  if (DeviceScanState* state = ownerState) {
    for (ScanModuleBase*& slot : state->modules.moduleSlots)
      if (slot == this) slot = nullptr;
    // Only empty slots at the end are given up; a gap in the middle stays, so the other modules
    // keep their places. With three slots taken, removing the second leaves the count at 3, and
    // removing the third then lowers it to 1.
    while (state->modules.moduleSlotCount > 0 &&
           !state->modules.moduleSlots[size_t(state->modules.moduleSlotCount - 1)])
      --state->modules.moduleSlotCount;
  }
  MemFreeAndNil(displayItems);
  MemFreeAndNil(resultItems);
  attachedView.reset();
}

// Takes ownership in any case: a refused module is destroyed on return, a registered one lives on
// until ScanModuleDone or another delete.
ScanModuleBase* ScanModuleInit(std::unique_ptr<ScanModuleBase> module) {
  if (!module || !module->ownerState) return nullptr;
  DeviceScanState& state = *module->ownerState;
  const int32_t kind = module->kind;
  // Refused before it is registered: its destructor must find no slot.
  auto refuse = [&module] {
    module->ownerState = nullptr;
    return nullptr;
  };
  if (kind < 0 || kind >= kScanKindCount || ScanStateFindModule(&state, kind)) return refuse();
  // The first free slot may be a gap left by a removed module, which is why the count below is
  // raised by a maximum and not simply incremented.
  const auto slot = std::find(state.modules.moduleSlots.begin(), state.modules.moduleSlots.end(), nullptr);
  if (slot == state.modules.moduleSlots.end()) return refuse();
  state.modules.moduleStates[size_t(kind)] = 0;
  *slot = module.get();
  state.modules.moduleSlotCount =
      std::max(state.modules.moduleSlotCount, int32_t(slot - state.modules.moduleSlots.begin()) + 1);
  // The slots hold plain pointers, so the unique pointer has to let go here or the registered
  // module would be destroyed on return.
  return module.release();
}

void ScanModuleDone(ScanModuleBase* module) { delete module; }

int32_t ScanModuleBase::GetName(char16_t* buffer, int32_t capacity) const { return Empty(buffer, capacity); }

// A module whose name comes back empty gets the number alone even when the name was asked for,
// without a leading space.
int32_t ScanModuleBase::FormatItemName(int32_t item, char16_t* buffer, bool withName, int32_t capacity) const {
  char16_t name[kScanStatusUnits];
  const int32_t length = withName ? GetName(name, kScanStatusUnits) : 0;
  ArgRecord args;
  if (length > 0) args.ptr(name);
  args.i32(item);
  return FormatWide(buffer, length > 0 ? "%W %l" : "%l", args, capacity);
}

int32_t ScanModuleBase::FormatColumn(const ScanResultItem& item, int32_t column, char16_t* buffer,
                                     int32_t capacity) const {
  if (column != 0) return Empty(buffer, capacity);
  return FormatItemName(item.itemNumber, buffer, true, capacity);
}

int32_t ScanModuleBase::FormatProgress(int32_t, uint32_t, char16_t* buffer, int32_t capacity) const {
  return Empty(buffer, capacity);
}

bool ScanModuleBase::OpenResult(int32_t, bool header, bool& handled) {
  handled = header;
  return !header;
}

int32_t ScanModuleBase::InitResults() { return ScanModuleResetStatus(*this); }

bool ScanModuleBase::GetResultLink(int32_t item, int64_t key, int32_t value, bool, ScanLinkRecord& link) {
  return ScanModuleGetResultLink(*this, item, key, value, link);
}

// The base GetResultLink returns false, so this and the two methods below have an effect only for
// a scanner that overrides it and supplies a table. The count is that of the whole table's
// records, and the link is written only on success.
bool ScanModuleBase::ResultLink(int32_t resultIndex, ScanResultLink& link) {
  ScanLinkRecord record;
  if (resultIndex < 0 || !GetResultLink(resultIndex, kScanNoKey, 0, true, record) || !record.table) return false;
  link.resultIndex = resultIndex;
  link.count = record.table->recordCount;
  return true;
}

std::unique_ptr<FsFragmentSelection> ScanModuleBase::BuildSelection(const ScanResultLink& link, bool) {
  ScanLinkRecord record;
  if (link.resultIndex < 0 || !GetResultLink(link.resultIndex, kScanNoKey, 0, true, record) || !record.table)
    return nullptr;
  FsFragmentLink fragments = FsFragmentLinkOf(record);
  // The link's mask replaces the class mask derived from the record; it does not narrow it.
  if (link.enable) fragments.classMask = link.mask;
  auto selection = std::make_unique<ScanFragmentSelection>();
  FsFragmentSelectionBuild(*selection, fragments, 0, 0, false, nullptr);
  return selection;
}

void ScanModuleBase::ClearFragmentMarks() {
  ScanLinkRecord record;
  // No single result is meant here: item -1 without a key asks just for the scanner's table, whose
  // marks are then cleared.
  if (GetResultLink(-1, kScanNoKey, 0, true, record) && record.table) FsFragmentSelectionClearMarks(*record.table);
}

int64_t ScanModuleBase::ItemField(const ScanTable& table, int32_t entry, int32_t code) {
  return ScanModuleItemField(*this, table, entry, code);
}

int32_t ScanModuleBase::FragmentCellText(const ScanTable& table, int32_t entry, int32_t column,
                                         const FsFragmentRow* row, int32_t mode, int32_t subIndex, char16_t* buffer,
                                         int32_t capacity) {
  return ScanModuleFragmentCellText(*this, table, entry, column, row, mode, subIndex, buffer, capacity);
}

// Changes existing items only; whatever reaches past resultCount is ignored. The answer tells
// whether anything differed, which the callers use to decide if a publication is due.
bool ScanItemsUpdate(ScanModuleBase& module, int32_t first, const ScanResultItem* records, int32_t count) {
  if (first < 0 || count <= 0) return false;
  bool changed = false;
  // Added in 64 bits, since first plus a very large count would overflow 32 bits before the
  // minimum could cut it.
  const int32_t end = int32_t(std::min<int64_t>(int64_t(first) + count, module.resultCount));
  for (int32_t n = first; n < end; ++n) {
    ScanResultItem& item = module.resultItems[n];
    if (!records) {
      if (item.page < kScanPageHidden) {
        item.page = kScanPageHidden;
        item.changed = true;
        changed = true;
      }
      continue;
    }
    ScanResultItem record = records[n - first];
    if (record.header || item.header || item.owner != &module) continue;
    // The list's own bookkeeping is carried over before the comparison, so that only a difference
    // in content counts as a change. Otherwise a copy with other flags would be published again
    // for nothing.
    record.owner = item.owner;
    record.changed = item.changed;
    record.listed = item.listed;
    record.updated = item.updated;
    if (record == item) continue;
    item = record;
    item.changed = true;
    changed = true;
  }
  return changed;
}

namespace {

// Whatever a damaged structure says, a result ends at the device's end.
ScanItemValues ClippedToDevice(const ScanModuleBase& module, ScanItemValues values) {
  // On a device of 1000 bytes, a result at 900 with size 300 is cut to 100, and one starting at
  // 1200 gets size 0. With the device size unknown (0) the size stays as given.
  const int64_t device = module.ownerState ? module.ownerState->deviceBytes : 0;
  if (device > 0 && values.size > 0)
    values.size = std::min(values.size, device - std::clamp<int64_t>(values.start, 0, device));
  return values;
}

}  // namespace

int32_t ScanModuleSetResultItem(ScanModuleBase& module, int32_t item, const ScanItemValues& given, int32_t pageWord) {
  const ScanItemValues values = ClippedToDevice(module, given);
  // The display list exists only once ScanModuleAddResultPage has made it.
  if (!module.displayItems) return -1;
  // Checked before any growth: the highest number accepted, 1048575, asks for exactly 1048576
  // records.
  if (item < 0 || item >= kScanMaxResultItems) return -1;
  if (values.dataLength < 0 || values.dataLength > kScanItemDataBytes || (values.dataLength > 0 && !values.data))
    return -1;
  int32_t answer = -1;
  // An existing item is compared and updated; a new one needs a page word, because with a negative
  // one there is no old page to keep, and is refused with -1.
  if (item < module.resultCount) {
    ScanResultItem record = module.resultItems[item];
    ApplyValues(record, values, pageWord);
    if (ScanItemsUpdate(module, item, &record, 1)) answer = item;
  } else if (pageWord >= 0) {
    answer = ScanItemAppend(module, item, values, pageWord);
  }
  if (answer >= 0) {
    module.resultListChanged = true;
    if (module.ownerState) module.ownerState->results.resultsChanged = true;
  }
  CallChangedHook(module);
  return answer;
}

// Items are hidden, not removed, so numbers stay valid and resultCount does not shrink. If 10
// results exist and a new calculation gives 6, first 6 with count 0 hides items 6 to 9.
bool ScanModuleFinishResults(ScanModuleBase& module, int32_t first, int32_t count) {
  if (count == 0) count = module.resultCount - first;
  if (!ScanItemsUpdate(module, first, nullptr, count)) return false;
  module.resultListChanged = true;
  if (module.ownerState) module.ownerState->results.resultsChanged = true;
  return true;
}

void ScanStatePublishResults(DeviceScanState& state) {
  if (!state.results.resultsChanged) return;
  // Counts passes that had something to publish, including one in which a list could not grow.
  ++state.results.resultGeneration;
  bool complete = true;
  for (int32_t i = 0; i < state.modules.moduleSlotCount; ++i) {
    ScanModuleBase* m = state.modules.moduleSlots[size_t(i)];
    if (!m || !m->resultListChanged || !m->displayItems) continue;
    const int32_t needed = m->resultCount + kScanHeaderRecords;
    // Room is taken in steps with the three headers on top: 4096 results need 4099 records and get
    // 8195.
    if (needed > m->displayCapacity &&
        !GrowItems(m->displayItems, m->displayCapacity, StepsAbove(m->resultCount) + kScanHeaderRecords)) {
      // Published later; what was shown stays.
      state.modules.memoryShort = true;
      // The module keeps its resultListChanged and the state its resultsChanged, so the next call
      // tries this module again.
      complete = false;
      continue;
    }
    for (int32_t n = 0; n < m->resultCount; ++n) {
      ScanResultItem& item = m->resultItems[n];
      // Items past the old displayCount have no copy yet and are copied whatever their flag says.
      if (n < m->displayCount && !item.changed) continue;
      // Cleared on the working item before copying, then set on the copy: the first flag means not
      // yet published, the second tells the reader of the display list that the row is new.
      item.changed = false;
      ScanResultItem& copy = m->displayItems[n + kScanHeaderRecords];
      copy = item;
      copy.changed = true;
      copy.updated = true;
      state.results.rowsStructureChanged = true;
    }
    if (m->displayCount != m->resultCount) state.results.rowsStructureChanged = true;
    m->displayCount = m->resultCount;
    m->resultListChanged = false;
  }
  if (complete) state.results.resultsChanged = false;
}

void ScanModuleAddResultPage(ScanModuleBase& module, int32_t page, uint16_t title) {
  if (page < 0 || page >= kScanResultPages) return;
  DeviceScanState* state = module.ownerState;
  if (!module.displayItems) {
    // Counted from 0 in a local variable, so that GrowItems constructs all the records, and stored
    // in the module only after success.
    int32_t capacity = 0;
    if (!GrowItems(module.displayItems, capacity, module.resultCapacity + kScanHeaderRecords)) {
      NoteShort(module);
      return;
    }
    module.displayCapacity = capacity;
    // All three places are headers from the start, but one without an owner stands for a page not
    // added; ScanModuleMarkPages skips it.
    for (int32_t h = 0; h < kScanHeaderRecords; ++h) module.displayItems[h].header = true;
    if (state) state->results.rowsStructureChanged = true;
  }
  ScanResultItem& header = module.displayItems[HeaderIndex(page)];
  header = ScanResultItem{};
  header.header = true;
  header.owner = &module;
  header.page = page;
  header.start = title;
  header.changed = true;
  if (state) {
    state->results.rowsStructureChanged = true;
    // One bit for each module kind: kind 3 sets bit 3, value 8.
    state->results.resultPageModules |= 1u << module.kind;
  }
  if (page == 0) module.openPages = 1;
}

void ScanModuleMarkPages(ScanModuleBase& module) {
  if (module.displayItems)
    for (int32_t h = 0; h < kScanHeaderRecords; ++h)
      if (module.displayItems[h].owner) module.displayItems[h].changed = true;
  if (module.ownerState) module.ownerState->results.resultPageModules |= 1u << module.kind;
  CallChangedHook(module);
}

// Clears the calculation's counters and writes the module's name and the calculating message into
// statusText. The result is the length FormatWide gives.
int32_t ScanModuleResetStatus(ScanModuleBase& module) {
  module.ownCoverageActive = false;
  module.calculatedBytes = 0;
  module.partialCalcBytes = 0;
  module.calcItemCount = 0;
  char16_t name[kStatusNameUnits + 1];
  module.GetName(name, kStatusNameUnits + 1);
  char16_t calculating[kScanStatusUnits];
  TextCopyWide(calculating, kMsgCalculating, kScanStatusUnits - 1);
  ArgRecord args;
  args.ptr(name).ptr(calculating);
  return FormatWide(module.statusText, "%W - %W", args, kScanStatusUnits - 1);
}

void ScanModuleProgressTick(ScanModuleBase& module, int32_t textId, const uint8_t* args, int32_t percent,
                            int32_t argLength) {
  // Longer arguments are cut to the 56 bytes of the buffer; shorter ones leave the bytes behind
  // them as they were.
  if (argLength > 0 && args)
    std::memcpy(module.progressText.data(), args, size_t(std::min(argLength, kScanProgressArgBytes)));
  bool ticked = false;
  if (textId == 0 || textId == -1) {
    module.progressPhase = 0;
  } else {
    const uint32_t now = BiosTickMs();
    // The animation starts over only when a text follows none; going from one text to another
    // keeps the tick running.
    if (module.progressPhase == 0) {
      module.progressTickAt = now;
      module.progressTick = 0;
    }
    module.progressPhase = uint16_t(textId);
    // A clock that went backwards counts as elapsed time.
    if (now < module.progressTickAt || now - module.progressTickAt >= kProgressRefreshMs) {
      module.progressTickAt = now;
      // The tick runs 0, 1, 2, 3 and back to 0, at most one step per call however much time has
      // passed. Started at 0 ms, calls at 150 and 210 ms advance it only at 210, and the next step
      // is due from 410.
      module.progressTick = (module.progressTick + 1) % kProgressTicks;
      ticked = true;
    }
  }
  // Text 0 redraws the pages in any case, so that the old line goes; -1 redraws only if the
  // percentage differs.
  if (percent != module.progressValue || ticked || textId == 0) {
    module.progressValue = percent;
    ScanModuleMarkPages(module);
  }
  module.progressChanged = true;
}

void ScanModuleCompleteProgress(ScanModuleBase* module, DeviceScanState& state) {
  Progress* shown = ScanProgressWindow(state);
  if (!shown) return;
  if (ScanAsker* asker = ScanAskerInstalled()) asker->ShowCompleting(shown);
  if (module) ScanModuleMarkPages(*module);
}

bool ScanModuleGetResultLink(ScanModuleBase& module, int32_t item, int64_t key, int32_t value, ScanLinkRecord& link) {
  // The key is consulted only for a negative item; if it finds nothing, the link's item stays
  // negative.
  if (item < 0 && key != kScanNoKey) item = module.FindItemByKey(key);
  link = ScanLinkRecord{};
  link.module = &module;
  link.item = item;
  link.value = value;
  link.subIndex = kScanLinkSubNone;
  return false;
}

int64_t ScanModuleItemField(ScanModuleBase& module, const ScanTable& table, int32_t entry, int32_t code) {
  if (entry < 0 || entry >= table.recordCount || !table.records) return 0;
  const ScanRecord& r = table.records[entry];
  switch (code) {
    case kItemFieldEntry: return entry;
    case kItemFieldPosition: return r.position;
    case kItemFieldParameter: return r.parameterValue;
    case kItemFieldCluster: return r.clusterValue;
    // A high part of 0xFFFF marks a record without a number. Otherwise it supplies the bits from
    // 32 up: high 1 and low 5 give 4294967301.
    case kItemFieldNumber: return r.numberHigh == 0xFFFF ? -1 : (int64_t(r.numberHigh) << 32) | r.numberLow;
    case kItemFieldLength: return r.length;
    case kItemFieldEnd: {
      // Asked through the virtual method, so a scanner's own size and position count. The base
      // knows no size and answers 0, which makes the end 0 too; position 4096 and size 512 give
      // 4608.
      const int64_t size = module.ItemField(table, entry, kItemFieldSize);
      return size != 0 ? size + module.ItemField(table, entry, kItemFieldPosition) : 0;
    }
    default: return 0;
  }
}

// Bit 0 of the box stands for the file-system calculation, bit 1 for the raw one and bit 2 for the
// long option.
bool ScanOptionsMenu(View* owner, ScanModuleBase& module, uint32_t& command) {
  command = 0;
  ScanAsker* asker = ScanAskerInstalled();
  const DeviceScanState* state = module.ownerState;
  const bool rawFound = state && state->rawTypes.foundFiles > 0;
  const uint32_t fs = module.calcCapabilities & kCalcOptFsStructures;
  // Signatures can be offered only after the raw search has found files.
  const uint32_t raw = rawFound ? module.calcCapabilities & kCalcOptRawSignatures : 0;
  // With neither calculation to offer the box could never be accepted.
  if (!asker || (fs | raw) == 0) return false;
  const uint32_t offered = (fs ? 1u : 0) | (raw ? 2u : 0) | 4u;
  const uint32_t flags = state ? state->modules.moduleFlags[size_t(module.kind)] : 0;
  // Preset from the module's flags, limited to what is offered; the long option starts unchecked.
  uint32_t checked = ((flags & kModuleCalcFsStructures) && fs ? 1u : 0) | ((flags & kModuleCalcRawSignatures) && raw ? 2u : 0);
  for (;;) {
    if (!asker->CalcOptions(owner, offered, checked)) return false;
    checked &= offered;
    const uint32_t word = kCalcOptionsChosen | ((checked & 1) ? fs : 0) | ((checked & 2) ? raw : 0) |
                          ((checked & 4) ? kCalcOptionLong : 0);
    // The long option alone is no calculation, so the box comes up again, with the last choice,
    // until a kind is chosen or the user cancels.
    if (word & (kCalcOptFsStructures | kCalcOptRawSignatures)) {
      command = word;
      return true;
    }
  }
}

}  // namespace zova
