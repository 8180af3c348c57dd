/*
 * Keeps a digested track record for each scan module and one for the whole scan state, converts
 * module tracks to and from log lines, and decides when a module's volume calculation is due.
 * After a load, ScanModuleTrackCheck only collects pending bits, and the next ScanTrackUpdate
 * compares the stored digest before replacing it, so the check has to run first.
 * ScanStateTrackUpdate updates the modules before its own track, because its total is summed from
 * theirs. The scheduling half compares scanned with calculated bytes and relies on
 * ScanModuleTakeRange to move the calculated mark forward.
 */
#include "scan/scan_track.h"

#include <cstring>

#include "base/digest.h"
#include "base/endian.h"
#include "base/format.h"
#include "base/parse.h"
#include "base/text_reader.h"
#include "scan/scan_module.h"

namespace zova {
namespace {

// Fixed salts and masks of the digests; writer and reader share them.
constexpr char kStateSalt[8] = {'Z', 'v', 'S', 'c', 'T', 'r', 'k', '1'};
constexpr char kModuleSalt[8] = {'Z', 'v', 'M', 'd', 'T', 'r', 'k', '1'};
// The masks clear the top bit of each half, so the digest read as one 64-bit number is never
// negative when taken as signed.
constexpr uint32_t kDigestMaskLow = 0x7FFFFFFFu;
constexpr uint32_t kDigestMaskHigh = 0x7FFFFFFFu;

constexpr int kTrackLineBytes = 256;
constexpr int64_t kPartialCalcBytes = 245760000;
constexpr int64_t kPartialCalcItems = 64;
// The floor is 3 GiB; ScanCalcSpan doubles any smaller span until it reaches this.
constexpr int64_t kCalcSpanFloor = 0xC0000000LL;
constexpr int64_t kCalcSpanParts = 8;

// Writes little-endian values one after another without a bounds check: the caller's buffer must
// hold exactly what it writes, since the digest then covers the whole buffer.
class ByteWriter {
 public:
  explicit ByteWriter(uint8_t* out) : out_(out) {}
  void U32(uint32_t v) {
    StoreLe32(out_, v);
    out_ += 4;
  }
  void I64(int64_t v) {
    StoreLe64(out_, uint64_t(v));
    out_ += 8;
  }

 private:
  uint8_t* out_;
};

// The salt enters as the last input of the SHA-1. The five result words are folded into two by
// XOR, even-numbered words into the first and odd-numbered into the second, so every word still
// affects the eight bytes kept.
TrackDigest SaltedDigest(const uint8_t* bytes, size_t length, const char (&salt)[8]) {
  HashContext ctx;
  Sha1Init(ctx);
  Sha1Update(ctx, bytes, length);
  Sha1FinalInto(ctx, salt, sizeof salt);
  const uint8_t* d = HashDigest(ctx);
  uint32_t w[5];
  for (int i = 0; i < 5; ++i) w[i] = LoadLe32(d + 4 * i);
  TrackDigest out;
  StoreLe32(out.data(), (w[0] ^ w[2] ^ w[4]) & kDigestMaskLow);
  StoreLe32(out.data() + 4, (w[1] ^ w[3]) & kDigestMaskHigh);
  return out;
}

uint32_t VersionHigh(uint32_t v) { return v >> 16; }
uint32_t VersionLow(uint32_t v) { return v & 0xFFFF; }
uint32_t Version(uint32_t high, uint32_t low) { return (high << 16) | (low & 0xFFFF); }

// An all-zero digest stands for a digest that was never stored.
bool DigestZero(const TrackDigest& d) {
  for (uint8_t b : d)
    if (b) return false;
  return true;
}

// A decimal number from a "Mmm dd yyyy" date text.
constexpr uint32_t BuildDateNumber(const char* date) {
  constexpr const char* kMonths = "JanFebMarAprMayJunJulAugSepOctNovDec";
  uint32_t month = 0;
  for (uint32_t m = 0; m < 12; ++m)
    if (kMonths[3 * m] == date[0] && kMonths[3 * m + 1] == date[1] && kMonths[3 * m + 2] == date[2]) month = m + 1;
  // __DATE__ pads a one-digit day with a space, which counts as a zero tens digit here.
  const uint32_t day = (date[4] == ' ' ? 0 : uint32_t(date[4] - '0')) * 10 + uint32_t(date[5] - '0');
  uint32_t year = 0;
  for (int i = 7; i < 11; ++i) year = year * 10 + uint32_t(date[i] - '0');
  // Puts the year in the highest digits, so later dates give larger numbers: "Dec 28 2026" becomes
  // 20261228.
  return year * 10000 + month * 100 + day;
}

}  // namespace

uint32_t ScanBuildStamp() {
  static constexpr uint32_t kStamp = BuildDateNumber(__DATE__);
  return kStamp;
}

// The order and widths of these writes define the digest: four 32-bit values, one 64-bit, four
// 32-bit and five 64-bit make 80 bytes. Any change here makes digests already saved in logs
// mismatch.
TrackDigest ScanTrackDigest(const DeviceScanTrack& t) {
  uint8_t bytes[kDeviceScanTrackBytes];
  ByteWriter w(bytes);
  w.U32(t.version);
  w.U32(t.accumulatedFlags);
  w.U32(t.secondVersion);
  w.U32(t.buildStamp);
  w.I64(t.foundTotal);
  w.U32(t.startPartVersion);
  w.U32(t.startPartWord);
  w.U32(t.startSelection);
  w.U32(t.startFlags);
  w.I64(t.startRangeStart);
  w.I64(t.startRangeEnd);
  w.I64(t.startBlock);
  w.I64(t.stepBytes);
  w.I64(t.positionBytes);
  return SaltedDigest(bytes, sizeof bytes, kStateSalt);
}

TrackDigest ScanTrackDigestShort(const ScanModuleTrack& t) {
  uint8_t bytes[kScanModuleTrackDigestedBytes];
  ByteWriter w(bytes);
  w.U32(t.dataVersion);
  w.U32(t.accumulatedFlags);
  w.U32(t.sectionVersion);
  w.U32(t.buildStamp);
  w.I64(t.foundCount);
  w.U32(t.startPartVersion);
  w.U32(t.startPartBuild);
  w.U32(t.startPartWord);
  w.U32(t.reserved);
  return SaltedDigest(bytes, sizeof bytes, kModuleSalt);
}

// For a freshly loaded track this verifies what was read; for one that never came from a log it
// fills the start part once, with a nonzero startPartBuild as the mark that this is done. After
// that the track is rewritten only if a new flag, the start part or the found count calls for it.
void ScanTrackUpdate(ScanModuleBase& module) {
  uint32_t& pending = module.pendingModuleTrackFlags;
  ScanModuleTrack& t = module.moduleTrack;
  const uint32_t build = module.ownerState ? module.ownerState->buildStamp : ScanBuildStamp();
  bool startFilled = false;
  if (pending & kTrackLoaded) {
    if (pending & kTrackNoTrack) {
      t.startPartWord = 0;
    } else if (t.foundCount != 0 || !DigestZero(t.digest)) {
      // The comparison must come before any field of the track is touched, because the digest
      // below is recomputed from the new values.
      if (ScanTrackDigestShort(t) != t.digest) pending |= kTrackDigestMismatch;
      if (t.buildStamp != build) pending |= kTrackOtherBuild;
    }
  } else if (!(t.accumulatedFlags & kTrackLoaded) && t.startPartBuild == 0) {
    t.startPartVersion = module.sectionVersion;
    t.startPartBuild = build;
    t.startPartWord = 0;
    startFilled = true;
  }
  // Judged after the checks, so that a mismatch found just now is kept even
  // when the track already carries every other pending bit.
  const bool changed = startFilled || (pending & ~t.accumulatedFlags) != 0;
  int64_t found = 0;
  if (!changed) {
    found = module.FoundCount();
    if (found == t.foundCount) {
      pending = 0;
      return;
    }
  }
  // If only the count differed, found already holds the current value from the comparison above.
  if (changed || module.dataVersion != t.dataVersion) {
    t.dataVersion = module.dataVersion;
    found = module.FoundCount();
  }
  t.sectionVersion = module.sectionVersion;
  t.foundCount = found;
  t.buildStamp = build;
  t.accumulatedFlags |= pending;
  // Comes last, since the digest covers the flags, count and stamp just stored.
  t.digest = ScanTrackDigestShort(t);
  pending = 0;
}

void ScanStateTrackUpdate(DeviceScanState& state) {
  int64_t total = 0;
  for (int32_t i = 0; i < state.modules.moduleSlotCount; ++i)
    if (ScanModuleBase* m = state.modules.moduleSlots[size_t(i)]) {
      ScanTrackUpdate(*m);
      total += m->moduleTrack.foundCount;
    }
  uint32_t& pending = state.pendingTrackFlags;
  DeviceScanTrack& t = state.track;
  bool startFilled = false;
  if (pending & kTrackLoaded) {
    if (pending & kTrackNoTrack) {
      // A log without a state track has no record of how its scan started, so the current run
      // parameters are taken instead, and no digest is compared.
      t.startSelection = state.modules.selectedModules;
      t.startFlags = state.run.scanFlags;
      t.startRangeStart = state.run.rangeStartByte;
      t.startRangeEnd = state.run.rangeEndByte;
      t.startBlock = int64_t(state.run.blockSectors) * state.sectorBytes;
      startFilled = true;
    } else {
      if (ScanTrackDigest(t) != state.trackDigest) pending |= kTrackDigestMismatch;
      if (t.buildStamp != state.buildStamp) pending |= kTrackOtherBuild;
    }
  }
  const int64_t step = state.run.jumpStep * state.sectorBytes;
  const int64_t position = state.run.scanPosition * state.sectorBytes;
  // Step and position count as changes too, so a scan that has advanced renews its track even when
  // nothing new was found.
  if (!startFilled && (pending & ~t.accumulatedFlags) == 0 && total == t.foundTotal && step == t.stepBytes &&
      position == t.positionBytes) {
    pending = 0;
    return;
  }
  t.version = kTrackVersion;
  t.secondVersion = kTrackVersion;
  t.buildStamp = state.buildStamp;
  t.foundTotal = total;
  t.accumulatedFlags |= pending;
  t.stepBytes = step;
  t.positionBytes = position;
  state.trackDigest = ScanTrackDigest(t);
  pending = 0;
}

// Run this once the module's results are loaded, because FoundCount() is compared with the stored
// count. It only sets pending bits; the track itself stays as read.
void ScanModuleTrackCheck(ScanModuleBase& module, uint32_t& loadWord) {
  const ScanModuleTrack& t = module.moduleTrack;
  uint32_t& pending = module.pendingModuleTrackFlags;
  if (DigestZero(t.digest) && t.foundCount == 0 && t.startPartVersion == 0 && t.startPartBuild == 0) {
    pending |= kTrackNoTrack;
    loadWord |= 3;
  } else {
    constexpr uint32_t kForeign = kTrackOtherDevice | kTrackNewerVersion | kTrackOlderVersion | kTrackOtherBuild;
    // The checks here set foreign bits only together with kTrackLoaded, so a track with a foreign
    // bit but no loaded bit contradicts itself.
    if (!(t.accumulatedFlags & kTrackLoaded) && (t.accumulatedFlags & kForeign)) pending |= kTrackParamsMismatch;
    if (module.FoundCount() != t.foundCount) pending |= kTrackFoundDiffers;
    if (t.sectionVersion < module.sectionVersion) {
      pending |= kTrackOlderVersion;
      loadWord |= 1;
    } else if (t.sectionVersion > module.sectionVersion) {
      pending |= kTrackNewerVersion;
      loadWord |= 2;
    }
  }
  // Arms the digest and build checks in the next ScanTrackUpdate.
  pending |= kTrackLoaded;
}

bool ScanLogWriteModuleTrack(uint16_t handle, const ScanModuleTrack& t) {
  char line[kTrackLineBytes];
  if (t.startPartVersion != 0) {
    ArgRecord args;
    args.u32(VersionHigh(t.startPartVersion)).u32(VersionLow(t.startPartVersion));
    if (!DosWriteFormattedLine(handle, "scan_vorg=%l.%l", args, kTrackLineBytes, line)) return false;
  }
  ArgRecord track;
  track.u32(VersionHigh(t.dataVersion)).u32(VersionLow(t.dataVersion)).u32(t.accumulatedFlags);
  track.u32(VersionHigh(t.sectionVersion)).u32(VersionLow(t.sectionVersion)).u32(t.buildStamp);
  track.u64(uint64_t(t.foundCount)).u64(LoadLe64(t.digest.data()));
  if (!DosWriteFormattedLine(handle, "scan_modltrack=%l.%l:0x%lx:%l.%l:%l:%I:0x%Ix", track, kTrackLineBytes, line))
    return false;
  ArgRecord org;
  org.u32(VersionHigh(t.startPartVersion)).u32(VersionLow(t.startPartVersion)).u64(t.startPartBuild);
  // The constant 0 fills a field that the reader parses but does not store.
  org.u32(0).u32(t.startPartWord);
  return DosWriteFormattedLine(handle, "scan_modltrackorg=%l.%l:%I:0x%lx:0x%lx", org, kTrackLineBytes, line);
}

// Values land in f in pattern order, 4 bytes for %l and 8 for %I. In the first pattern the count
// therefore sits at offset 24 and the digest at 32, filling all 40 bytes.
bool ScanLogReadModuleTrack(const char* line, ScanModuleTrack& t) {
  uint8_t f[40] = {};
  if (ParseFormatted(line, "scan_modltrack=%l.%l:%l:%l.%l:%l:%I:%I", f, sizeof f, false) == 0) {
    t.dataVersion = Version(LoadLe32(f), LoadLe32(f + 4));
    t.accumulatedFlags = LoadLe32(f + 8);
    t.sectionVersion = Version(LoadLe32(f + 12), LoadLe32(f + 16));
    t.buildStamp = LoadLe32(f + 20);
    t.foundCount = int64_t(LoadLe64(f + 24));
    std::memcpy(t.digest.data(), f + 32, t.digest.size());
    return true;
  }
  std::memset(f, 0, sizeof f);
  if (ParseFormatted(line, "scan_modltrackorg=%l.%l:%I:%l:%l", f, 24, false) == 0) {
    t.startPartVersion = Version(LoadLe32(f), LoadLe32(f + 4));
    t.startPartBuild = uint32_t(LoadLe64(f + 8));
    t.startPartWord = LoadLe32(f + 20);
    return true;
  }
  return false;
}

int64_t ScanCalcSpan(const DeviceScanState& state, bool& doubled) {
  doubled = false;
  const int64_t range = state.run.rangeEndByte - state.run.rangeStartByte;
  // An empty range would give a span of 0, and the doubling loop below would never end.
  if (range <= 0) return -1;
  int64_t span = range / kCalcSpanParts + (range % kCalcSpanParts ? 1 : 0);
  while (span < kCalcSpanFloor) {
    span *= 2;
    doubled = true;
  }
  return span;
}

// Needs a module with an owner state and a kind that indexes moduleFlags. Mode and options are set
// even when the answer is false.
bool ScanModuleCheckCalcDue(ScanModuleBase& module, const ScanTable* table, int32_t& mode, uint32_t& options,
                            int64_t foundCount) {
  DeviceScanState& state = *module.ownerState;
  const uint32_t flags = state.modules.moduleFlags[size_t(module.kind)];
  mode = kCalcModePartial;
  options = (flags & module.calcCapabilities) | kCalcOptDuringScan;
  if (module.calcPending) return false;
  const int64_t scanned = state.run.scannedBytes;
  const int64_t calculated = module.calculatedBytes;
  if (ScanStateRangeDone(state)) {
    // Once the range is done, one last complete pass is due unless everything scanned is already
    // calculated. The during-scan switch is not consulted for it.
    if (scanned <= calculated) return false;
    mode = kCalcModeComplete;
    options |= kCalcOptMilestone;
    return true;
  }
  if (!(flags & kModuleCalcDuringScan)) return false;
  bool doubled = false;
  const int64_t span = ScanCalcSpan(state, doubled);
  if (span <= 0) return false;
  int64_t next;
  int64_t multiples = 0;
  // Before the first full span there are earlier points at a quarter and a half of it, the quarter
  // only if the span was not doubled. A 6 GiB span gives 1.5, 3, 6, 12 GiB and so on.
  if (!doubled && 4 * calculated < span) {
    next = (span + 3) / 4;
  } else if (2 * calculated < span) {
    next = (span + 1) / 2;
  } else {
    multiples = calculated / span + 1;
    next = multiples * span;
  }
  if (next <= scanned) {
    mode = kCalcModeComplete;
    if (multiples == 1 || multiples == 2 || multiples == 4 || multiples == 8) options |= kCalcOptMilestone;
    return true;
  }
  if (multiples >= 3 || !table || table->groupCount <= 0 || table->keys.count <= 0 || foundCount == -1) return false;
  int64_t found = foundCount;
  if (options & kCalcOptRawSignatures) found += int64_t(state.rawTypes.foundFiles);
  const int64_t last = module.calcItemCount;
  const int64_t partialAt = module.partialCalcBytes;
  // A partial pass needs enough new bytes and at least 64 more items, or a sixteenth more once
  // that is larger: after 1600 items it takes 1700. Following a complete pass it must also be the
  // first to cross one and a half times the calculated amount, such as 9 GiB after 6.
  const bool due = scanned >= partialAt + kPartialCalcBytes && found >= last + kPartialCalcItems &&
                   found >= last + last / 16 &&
                   (calculated == 0 || (partialAt < calculated * 3 / 2 && calculated * 3 / 2 <= scanned));
  if (!due) return false;
  // Only the item count is stored here; partialCalcBytes is left as it was.
  module.calcItemCount = found;
  return true;
}

void ScanModuleTakeRange(ScanModuleBase& module, int32_t mode) {
  if (mode == kCalcModeComplete && module.ownerState) module.calculatedBytes = module.ownerState->run.scannedBytes;
}

}  // namespace zova
