#include "editor/gpt_values.h"

#include <cstring>

#include "base/crc.h"
#include "base/endian.h"

namespace zova {
namespace {

constexpr int32_t kInvalid = 8;
constexpr int32_t kDimmed = 10;
constexpr uint16_t kBootSignature = 0xAA55;
constexpr uint32_t kHeaderCrcAt = 16;
constexpr uint32_t kGuidBytes = 16;
constexpr uint8_t kActive = 0x80;
constexpr uint32_t kMaxCylinder = 1024;
constexpr uint32_t kMaxSector = 64;
constexpr uint32_t kMaxHead = 256;

struct MbrSlot {
  uint8_t flag = 0;
  uint8_t type = 0;
  uint64_t start = 0;
  uint64_t count = 0;
};

MbrSlot SlotAt(const uint8_t* data, int32_t slot) {
  const uint8_t* e = data + kMbrEntriesAt + kMbrSlotBytes * slot;
  return MbrSlot{e[0], e[4], LoadLe32(e + 8), LoadLe32(e + 12)};
}

bool Extended(uint8_t type) { return type == 0x05 || type == 0x0F; }

// The slot of an entry item, from its offset; -1 outside the table.
int32_t SlotOfOffset(int32_t offset) {
  const int32_t rel = offset - kMbrEntriesAt;
  return rel >= 0 && rel < kMbrSlotBytes * kMbrSlots ? rel / kMbrSlotBytes : -1;
}

struct Chs {
  uint32_t cylinder = 0;
  uint32_t head = 0;
  uint32_t sector = 0;
};

// e: the three CHS bytes (head, sector with cylinder bits 8-9, cylinder).
Chs ChsLoad(const uint8_t* e) {
  return Chs{uint32_t((e[1] & 0xC0) << 2) | e[2], e[0], uint32_t(e[1] & 0x3F)};
}

void ChsStore(uint8_t* e, const Chs& c) {
  e[0] = uint8_t(c.head);
  e[1] = uint8_t((c.sector & 0x3F) | ((c.cylinder >> 2) & 0xC0));
  e[2] = uint8_t(c.cylinder);
}

// The CHS triple an item is a part of: its first byte in the data, -1 none.
int32_t ChsAt(const EditorField& f) {
  const int32_t slot = SlotOfOffset(f.offset);
  if (slot < 0) return -1;
  const int32_t entry = kMbrEntriesAt + kMbrSlotBytes * slot;
  switch (GptItemKindOf(f)) {
    case kMbrStartCylinder:
    case kMbrStartHead:
    case kMbrStartSector: return entry + 1;
    case kMbrEndCylinder:
    case kMbrEndHead:
    case kMbrEndSector: return entry + 5;
    default: return -1;
  }
}

bool IsCylinder(uint8_t kind) { return kind == kMbrStartCylinder || kind == kMbrEndCylinder; }
bool IsSector(uint8_t kind) { return kind == kMbrStartSector || kind == kMbrEndSector; }
bool IsHead(uint8_t kind) { return kind == kMbrStartHead || kind == kMbrEndHead; }

int32_t MbrMark(const GptBlockFacts& facts, const uint8_t* data, uint32_t length, const EditorField& f) {
  if (length < kMbrSignatureAt + 2) return 0;
  const uint8_t kind = GptItemKindOf(f);
  if (kind == kMbrSize) return 0;
  const bool signed55AA = LoadLe16(data + kMbrSignatureAt) == kBootSignature;
  if (kind == kMbrSignature) return signed55AA ? 0 : kInvalid;
  if (kind == kMbrDiskId) return 0;
  if (!signed55AA) return kDimmed;
  const int32_t slot = kind < kMbrEntryKinds ? SlotOfOffset(f.offset) : -1;
  if (slot < 0) return 0;
  const MbrSlot me = SlotAt(data, slot);
  if (me.type == 0) return kind == kMbrFlag && me.flag != 0 ? kInvalid : kDimmed;
  if (facts.layout == GptLayoutKind::kMbrNarrow && kind >= kMbrStartCylinder && kind <= kMbrEndSector) return kDimmed;
  if ((kind == kMbrRelative && me.start == 0) || (kind == kMbrCount && me.count == 0)) return kInvalid;
  if (kind == kMbrFlag && (me.flag & ~kActive)) return kInvalid;
  for (int32_t other = 0; other < kMbrSlots; ++other) {
    if (other == slot) continue;
    const MbrSlot o = SlotAt(data, other);
    if (kind == kMbrFlag && (me.flag & kActive) && (o.flag & kActive)) return kInvalid;
    if (kind == kMbrType && Extended(me.type) && Extended(o.type)) return kInvalid;
    if (o.type == 0) continue;
    const bool overlap = o.start < me.start + me.count && me.start < o.start + o.count;
    if (!overlap) continue;
    if (kind == kMbrRelative && o.start < me.start) return kInvalid;
    if (kind == kMbrCount && o.start + o.count > me.start + me.count) return kInvalid;
  }
  return 0;
}

}  // namespace

uint32_t GptHeaderCrc(const uint8_t* data, uint32_t length, uint32_t bytes) {
  if (!data || bytes < kHeaderCrcAt + 4 || bytes > length) return 0;
  uint32_t state = 0;
  const uint8_t zero[4] = {};
  Crc32Begin(state);
  Crc32Step(state, data, kHeaderCrcAt);
  Crc32Step(state, zero, sizeof zero);
  Crc32Step(state, data + kHeaderCrcAt + 4, bytes - kHeaderCrcAt - 4);
  return Crc32End(state);
}

bool GptComputedValue(const GptBlockFacts& facts, const uint8_t* data, uint32_t length, int32_t,
                      const EditorField& f, uint8_t* value) {
  const uint8_t kind = GptItemKindOf(f);
  std::memset(value, 0, 8);
  if (facts.layout == GptLayoutKind::kHeader) {
    if (kind == kGptComputedHeaderCrc) {
      StoreLe32(value, GptHeaderCrc(data, length, kGptHeaderCrcBytes));
      return true;
    }
    if (kind == kGptComputedEntriesCrc) {
      StoreLe32(value, facts.entriesCrc);
      return true;
    }
    return false;
  }
  if (!GptIsMbrLayout(facts.layout)) return false;
  const int32_t at = ChsAt(f);
  if (at >= 0 && uint32_t(at) + 3 <= length && !IsHead(kind)) {
    const Chs c = ChsLoad(data + at);
    StoreLe16(value, uint16_t(IsCylinder(kind) ? c.cylinder : c.sector));
    return true;
  }
  const int32_t slot = SlotOfOffset(f.offset);
  if (kind == kMbrSize && slot >= 0 && uint32_t(f.offset) + 8 <= length) {
    StoreLe64(value, uint64_t(LoadLe32(data + f.offset + 4)) * facts.sectorSize);
    return true;
  }
  return false;
}

int32_t GptValueMark(const GptBlockFacts& facts, const uint8_t* data, uint32_t length, int32_t,
                     const EditorField& f) {
  if (!data || EditorFieldIsText(f)) return 0;
  const uint8_t kind = GptItemKindOf(f);
  switch (facts.layout) {
    case GptLayoutKind::kHeader:
      if (kind == kGptStoredHeaderCrc && length >= kGptHeaderCrcBytes)
        return LoadLe32(data + kHeaderCrcAt) != GptHeaderCrc(data, length, kGptHeaderCrcBytes) ? kInvalid : 0;
      if (kind == kGptStoredEntriesCrc && uint32_t(f.offset) + 4 <= length)
        return LoadLe32(data + f.offset) != facts.entriesCrc ? kInvalid : 0;
      return 0;
    case GptLayoutKind::kEntries: {
      const uint32_t entry = uint32_t(f.offset) / kGptEntryBytes * kGptEntryBytes;
      if (entry + kGuidBytes > length) return 0;
      const uint8_t zero[kGuidBytes] = {};
      return std::memcmp(data + entry, zero, kGuidBytes) == 0 ? kDimmed : 0;
    }
    case GptLayoutKind::kMbrWide:
    case GptLayoutKind::kMbrNarrow: return MbrMark(facts, data, length, f);
    case GptLayoutKind::kNone: break;
  }
  return 0;
}

bool GptChsStore(uint8_t* data, uint32_t length, const EditorField& f, uint32_t value, bool* handled) {
  const uint8_t kind = GptItemKindOf(f);
  const int32_t at = ChsAt(f);
  *handled = at >= 0;
  if (at < 0 || uint32_t(at) + 3 > length) return false;
  Chs c = ChsLoad(data + at);
  if (IsCylinder(kind)) {
    if (value >= kMaxCylinder) return false;
    c.cylinder = value;
  } else if (IsSector(kind)) {
    if (value >= kMaxSector) return false;
    c.sector = value;
  } else {
    if (value >= kMaxHead) return false;
    c.head = value;
  }
  ChsStore(data + at, c);
  return true;
}

}  // namespace zova
