/*
 * Examines a device sector by sector for file starts and records each find's position and size
 * code in the type table, along with long zero runs. ProcessBlock feeds ExamineSector, where Match
 * opens files and walks, end markers and text tests end them. A type has one slot in open_, so one
 * file per type can be open; stack_ lists the open types, oldest first. The open, armed and
 * pending counts must stay in step with the slots. nextPos_ is where the next sector is due; a
 * break there calls for Flush, which records what is open, then Reset.
 */
#include "scan/raw/raw_scan_module.h"

#include <algorithm>
#include <cstring>

#include "base/format.h"
#include "base/message_ids.h"
#include "base/translit.h"
#include "device/transfer.h"
#include "scan/full_scan_loop.h"
#include "scan/raw/raw_format_checks.h"
#include "scan/raw/raw_scan_internal.h"
#include "scan/raw/raw_scan_log.h"
#include "scan/raw/raw_scan_settings.h"
#include "scan/scan_state.h"

namespace zova {

using namespace raw_scan;

RawScanModule::RawScanModule(DeviceScanState& state) : ScanModuleBase(state, kScanKindRaw) {
  dataVersion = 0x10000;
  sectionVersion = kRawModuleVersion;
  // Result items are numbered from this type on, item 0 being type firstListed_. Changing it after
  // items were set would make their numbers name other types.
  firstListed_ = RawScanSettingsInForce().expertMode ? kRawFirstType : kRawFirstFileType;
}

RawScanModule::~RawScanModule() = default;

RawSearch& RawScanModule::search() { return RawSearchOf(*ownerState); }

RawScanModule* RawScanModuleOf(const DeviceScanState& state) {
  return static_cast<RawScanModule*>(ScanStateFindModule(&state, kScanKindRaw));
}

int64_t RawScanModule::MemoryUsage(bool quick) {
  int64_t total = 0;
  const int32_t count = std::min(table().typeCount, kRawTypeSlots);
  // Capacity counts rather than size, since that is what the lists hold in memory.
  for (int32_t n = kRawFirstType; n < count; ++n) total += int64_t(type(n).found.capacity()) * 16;
  // The quick answer is the growth since the last full one, so that a
  // growing list is measured again.
  if (quick) return std::max<int64_t>(0, total - lastMemoryAnswer_);
  lastMemoryAnswer_ = total;
  return total;
}

int32_t RawScanModule::GetName(char16_t* buffer, int32_t capacity) const {
  return int32_t(Utf8ToWide(buffer, "Raw", capacity));
}

int32_t RawScanModule::FormatItemName(int32_t item, char16_t* buffer, bool, int32_t capacity) const {
  const int32_t t = firstListed_ + item;
  if (capacity > 0) buffer[0] = 0;
  if (item < 0 || t >= kRawTypeSlots) return 0;
  return int32_t(Utf8ToWide(buffer, ownerState->rawTypes.types[size_t(t)].name.c_str(), capacity));
}

// Column 1 shows the name from its eighth byte on, so ten bytes leave three and a name of seven or
// fewer leaves the column empty.
int32_t RawScanModule::FormatColumn(const ScanResultItem& item, int32_t column, char16_t* buffer,
                                    int32_t capacity) const {
  if (capacity > 0) buffer[0] = 0;
  if (column == 0) return FormatItemName(item.itemNumber, buffer, true, capacity);
  constexpr size_t kShownFrom = 7;
  const int32_t t = firstListed_ + item.itemNumber;
  if (column != 1 || t < 0 || t >= kRawTypeSlots) return 0;
  const std::string& name = ownerState->rawTypes.types[size_t(t)].name;
  return name.size() > kShownFrom ? int32_t(Utf8ToWide(buffer, name.c_str() + kShownFrom, capacity)) : 0;
}

int32_t RawScanModule::FormatProgress(int32_t item, uint32_t, char16_t* buffer, int32_t capacity) const {
  if (capacity > 0) buffer[0] = 0;
  const uint64_t found = ownerState->rawTypes.foundFiles;
  if (item >= 0 || (found == 0 && !active)) return 0;
  return int32_t(FormatWide(buffer, "Raw:\\$%I", ArgRecord().u64(found), capacity));
}

bool RawScanModule::TakeParams(bool apply, std::unique_ptr<ScanParamBlock>& block) {
  auto* types = dynamic_cast<RawTypesBlock*>(block.get());
  if (types && types->set && apply) {
    RawTypeListPrepare(search().list, types->set->list, true, true);
    RawTypesReset(*ownerState);
  }
  // A block of raw types is used up even when apply is false or it holds no set; any other block
  // stays with the caller.
  if (types) block.reset();
  return true;
}

int32_t RawScanModule::InitResults() {
  Reset(true);
  // CalculateResults files types under these numbers: 1 for those with finds, 2 for those without.
  ScanModuleAddResultPage(*this, 1, kMsgRawTypesFolder);
  ScanModuleAddResultPage(*this, 2, kMsgRawTypesNotFound);
  openPages |= 1u << 1;  // the found types show unfolded, as a module's first page does
  const int32_t n = ScanModuleBase::InitResults();
  ownCoverageActive = false;
  return n;
}

void RawScanModule::CalculateResults() {
  RawSearch& s = search();
  RawTypeTable& t = table();
  if (!s.resultsChanged && t.typeCount <= s.typesCalculated) return;
  s.resultsChanged = false;
  const bool master = RawScanSettingsInForce().expertMode;
  const int32_t count = std::min(t.typeCount, kRawTypeSlots);
  for (int32_t n = firstListed_; n < count; ++n) {
    RawFileType& e = type(n);
    // Slots below typesCalculated have been through this loop and return only when their list
    // changed. With 40 calculated and 43 types, slots 40 to 42 are entered in any case.
    if (n < s.typesCalculated && !e.foundChanged) continue;
    e.foundChanged = false;
    if (e.name.empty() || e.isGroup) continue;
    if (!master && RawTypeIsSpecial(e)) continue;
    ScanItemValues v;
    v.files = int64_t(e.found.size());
    ScanModuleSetResultItem(*this, n - firstListed_, v, e.found.empty() ? 2 : 1);
  }
  s.typesCalculated = std::max(s.typesCalculated, count);
}

void RawScanModule::EnsureCalculated(bool, Progress*) {
  RawSearch& s = search();
  if (s.resultsChanged || table().typeCount > s.typesCalculated) CalculateResults();
}

bool RawScanModule::HandleCommand(int32_t, int32_t command, bool) {
  if (command == kCmdRawPostPass) RawPostPass(*ownerState);
  return false;
}

int64_t RawScanModule::FoundCount() {
  int64_t total = 0;
  const int32_t count = std::min(table().typeCount, kRawTypeSlots);
  for (int32_t n = kRawFirstType; n < count; ++n)
    if (!type(n).name.empty()) total += int64_t(type(n).found.size());
  const bool originOnly = moduleTrack.startPartVersion != 0 && moduleTrack.dataVersion == 0;
  // The loaded signatures count as well, so the total can be above zero before a file is found. A
  // track with a start partition version but no data version leaves them out.
  if (!originOnly) total += int64_t(search().list.signatures.size()) + search().list.mainCount;
  return total;
}

bool RawScanModule::SaveSection(uint16_t handle) { return RawScanSaveSection(*this, handle); }

bool RawScanModule::LoadSection(char* line, int32_t) { return RawScanLoadSection(*this, line); }

// --- The scanning state.

void RawScanModule::Reset(bool full) {
  // Open files are dropped here without a record, so Flush has to come first when they are to be
  // kept.
  runStart_ = trackedStart_ = longestStart_ = 0;
  runLength_ = trackedLength_ = longestLength_ = 0;
  runForDense_ = false;
  nextPos_ = 0;
  textType_ = 0;
  armedCount_ = pendingCount_ = 0;
  openCount_ = 0;
  carryEnd_ = -1;
  RawSearch& s = search();
  if (full) {
    open_.fill(RawOpenFile());
  } else {
    // A partial reset clears the marker state of the end types listed below and leaves keepArmed
    // as the last full reset set it.
    auto clear = [this](int32_t e) {
      if (e <= 0 || e >= kRawTypeSlots) return;
      open_[size_t(e)].armed = false;
      open_[size_t(e)].owner = 0;
      open_[size_t(e)].pending = 0;
    };
    clear(kRawZip);
    clear(kVhdMarker);
    for (int32_t e : kFixedEndTypes) clear(e);
    for (int32_t i = 0; i < s.end.heads; ++i) clear(s.end.pieces[size_t(i)].type);
    for (RawOpenFile& o : open_) o.active = false;
  }
  auto arm = [this](int32_t e, bool keep) {
    RawOpenFile& r = open_[size_t(e)];
    // The armed test keeps an end type that is listed twice from being counted twice in
    // armedCount_.
    if (type(e).disabled || r.armed) return;
    r.armed = true;
    if (keep) r.keepArmed = true;
    ++armedCount_;
  };
  for (int32_t e : kFixedEndTypes) arm(e, false);
  for (int32_t i = 0; i < s.end.heads; ++i) arm(s.end.pieces[size_t(i)].type, full);
}

void RawScanModule::Record(int32_t t, uint32_t code, int64_t position) {
  if (position < 0) return;
  const int32_t at = FoundFileLookup(table(), t, code, position);
  // The same file recorded again (after a save recorded it while open)
  // takes the size it has now.
  RawFileType& ft = type(t);
  // End marker types may hold several codes at one position, so theirs are not overwritten. A code
  // of 0 leaves a size already known in place.
  if (at >= 0 && !ft.endMarkerType && code != 0 && ft.found[size_t(at)].sizeCode != code) {
    ft.found[size_t(at)].sizeCode = code;
    ft.foundChanged = true;
  }
  resultsChanged_ = true;
}

std::vector<std::pair<int32_t, int64_t>> RawScanModule::OpenFiles() const {
  // With nothing open, the files a log brought in are answered, so that saving again before the
  // scan goes on does not lose them.
  if (openCount_ == 0) return reopen_;
  std::vector<std::pair<int32_t, int64_t>> out;
  for (int32_t i = 0; i < openCount_; ++i) out.push_back({stack_[size_t(i)], open_[stack_[size_t(i)]].start});
  return out;
}

// The files stay open. CloseOpen records them again later, and Record then brings the size up to
// date.
void RawScanModule::Snapshot() {
  for (int32_t i = 0; i < openCount_; ++i) {
    const int32_t t = stack_[size_t(i)];
    Record(t, open_[size_t(t)].sizeCode, open_[size_t(t)].start);
  }
  DeviceScanState& s = *ownerState;
  if (resultsChanged_) RawSearchOf(s).resultsChanged = true;
}

void RawScanModule::ReadOn(int64_t from) {
  DeviceScanState& s = *ownerState;
  // Only the files open at this point keep the reading going; starts found on the way do not
  // extend it. Type and start are both compared, because a new file of the same type may have
  // taken the slot.
  std::vector<std::pair<int32_t, int64_t>> waiting = OpenFiles();
  auto stillOpen = [&] {
    for (const auto& [t, start] : waiting)
      if (open_[size_t(t)].active && open_[size_t(t)].start == start) return true;
    return false;
  };
  constexpr int64_t kChunk = 1 << 20;
  const int64_t limit = std::min(s.deviceBytes, from + kReadOnMax);
  for (int64_t at = from; at < limit && stillOpen(); at += kChunk) Resume(at, std::min(limit, at + kChunk));
}

// The bytes from the earliest file open at the save up to where the scan
// goes on, examined again as the scan saw them.
void RawScanModule::Resume(int64_t from, int64_t to) {
  DeviceScanState& s = *ownerState;
  if (!s.scanDevice || from >= to) return;
  RawSearch& rs = search();
  constexpr int64_t kChunk = 1 << 20;
  constexpr int64_t kLook = 64 * kSector;
  std::vector<uint8_t> buffer(size_t(kChunk + kLook), 0);
  for (int64_t at = from; at < to; at += kChunk) {
    const int64_t bytes = std::min<int64_t>(kChunk, to - at);
    // Up to 32 KiB beyond the chunk are read along, so that the checks on its last sectors can see
    // what follows. Those extra sectors are examined in the next round.
    const int64_t ask = std::min<int64_t>(bytes + kLook, s.deviceBytes - at);
    uint32_t done = 0, good = 0;
    DevIo(*s.scanDevice, buffer.data(), uint32_t(ask), at, &done, &good, DevIoFlags::FromBits(kScanReadFlagBits), 0);
    const int64_t filled = std::min<int64_t>(good, done);
    // Stopping leaves nextPos_ short of the target, which is how ProcessBlock sees that the files
    // could not be followed up to its block.
    if (filled < kSector) return;
    zipEnd_ = ZipEndCursor();
    for (int64_t i = 0; i + kSector <= std::min(bytes, filled); i += kSector)
      ExamineSector(rs, buffer.data(), filled, i, at + i);
    // Counts whole sectors only: 1300 good bytes move it on by 1024.
    nextPos_ = at + std::min(bytes, filled) / kSector * kSector;
    if (filled < bytes) return;
  }
}

void RawScanModule::RemoveFromStack(int32_t t) {
  for (int32_t i = 0; i < openCount_; ++i) {
    if (stack_[size_t(i)] != t) continue;
    // Closing the gap keeps the order of opening, on which Open relies when it closes stack_[0] as
    // the oldest.
    std::copy(stack_.begin() + i + 1, stack_.begin() + openCount_, stack_.begin() + i);
    --openCount_;
    return;
  }
}

// Does nothing for a slot that is not open. Otherwise stack_ gets shorter, so the loops that call
// this run downward.
void RawScanModule::CloseOpen(int32_t t, bool withMarker) {
  RawOpenFile& o = open_[size_t(t)];
  if (!o.active) return;
  const RawFileType& ft = type(t);
  Record(t, o.sizeCode, o.start);
  o.active = false;
  o.walk = RawWalk();
  if (textType_ == t) textType_ = 0;
  const int32_t e = ft.endType;
  if (e > 0 && e < kRawTypeSlots) {
    RawOpenFile& m = open_[size_t(e)];
    // endCode is an offset from the file's start: a file at 4096 with an end code of 1000 has its
    // marker recorded at 5096.
    if (withMarker && o.endCode != 0) Record(e, 0, o.start + (o.endCode & kRawSizeMask));
    if (m.owner == t) m.owner = 0;
    // The search for a marker ends with the file that wanted it, unless the marker is kept armed
    // or still serves this type.
    if (e != kRawZip && m.armed && !m.keepArmed && !RawEndStaysArmedFor(e, t)) {
      m.armed = false;
      --armedCount_;
    }
  }
  RemoveFromStack(t);
}

// Records pending markers, a pending position of 0 meaning none. With t above 0 it also disarms
// markers that no open file owns. visit answers true once nothing is armed, which ends the loops
// early.
void RawScanModule::DisarmEndMarkers(int32_t t) {
  if (!AnyArmed()) return;
  auto visit = [&](int32_t e) -> bool {
    if (e <= 0 || e >= kRawTypeSlots) return false;
    RawOpenFile& m = open_[size_t(e)];
    if (!m.armed) return false;
    if (m.pending != 0) {
      Record(e, 0, m.pending);
      m.pending = 0;
      --pendingCount_;
    }
    if (t > 0 && m.owner == 0 && !m.keepArmed && !RawEndStaysArmedFor(e, t)) {
      m.armed = false;
      --armedCount_;
    }
    return !AnyArmed();
  };
  for (int32_t e : kFixedEndTypes)
    if (visit(e)) return;
  const RawSearch& s = search();
  for (int32_t i = 0; i < s.end.heads; ++i)
    if (visit(s.end.pieces[size_t(i)].type)) return;
}

// The order matters: ZeroRunEnds needs runLength_ as it stands, and DisarmEndMarkers passes over
// unarmed slots, so both come before the clearing. Afterwards no marker is armed until Reset;
// nextPos_ at 0 makes the next block with data call it.
void RawScanModule::Flush() {
  nextPos_ = 0;
  ZeroRunEnds();
  FlushWindow();
  runLength_ = 0;
  DisarmEndMarkers(0);
  // The slots are closed in place rather than through CloseOpen, since the stack and all counts go
  // to zero below.
  for (int32_t t = kRawFirstType; t < kRawTypeSlots; ++t) {
    RawOpenFile& o = open_[size_t(t)];
    if (!o.active) continue;
    Record(t, o.sizeCode, o.start);
    const int32_t e = type(t).endType;
    if (o.endCode != 0 && e > 0 && e < kRawTypeSlots) Record(e, 0, o.start + (o.endCode & kRawSizeMask));
    if (e > 0 && e < kRawTypeSlots) open_[size_t(e)].owner = 0;
    o.active = false;
    o.walk = RawWalk();
  }
  for (RawOpenFile& o : open_) {
    o.armed = false;
    o.pending = 0;
  }
  openCount_ = armedCount_ = pendingCount_ = 0;
  textType_ = 0;
  carryEnd_ = -1;
  RawSearch& s = search();
  if (resultsChanged_) s.resultsChanged = true;
  resultsChanged_ = false;
  s.dataProcessed = false;
}

// --- Zero runs.

void RawScanModule::ZeroRunEnds() {
  // A run that began inside an open dense file is kept whatever the window
  // holds: it may be where that file ends.
  if (runForDense_ && runLength_ >= kDenseRun) RawZeroRunAdd(table(), runStart_, runLength_);
  runForDense_ = false;
}

void RawScanModule::FlushWindow() {
  if (longestLength_ > 0) RawZeroRunAdd(table(), longestStart_, longestLength_);
  if (longestLength_ > 0) resultsChanged_ = true;
  trackedStart_ = trackedLength_ = 0;
  longestStart_ = longestLength_ = 0;
}

// A window begins at the start of its first run, trackedStart_, and a trackedLength_ of 0 means
// that none has begun. With runs at 0, 1 MiB and 9 MiB, the third starts more than 8 MiB after the
// first, so the longer of the first two is stored and a new window begins.
void RawScanModule::ZeroNote() {
  if (runLength_ == 0) return;
  if (trackedLength_ == 0) {
    trackedStart_ = runStart_;
    trackedLength_ = runLength_;
  } else if (runStart_ - trackedStart_ >= kWindow) {
    FlushWindow();
    trackedStart_ = runStart_;
    trackedLength_ = runLength_;
  }
  if (runStart_ == trackedStart_) trackedLength_ = runLength_;
  if (runLength_ > longestLength_) {
    longestStart_ = runStart_;
    longestLength_ = runLength_;
  }
}

void RawScanModule::ZeroBytes(int64_t start, int64_t length) {
  if (runLength_ > 0 && runStart_ + runLength_ == start && runLength_ + length <= kRunLimit) {
    runLength_ += length;
  } else {
    ZeroRunEnds();
    // ExamineSector clears runLength_ before it passes a new tail, so the window is stored early
    // only when a live run cannot go on, because of a gap or a length above kRunLimit.
    if (runLength_ > 0) FlushWindow();
    runLength_ = 0;
    if (length >= 2) {
      runStart_ = start;
      runLength_ = length;
      runForDense_ = false;
      // Decided once, when the run starts, from the files open at that moment.
      for (int32_t i = 0; i < openCount_; ++i)
        if (type(stack_[size_t(i)]).denseData) runForDense_ = true;
    }
  }
  ZeroNote();
}

// --- Blocks and sectors.

BlockExamination RawScanModule::NextBlockExamination() const {
  const DeviceScanState& s = *ownerState;
  const bool linear = s.run.jumpStep == 0 || (s.run.scanFlags & kScanFlagLinear);
  return linear && reopen_.empty() ? BlockExamination::kSideBySide : BlockExamination::kLoopThread;
}

bool RawScanModule::ProcessBlock(const ScanBlock& block) {
  DeviceScanState& s = *ownerState;
  RawSearch& rs = search();
  const uint32_t valid = block.valid, skipped = block.skipped;
  // A block with neither a full sector nor skipped bytes only brings the results up to date. At
  // the end of the range Flush runs before the post pass, so that the files still open are in the
  // lists by then.
  if (valid < kSector && skipped == 0) {
    if (resultsChanged_) rs.resultsChanged = true;
    if (rs.resultsChanged) CalculateResults();
    if (ScanStateRangeDone(s)) {
      Flush();
      RawPostPass(s);
      if (rs.resultsChanged) CalculateResults();
    }
    return false;
  }
  const int64_t sectorBytes = block.sectorBytes ? block.sectorBytes : kSector;
  int64_t pos = block.sector * sectorBytes;
  const int64_t filled = block.Held();
  // A block that starts before nextPos_ but reaches it still continues the sequence, and the
  // sector loop passes over what was examined. With nextPos_ at 1 MiB, a block holding 1 MiB from
  // 512 KiB on is examined from 1 MiB.
  if (nextPos_ == 0 || block.sector == block.runStart || pos > nextPos_ || pos + filled < nextPos_) {
    Flush();
    Reset(false);
    nextPos_ = 0;
    if (!reopen_.empty()) {
      int64_t from = pos;
      // Files that start more than 1 GiB before the block are not read again; the earliest of the
      // others sets where the rereading begins.
      for (const auto& [t, start] : reopen_)
        if (start < pos && pos - start <= kStaleOpen) from = std::min(from, start);
      reopen_.clear();
      Resume(from / kSector * kSector, pos);
      // The files stay open only if the rereading came right up to the block. Otherwise what it
      // found is recorded and the block starts with nothing open.
      if (nextPos_ != pos) {
        Flush();
        Reset(false);
      }
      nextPos_ = 0;
    }
  } else {
    for (int32_t i = openCount_ - 1; i >= 0; --i) {
      const int32_t t = stack_[size_t(i)];
      if (open_[size_t(t)].start + kStaleOpen < pos + filled) CloseOpen(t, true);
    }
  }
  const int64_t sectors = valid / kSector;
  const uint8_t* buffer = block.data;
  if (sectors > 0) rs.dataProcessed = true;
  zipEnd_ = ZipEndCursor();
  for (int64_t i = 0; i < sectors; ++i) {
    const int64_t at = pos + i * kSector;
    if (at < nextPos_) continue;
    ExamineSector(rs, buffer, filled, i * kSector, at);
  }
  pos += sectors * kSector;
  // A jumping scan reads the next block later: the files still open read on
  // now, so that their own structure, not the block's end, ends them.
  if (s.run.jumpStep != 0 && !(s.run.scanFlags & kScanFlagLinear) && openCount_ > 0 && skipped == 0 &&
      nextPos_ < pos + 1) {
    nextPos_ = pos;
    ReadOn(pos);
    return true;
  }
  if (skipped > 0) {
    // Skipped bytes count as zeros, so a run can continue across them.
    ZeroBytes(pos, skipped);
    pos += skipped;
  }
  if (runLength_ >= kRunLimit) {
    ZeroRunEnds();
    FlushWindow();
    runLength_ = 0;
  }
  nextPos_ = pos;
  return true;
}

void RawScanModule::ExamineSector(RawSearch& rs, const uint8_t* buffer, int64_t filled, int64_t offset,
                                  int64_t pos) {
  if (!ownerState->rawSearch) return;
  const uint8_t* data = buffer + offset;
  // Match comes first, so that a file starting here is already open when the walk, the end markers
  // and the text test look at the same sector.
  Match(rs, data, filled - offset, pos);
  if (openCount_ > 0) FollowStructures(data, int32_t(kSector), pos);
  // Step C: the zero tail and the end markers.
  const int32_t n = RawZeroTail(data);
  if (n == 0 && runLength_ > 0 && runStart_ + runLength_ >= pos) {
    if (runStart_ + runLength_ == pos && runLength_ + kSector <= kRunLimit) runLength_ += kSector;
    ZeroNote();
  } else {
    if (runLength_ > 0) {
      ZeroRunEnds();
      runLength_ = 0;
    }
    if (n > 0) {
      ZipEnds(buffer, filled, data, n, pos);
      EndMarkers(rs, buffer, data, n, pos);
    }
    // Two or more zeros at the end start a run: with n at 500, a run of 12 bytes starts at pos +
    // 500, and a following sector of zeros extends it.
    if (kSector - n >= 2) ZeroBytes(pos + n, kSector - n);
  }
  if (textType_ > 0) TextEnd(data, pos);
  std::memcpy(carry_.data(), data + kSector - carry_.size(), carry_.size());
  // The carried bytes directly precede a sector only if this equals its position.
  carryEnd_ = pos + kSector;
}

void RawScanModule::Match(RawSearch& rs, const uint8_t* data, int64_t available, int64_t pos) {
  int32_t t = RawMatchBlock(rs, data, available);
  if (t < 0) return;
  // A start inside a structure that an open file's walk has measured is a
  // piece of that file (an embedded thumbnail), not a file of its own; a
  // file of another kind there is the next file after a fragment whose
  // measured length runs on past it.
  for (int32_t i = 0; i < openCount_; ++i) {
    const int32_t o = stack_[size_t(i)];
    const RawWalk& w = open_[size_t(o)].walk;
    if (RawWalkInside(w, pos) && (RawWalkBegin(t, pos).kind == w.kind || RawTypeMayContain(table(), o, t))) return;
  }
  const RawCheck c = RawFormatCheck(*ownerState, t, data, available, pos);
  // The check may change the type or reject the start by answering a type out of range, so only
  // its answer is used from here on.
  if (c.type < kRawFirstType || c.type >= kRawTypeSlots) return;
  t = c.type;
  const bool reliable = c.reliable;
  const uint32_t code = c.sizeCode;
  const RawFileType& ft = type(t);
  RawOpenFile& ot = open_[size_t(t)];
  bool weak = false;
  if (openCount_ > 0) {
    // B1: a packet stream whose counter rises continues.
    if (ft.packetStream && ot.active && !(ot.sizeCode & kRawSizeUnits) && code > ot.sizeCode) {
      // The first rise of the counter closes the open file and opens a weak one. Later rises only
      // move the weak one forward, so a long stream does not add a record for each of its sectors.
      if (ot.weak) {
        ot.start = pos;
        ot.sizeCode = code;
        ot.endCode = 0;
        return;
      }
      CloseOpen(t, false);
      weak = true;
    } else if (ft.chained && ot.active && pos <= ot.start + RawSizeDecode(ot.sizeCode)) {
      // B2: the next piece of a chain.
      if (int64_t(ot.sizeCode & kRawSizeMask) + RawSizeDecode(code) >= kRawSizeMask) {
        CloseOpen(t, false);
      } else {
        // A chain at 4096 with 1000 bytes takes in a 500 byte piece that starts at 5096 or before
        // and then has 1500 bytes.
        const int64_t sum = RawSizeDecode(ot.sizeCode) + RawSizeDecode(code);
        ot.sizeCode = RawSizeEncode(sum) | (ot.sizeCode & kRawSizeProvisional);
        if (code & kRawSizeProvisional) {
          ot.sizeCode |= kRawSizeProvisional;
          CloseOpen(t, false);
        }
        return;
      }
    } else if (ot.active && pos <= ot.start + ft.scmxofs) {
      return;  // B3
    }
    // B4: which open files the new start ends.
    for (int32_t i = openCount_ - 1; i >= 0; --i) {
      const int32_t o = stack_[size_t(i)];
      if (EndsOpen(o, t, reliable, pos)) {
        CloseOpen(o, false);
        i = std::min(i, openCount_);
      }
    }
  }
  if (reliable) DisarmEndMarkers(t);  // B5
  // The zero run before a start ends without ZeroRunEnds, so it is kept only if it is the longest
  // of its window.
  runLength_ = 0;                     // B6
  runForDense_ = false;
  if (ot.active) CloseOpen(t, true);  // B7
  // A find with a provisional size is recorded at once and takes no slot, so its end is not looked
  // for.
  if (code & kRawSizeProvisional) {   // B8
    Record(t, code, pos);
    return;
  }
  Open(t, code, weak, pos, data);  // B9
}

// Decides whether a start of type t ends the open file o, and if so settles its size code first;
// the caller then closes it.
bool RawScanModule::EndsOpen(int32_t o, int32_t t, bool reliable, int64_t pos) {
  const RawFileType& fo = type(o);
  const RawFileType& ft = type(t);
  RawOpenFile& r = open_[size_t(o)];
  bool ends = o == t;
  if (!ends) {
    // A file of another type is ended by a reliable start that it cannot contain; an open
    // container yields only to a disk image. Failing that, a shared end type is enough, since a
    // marker has one owner at a time.
    ends = reliable && (!fo.container || ft.diskImage) && !RawTypeMayContain(table(), o, t);
    if (!ends) ends = ft.endType != 0 && fo.endType == ft.endType;
  }
  if (!ends) return false;
  if (KnownCode(fo, r.sizeCode)) return true;
  if (fo.endType == kRawZip) return true;
  if (fo.exactSizeFlag && !r.weak) {
    if ((r.endCode & kRawSizeUnits) && fo.endType > 0) Record(fo.endType, 0, r.start + (r.endCode & kRawSizeMask));
    return true;
  }
  // The new start may lie inside the old file, so the distance between them says nothing about its
  // size and the code stays as it is.
  if ((o == t && ft.selfNesting) || RawTypeMayContain(table(), o, t)) return true;
  // Without an end seen so far, the distance to the new start serves as a provisional size: a file
  // at 4096 ended by a start at 10240 gets 6144.
  r.sizeCode = r.endCode != 0 ? r.endCode : (uint32_t(pos - r.start) & kRawSizeMask) | kRawSizeProvisional;
  return true;
}

void RawScanModule::Open(int32_t t, uint32_t code, bool weak, int64_t pos, const uint8_t* data) {
  // A full stack gives up its oldest file, which is recorded with its end marker if it has one.
  if (openCount_ >= kRawOpenMax) CloseOpen(stack_[0], true);
  RawOpenFile& o = open_[size_t(t)];
  o.start = pos;
  o.sizeCode = code;
  o.endCode = 0;
  o.weak = weak;
  o.owner = 0;
  o.active = true;
  // The structure is walked only when the check gave no size.
  o.walk = code ? RawWalk() : RawWalkBegin(t, pos);
  const RawFileType& ft = type(t);
  // FF FE is the little-endian UTF-16 byte order mark; TextEnd then looks for a zero unit instead
  // of a zero byte.
  o.wideText = ft.textFile && data[0] == 0xFF && data[1] == 0xFE;
  if (ft.textFile) textType_ = t;
  stack_[size_t(openCount_++)] = uint16_t(t);
  resultsChanged_ = true;
  const int32_t e = ft.endType;
  if (e > 0 && e < kRawTypeSlots && e != kVhdMarker) {
    RawOpenFile& m = open_[size_t(e)];
    // A pending marker belongs to what came before this file, so it is recorded before the slot
    // gets its new owner.
    if (e != kRawZip && m.armed && m.pending != 0) {
      Record(e, 0, m.pending);
      m.pending = 0;
      --pendingCount_;
    }
    m.owner = t;
    m.pending = 0;
    if (e != kRawZip && !m.armed) {
      m.armed = true;
      ++armedCount_;
    }
  }
}

// The structure walks of the open files: a walk that reaches its file's end
// closes the file with its exact size.
void RawScanModule::FollowStructures(const uint8_t* data, int32_t length, int64_t pos) {
  for (int32_t i = openCount_ - 1; i >= 0; --i) {
    const int32_t t = stack_[size_t(i)];
    RawOpenFile& o = open_[size_t(t)];
    if (o.walk.kind == RawWalkKind::kNone || o.walk.broken) continue;
    RawWalkFeed(o.walk, data, length, pos);
    if (!o.walk.done) continue;
    // The end reached by the walk replaces an earlier size, and clearing endCode drops a marker
    // candidate that no longer matters.
    o.sizeCode = RawSizeEncode(o.walk.end - o.start);
    o.endCode = 0;
    CloseOpen(t, false);
    i = std::min(i, openCount_);
  }
}

void RawScanModule::TextEnd(const uint8_t* data, int64_t pos) {
  const int32_t x = textType_;
  if (x <= 0) return;
  RawOpenFile& o = open_[size_t(x)];
  if (!o.active) {
    textType_ = 0;
    return;
  }
  const int32_t r = o.wideText ? RawWideTextEnd(data, pos, o.start) : RawTextEnd(data);
  // A sector full of text leaves the file open.
  if (r == kSector) return;
  // A sector that is not text gives a provisional size up to its start, and so does one of all
  // zeros in byte text. If text ends inside the sector, the size is exact: start 8192, sector 8704
  // and r 100 give 612.
  if (r == 0)
    o.sizeCode = (uint32_t(pos - o.start) & kRawSizeMask) | kRawSizeProvisional;
  else
    o.sizeCode = RawSizeEncode(pos + r - o.start);
  CloseOpen(x, false);
}

// Adds a run to a list in ascending order, joining it with its neighbours as far as kRunLimit
// allows. A zero run's size code is its plain length in bytes, without flag bits.
void RawZeroRunAdd(RawTypeTable& table, int64_t start, int64_t length) {
  if (length <= 0) return;
  std::vector<RawFoundFile>& list = table.types[kRawZeroRuns].found;
  auto endOf = [](const RawFoundFile& f) { return f.position + int64_t(f.sizeCode); };
  const int32_t at = RawFoundLowerBound(list, start);
  int64_t end = start + length;
  // The part that the run before already covers is cut off: with 1000 to 2000 stored, a run from
  // 1500 to 3000 goes on as 2000 to 3000 and is joined to it at the end, giving 1000 to 3000.
  if (at > 0 && endOf(list[size_t(at - 1)]) >= start) {
    if (end <= endOf(list[size_t(at - 1)])) return;
    start = endOf(list[size_t(at - 1)]);
  }
  if (at < int32_t(list.size()) && end >= list[size_t(at)].position) {
    RawFoundFile& next = list[size_t(at)];
    const int64_t nextEnd = std::max(endOf(next), end);
    // The next run is moved back to the new start when the whole fits: with 5000 to 6000 stored, a
    // run from 4000 to 5500 makes it 4000 to 6000.
    if (start < next.position && nextEnd - start <= kRunLimit) {
      next.position = start;
      next.sizeCode = uint32_t(nextEnd - start);
      table.types[kRawZeroRuns].foundChanged = true;
      return;
    }
    // When the two cannot be joined that way, the next run takes the part behind its own start and
    // the new run is cut off there, so that the two do not overlap.
    if (nextEnd - next.position <= kRunLimit) next.sizeCode = uint32_t(nextEnd - next.position);
    end = next.position;
    if (end <= start) return;
  }
  if (at > 0 && endOf(list[size_t(at - 1)]) == start &&
      end - list[size_t(at - 1)].position <= kRunLimit) {
    list[size_t(at - 1)].sizeCode = uint32_t(end - list[size_t(at - 1)].position);
    table.types[kRawZeroRuns].foundChanged = true;
    return;
  }
  FoundFileLookup(table, kRawZeroRuns, uint32_t(end - start), start);
}

}  // namespace zova
