#include "partition/mbr.h"

#include "base/endian.h"
#include "partition/part_types.h"

namespace zova {
namespace {

constexpr uint8_t kBootActive = 0x80;
constexpr int64_t kLenientToleranceSectors = 4096;
constexpr int kTallyLimit = 5;
constexpr uint32_t kChsCylinderSectors = 255 * 63;
constexpr uint16_t kChsMaxWord = 0xFFFF;
constexpr uint8_t kChsMaxHeadLimit = 253;
constexpr uint32_t kMaxHeads = 255;

constexpr uint32_t ChsSector(uint16_t cs) { return cs & 0x3F; }

bool ChsUnusable(uint16_t cs, uint8_t head) {
  return (cs == kChsMaxWord && head > kChsMaxHeadLimit) || ChsSector(cs) == 0;
}

bool ChsConsistent(const MbrEntry& e) {
  const uint32_t sector = ChsSector(e.startCs);
  if (sector == 1 && e.startHead <= 1) return true;
  return int64_t(e.startLba % kChsCylinderSectors) == int64_t(e.startHead) * 63 + sector - 1;
}

// lba = s + spt * q, q = head + heads * k.
bool FitsAt(int64_t lba, uint32_t sectorField, uint8_t head, uint32_t heads, uint32_t spt) {
  if (spt == 0 || heads == 0) return false;
  const int64_t s = int64_t(sectorField) - 1;
  if (lba < s || (lba - s) % spt != 0) return false;
  const int64_t q = (lba - s) / spt;
  return q >= head && (q - head) % heads == 0;
}

}  // namespace

bool MbrHasSignature(const uint8_t* sector) { return LoadLe16(sector + kMbrSignatureOffset) == 0xAA55; }

MbrEntry MbrEntryAt(const uint8_t* sector, int slot) {
  const uint8_t* p = sector + kMbrTableOffset + kMbrEntryBytes * slot;
  MbrEntry e;
  e.bootIndicator = p[0];
  e.startHead = p[1];
  e.startCs = LoadLe16(p + 2);
  e.type = p[4];
  e.endHead = p[5];
  e.endCs = LoadLe16(p + 6);
  e.startLba = LoadLe32(p + 8);
  e.sectorCount = LoadLe32(p + 12);
  return e;
}

bool MbrTableCheck(const uint8_t* sector, bool lenient, bool requireChs) {
  if (!MbrHasSignature(sector)) return false;
  const int64_t tolerance = lenient ? kLenientToleranceSectors : 0;
  int tally = 0;
  bool used = false;
  bool chsSeen = false;
  for (int i = 0; i < 4; ++i) {
    const MbrEntry e = MbrEntryAt(sector, i);
    if (e.type == kMbrTypeEmpty) continue;
    used = true;
    if (e.bootIndicator != 0) {
      if (e.bootIndicator != kBootActive && !lenient) return false;
      if (++tally >= kTallyLimit) return false;
    }
    const int64_t start = e.startLba;
    const int64_t end = start + e.sectorCount;
    for (int j = 0; j < i; ++j) {
      const MbrEntry o = MbrEntryAt(sector, j);
      if (o.type == kMbrTypeEmpty) continue;
      const int64_t oStart = o.startLba;
      const int64_t oEnd = oStart + o.sectorCount;
      if (oEnd > start + tolerance && end > oStart + tolerance) {
        if (!lenient) return false;
        if (++tally >= kTallyLimit) return false;
      }
    }
    if (ChsConsistent(e)) chsSeen = true;
  }
  if (!lenient && requireChs && !chsSeen) return false;
  return used;
}

bool MbrEntriesPlausible(const uint8_t* sector, int64_t deviceSectors) {
  for (int i = 0; i < 4; ++i) {
    const MbrEntry e = MbrEntryAt(sector, i);
    if (e.type == kMbrTypeEmpty) continue;
    if (e.bootIndicator != 0 && e.bootIndicator != kBootActive) return false;
    if (int64_t(e.startLba) + e.sectorCount > deviceSectors) return false;
  }
  return true;
}

namespace {

// Counts protective entries and other used entries; false when a second
// protective entry makes the sector neither protective nor hybrid.
bool CountProtective(const uint8_t* sector, int& protective, int& others) {
  protective = 0;
  others = 0;
  if (!MbrHasSignature(sector)) return false;
  for (int i = 0; i < 4; ++i) {
    const uint8_t type = MbrEntryAt(sector, i).type;
    if (type == kMbrTypeGptProtective) {
      if (++protective > 1) return false;
    } else if (type != kMbrTypeEmpty) {
      ++others;
    }
  }
  return true;
}

}  // namespace

bool MbrIsProtective(const uint8_t* sector) {
  int protective, others;
  return CountProtective(sector, protective, others) && protective == 1 && others == 0;
}

bool MbrIsHybrid(const uint8_t* sector) {
  int protective, others;
  return CountProtective(sector, protective, others) && protective == 1 && others > 0;
}

MbrGeometry MbrEntryGeometry(const MbrEntry& e) {
  MbrGeometry g;
  if (e.type == kMbrTypeEmpty) return g;
  g.heads = e.endHead == 0xFF ? kMaxHeads : uint32_t(e.endHead) + 1;
  g.sectorsPerTrack = ChsSector(e.endCs);
  g.endLba = int64_t(e.startLba) + e.sectorCount;
  return g;
}

bool MbrEntryChsFits(const MbrEntry& e, uint32_t heads, bool checkEnd, uint32_t sectorsPerTrack) {
  if (ChsUnusable(e.startCs, e.startHead)) return false;
  const bool startFits = FitsAt(e.startLba, ChsSector(e.startCs), e.startHead, heads, sectorsPerTrack);
  if (!checkEnd || ChsUnusable(e.endCs, e.endHead)) return startFits;
  const int64_t endBase = int64_t(e.startLba) + e.sectorCount - ChsSector(e.endCs);
  return FitsAt(endBase, 1, e.endHead, heads, sectorsPerTrack);
}

bool MbrGuessGeometry(const uint8_t* sector, uint16_t& heads, uint16_t& sectorsPerTrack) {
  uint32_t h = 0;
  uint32_t s = 0;
  for (int i = 0; i < 4; ++i) {
    const MbrEntry e = MbrEntryAt(sector, i);
    if (e.type == kMbrTypeEmpty || e.type == kMbrTypeGptProtective) continue;
    const MbrGeometry g = MbrEntryGeometry(e);
    if (g.heads > h) h = g.heads;
    if (g.sectorsPerTrack > s) s = g.sectorsPerTrack;
  }
  if (h == 0 || s == 0) return false;
  for (int i = 0; i < 4; ++i) {
    const MbrEntry e = MbrEntryAt(sector, i);
    if (e.type != kMbrTypeEmpty && !MbrEntryChsFits(e, h, false, s)) return false;
  }
  heads = uint16_t(h);
  sectorsPerTrack = uint16_t(s);
  return true;
}

}  // namespace zova
