/*
 * Builds, copies, checks and sizes the member list of a set. Members are added one by one, which
 * keeps all sizes in the set's sector size while each start stays in the member's own sectors.
 * RaidSetSize then turns the list into a usable set: it runs RaidSetCheck, finds the common member
 * size, builds or indexes the rotation map and stores the total. A total of 0 is the sign that the
 * set could not be sized, so it has to be called again after members, type or stripe change.
 */
#include "raid/set.h"

#include <algorithm>
#include <new>

#include "base/codepage_convert.h"
#include "base/strings.h"
#include "base/utf.h"
#include "device/desc_release.h"
#include "device/device_settings.h"
#include "device/notice.h"
#include "raid/layout.h"

namespace zova {
namespace {

constexpr const char* kTextSectorSizeConflict = "Cannot add devices with different sector sizes.";
// Nominal geometry for image members and for a NULL member that opens the list, as neither has one
// to copy.
constexpr uint16_t kNullHeads = 255;
constexpr uint16_t kNullSectorsPerTrack = 63;
constexpr uint16_t kImageWriteOptions = kDevOptionWriteAllowed | kDevOptionDma;
// Members of a JBOD of image files kept open at a time.
constexpr int32_t kJbodOpenFiles = 2;

// Clearing the lowest set bit leaves 0 only for a power of two: 512 & 511 is 0, while 520 & 519 is
// 512. Zero would pass that test too and is excluded first.
bool PowerOfTwo(uint32_t v) { return v != 0 && (v & (v - 1)) == 0; }

// Mirror and the parity types count as striped as well, so they need a valid stripe and have their
// size rounded to it.
bool UsesStripe(RaidType t) { return t != RaidType::Jbod && t != RaidType::DiffChain; }

// Such a member has no size worth keeping; in striped types RaidSetSize gives it the common size.
bool NullWithoutText(const DeviceListEntry& e) { return e.descriptor.isNullMember && e.descriptor.narrowPath[0] == 0; }

bool RoomForOneMore(const RaidSet& set) { return set.MemberCount() + 1 < kRaidMemberLimit; }

void MemberChanged(RaidSet& set) { set.path[0] = 0; }

bool CellValid(int16_t v) { return v >= 0 || v == kCellParityP || v == kCellEmpty || v == kCellParityQ; }

// Every cell a block, P, Q or empty; each block once; a row holds at most
// one P and one Q.
RaidProblem CheckMap(const RotationMap& map, int32_t n) {
  // Checked before a cell is read, and in 64 bits so that a huge row count cannot wrap past the
  // limit.
  if (int64_t(map.rows) * n > kRaidMaxCells) return RaidProblem::MapTooLarge;
  std::vector<uint8_t> seen(kRaidMaxCells, 0);
  for (uint32_t r = 0; r < map.rows; ++r) {
    // The parity counts restart with each row, while seen carries on: a data block may appear once
    // in the whole rotation.
    int32_t p = 0, q = 0;
    for (int32_t m = 0; m < n; ++m) {
      const int16_t v = map.cells[r * uint32_t(n) + uint32_t(m)];
      if (!CellValid(v)) return RaidProblem::Cell;
      p += v == kCellParityP;
      q += v == kCellParityQ;
      if (v >= 0 && seen[size_t(v)]++) return RaidProblem::Duplicate;
    }
    if (p > 1 || q > 1) return RaidProblem::Duplicate;
  }
  return RaidProblem::None;
}

// Only ASCII letters are folded, so Disk.IMG equals disk.img but accented letters must match
// exactly. Testing a for its end is enough, since a shorter b differs there and stops the loop.
bool SamePath(const char16_t* a, const char16_t* b) {
  const auto upper = [](char16_t c) { return c >= u'a' && c <= u'z' ? char16_t(c - u'a' + u'A') : c; };
  while (*a && upper(*a) == upper(*b)) ++a, ++b;
  return *a == *b;
}

// The same disk or image file, however it is reached.
bool SameStorage(const DeviceDescriptor& a, const DeviceDescriptor& b) {
  // NULL members never match, so a set may hold several of them.
  if (a.isNullMember || b.isNullMember || DescIsImageFile(a) != DescIsImageFile(b)) return false;
  if (DescIsImageFile(a)) return a.widePath[0] && SamePath(a.widePath, b.widePath);
  return a.interface == b.interface && a.unit == b.unit && a.backendUnit == b.backendUnit;
}

// The member's range in its own sectors, the end clamped.
int64_t MemberEnd(const RaidSet& set, const DeviceListEntry& e) {
  const uint32_t own = e.descriptor.geometry.bytesPerSector;
  // The start counts the member's own sectors and the size the set's. With a 4096-byte set and a
  // 512-byte member the ratio is 8, so start 100 and size 10 end at 180.
  const int64_t ratio = own == 0 || own >= set.bytesPerSector ? 1 : set.bytesPerSector / own;
  return e.start + std::min(e.size, (INT64_MAX - e.start) / ratio) * ratio;
}

// Fills the way back from a block to its cell: with 3 members, block v in row 1 on member 2 gets
// inverse[v] = 5. The number of data blocks is the highest block number plus one, so a gap in the
// numbering counts too.
void IndexMap(RotationMap& map, int32_t n) {
  std::fill(std::begin(map.inverse), std::end(map.inverse), int16_t(-1));
  map.dataBlocks = 0;
  const uint32_t cells = map.rows * uint32_t(n);
  for (uint32_t i = 0; i < cells; ++i) {
    const int16_t v = map.cells[i];
    if (v < 0) continue;
    map.inverse[v] = int16_t(i);
    map.dataBlocks = std::max(map.dataBlocks, uint32_t(v) + 1);
  }
}

// The member size the set is built on: JBOD the sum, others the smallest
// real member (a NULL member with a stored text counts when nothing else
// does).
int64_t CommonSize(const RaidSet& set, int64_t limit) {
  if (set.type == RaidType::Jbod) {
    int64_t sum = 0;
    for (const DeviceListEntry& e : set.members) {
      // Comparing with what is left of the limit keeps the sum from overflowing; a sum above it
      // gives 0, which ends as a total of 0.
      if (e.size > limit - sum) return 0;
      sum += e.size;
    }
    return sum;
  }
  int64_t s = 0;
  for (const DeviceListEntry& e : set.members)
    if (!NullWithoutText(e)) {
      s = e.size;
      break;
    }
  for (const DeviceListEntry& e : set.members)
    if (!e.descriptor.isNullMember && e.size < s) s = e.size;
  return s;
}

// Without buildRotation the map must already be filled, as no rows give 0.
int64_t ParityTotal(RaidSet& set, bool buildRotation, int64_t s, int64_t limit) {
  if (buildRotation && set.type != RaidType::Custom) RaidBuildRotationMap(set.type, set);
  // Once its map is built a RAID-6 set goes on as Custom, so later calls keep the map instead of
  // building it again.
  if (RaidIsRaid6Type(set.type)) set.type = RaidType::Custom;
  RotationMap& map = *set.map;
  const int32_t n = set.MemberCount();
  if (map.rows == 0 || CheckMap(map, n) != RaidProblem::None) return 0;
  IndexMap(map, n);
  // The division guards the product in the next step against overflow.
  if (map.dataBlocks == 0 || s > kRaidByteLimit / int64_t(map.dataBlocks)) return 0;
  // Each member holds one block per row, so a map of 3 rows and 6 data blocks doubles the member
  // size: 1000 * 6 / 3 = 2000.
  const int64_t total = s * int64_t(map.dataBlocks) / int64_t(map.rows);
  return total <= limit ? total : 0;
}

int64_t TotalOf(RaidSet& set, bool buildRotation, int64_t s, int64_t limit) {
  switch (set.type) {
    case RaidType::Mirror:
    case RaidType::Jbod:
    case RaidType::DiffChain:
      // For a JBOD this is already the sum of the members.
      return s;
    case RaidType::Stripe:
      return s > limit / set.MemberCount() ? 0 : s * set.MemberCount();
    default:
      return RaidIsParityType(set.type) ? ParityTotal(set, buildRotation, s, limit) : 0;
  }
}

// Image members that open on demand decide the set's image flags.
void SetImageFlags(RaidSet& set) {
  set.flags &= ~kRaidImageFlags;
  const bool jbod = set.type == RaidType::Jbod;
  // Outside a JBOD a member that opens on demand for reads only does not change the set's flags.
  const uint32_t deciding = jbod ? kMemberOpenForReads | kMemberOpenForWrites : kMemberOpenForWrites;
  for (const DeviceListEntry& e : set.members) {
    if (!(e.flags & deciding)) continue;
    // Reads of a member not opened yet need the read bit as well.
    set.flags |= jbod ? kRaidImageFlags : kRaidOpenForReads | kRaidOpenForWrites;
    if (jbod) set.openMembers.limit = kJbodOpenFiles;
    return;
  }
}

void StoreText(DeviceDescriptor& d, const char* text) {
  StrLCopyCount(d.narrowPath, text, kDevPathUnits - 1);
  Utf8ToWideN(d.narrowPath, d.widePath, -1, kDevPathUnits - 1);
}

void StoreTextWide(DeviceDescriptor& d, const char16_t* text) {
  WStrLCopy(d.widePath, text, kDevPathUnits - 1);
  WideToUtf8(d.widePath, d.narrowPath, -1, kDevPathUnits - 1);
}

// Returns the new member's index, or -1 when the list is full. The first member sets the sector
// size of the whole set; later ones take over the geometry of the member before them.
int32_t AppendNull(RaidSet& set, int64_t start, int64_t size) {
  if (!RoomForOneMore(set)) return -1;
  DeviceListEntry e;
  DeviceDescriptor& d = e.descriptor;
  d.isNullMember = 1;
  d.fixedMedia = -1;
  if (set.members.empty()) {
    set.bytesPerSector = kDefaultSectorBytes;
    d.geometry.bytesPerSector = kDefaultSectorBytes;
    d.geometry.cylinders = 1;
    d.geometry.heads = kNullHeads;
    d.geometry.sectorsPerTrack = kNullSectorsPerTrack;
    d.geometry.displayChs = DevSettings().displayChs;
    d.geometry.totalSectors = size;
  } else {
    d.geometry = set.members.back().descriptor.geometry;
    d.geometry.bytesPerSector = set.bytesPerSector;
    if (set.type == RaidType::Jbod) d.geometry.totalSectors = size;
  }
  e.start = start;
  e.size = size;
  set.members.push_back(e);
  MemberChanged(set);
  return set.MemberCount() - 1;
}

}  // namespace

bool RaidSetCopy(const RaidSet& from, RaidSet& to) {
  RaidSet copy;
  copy.type = from.type;
  copy.totalSectors = from.totalSectors;
  copy.bytesPerSector = from.bytesPerSector;
  copy.flags = from.flags;
  copy.configuration = from.configuration;
  copy.stripe = from.stripe;
  copy.delay = from.delay;
  // Only the limit is taken over; which members are open is not copied.
  copy.openMembers.limit = from.openMembers.limit;
  WStrLCopy(copy.path, from.path, kDevPathUnits - 1);
  // The copy gets a map even when the source has none, because RaidSetSize gives no total without
  // one. Allocating before the members are copied means a failure leaves no descriptor references
  // to give back.
  copy.map.reset(new (std::nothrow) RotationMap);
  if (!copy.map) {
    to = RaidSet{};
    return false;
  }
  if (from.map) *copy.map = *from.map;
  copy.members = from.members;
  // The descriptors were copied as they are, so each needs a reference of its own for the copy.
  for (DeviceListEntry& e : copy.members) DescAddRef(e.descriptor);
  to = std::move(copy);
  return true;
}

// Sizes are converted to the new unit, while starts stay as they are. A new size that is no
// multiple of the old one is refused.
bool RaidSetBpsChange(RaidSet& set, uint32_t bps) {
  if (set.members.empty() || bps == set.bytesPerSector) {
    set.bytesPerSector = bps;
    return true;
  }
  if (set.bytesPerSector == 0 || bps % set.bytesPerSector != 0) return false;
  const int64_t factor = bps / set.bytesPerSector;
  // A JBOD adds up its members, so rounding one would shift all that follow. All are tested before
  // the first is changed, so a refusal leaves the set as it was. From 512 to 4096 a size of 1001
  // is refused here, while other types round it down to 125.
  if (set.type == RaidType::Jbod)
    for (const DeviceListEntry& e : set.members)
      if (e.size % factor != 0) return false;
  for (DeviceListEntry& e : set.members) {
    e.size /= factor;
    if (e.descriptor.isNullMember) e.descriptor.geometry.bytesPerSector = bps;
  }
  set.bytesPerSector = bps;
  MemberChanged(set);
  return true;
}

int32_t RaidAddMemberEntry(RaidSet& set, const char* text, int64_t start, int64_t size) {
  const int32_t i = AppendNull(set, start, size);
  if (i >= 0 && text) StoreText(set.members[size_t(i)].descriptor, text);
  return i;
}

int32_t RaidAddMemberEntryWide(RaidSet& set, const char16_t* text, int64_t start, int64_t size) {
  const int32_t i = AppendNull(set, start, size);
  if (i >= 0 && text) StoreTextWide(set.members[size_t(i)].descriptor, text);
  return i;
}

int32_t RaidAddNullMember(RaidSet& set, int64_t size) { return AppendNull(set, 0, size); }

int32_t RaidInsertMember(RaidSet& set, int32_t index, const DeviceDescriptor& d, int64_t start, int64_t size,
                         bool keepSize, bool tellUser) {
  if (!RoomForOneMore(set) || index < 0 || index > set.MemberCount()) return -1;
  const uint32_t bps = d.geometry.bytesPerSector;
  if (bps == 0) return -1;
  // A refused change needs no test of its own: the set then stays at 512, say, and 512 % 4096 is
  // not 0, so the check below rejects the member.
  if (bps > set.bytesPerSector) RaidSetBpsChange(set, bps);
  if (set.bytesPerSector % bps != 0) {
    if (tellUser) DevNotice(TextPtr(kTextSectorSizeConflict), nullptr);
    return -1;
  }
  // The size arrives in the member's sectors: 8001 sectors of 512 bytes become 1000 of 4096. With
  // keepSize it already counts the set's sectors.
  if (!keepSize && bps < set.bytesPerSector) size /= set.bytesPerSector / bps;
  DeviceListEntry e;
  e.start = start;
  e.size = size;
  e.descriptor = d;
  set.members.insert(set.members.begin() + index, e);
  MemberChanged(set);
  return index;
}

int32_t RaidAddMember(RaidSet& set, const DeviceDescriptor& d, int64_t start, int64_t size, bool tellUser) {
  return RaidInsertMember(set, set.MemberCount(), d, start, size, false, tellUser);
}

// Only describes the image file; nothing is opened here, and size and start are taken on trust
// from the caller.
int32_t RaidAddImageMember(RaidSet& set, const char16_t* path, bool writable, int64_t start, int64_t size) {
  DeviceDescriptor d;
  d.interface = DevInterface::Image;
  d.unit = -1;
  d.fixedMedia = -1;
  d.accessMethod = DevAccessMethod::ImageFile;
  d.optionsAvailable = kDevOptionDma;
  d.options = writable ? kImageWriteOptions : 0;
  DefaultIoParams(d.ioParams);
  // Taking the sector size of a set that has members means the insertion does not convert the
  // size.
  d.geometry.bytesPerSector = set.members.empty() ? kDefaultSectorBytes : set.bytesPerSector;
  d.geometry.totalSectors = size + start;
  d.geometry.heads = kNullHeads;
  d.geometry.sectorsPerTrack = kNullSectorsPerTrack;
  WStrLCopy(d.widePath, path, kDevPathUnits - 1);
  // A path that does not convert leaves the narrow one empty; the wide path still identifies the
  // file.
  if (WideToOem(d.widePath, d.narrowPath, kDevPathUnits - 1) < 0) d.narrowPath[0] = 0;
  return RaidAddMember(set, d, start, size, false);
}

// Returns the first problem found, and the order matters: the sector size is validated before it
// divides the limit, and negative starts are ruled out before the ranges are compared.
RaidProblem RaidSetCheck(const RaidSet& set) {
  const int32_t n = set.MemberCount();
  if (n == 0) return RaidProblem::NoMembers;
  const uint32_t bps = set.bytesPerSector;
  if (!PowerOfTwo(bps) || bps < kMinSectorBytes || bps > kMaxSectorBytes) return RaidProblem::SectorSize;
  if (UsesStripe(set.type) && (set.stripe <= 0 || int64_t(set.stripe) * bps > kRaidMaxStripeBytes))
    return RaidProblem::Stripe;
  if (set.delay < 0) return RaidProblem::Delay;
  const int64_t limit = kRaidByteLimit / bps;
  for (const DeviceListEntry& e : set.members)
    if (e.start < 0 || e.size < 0 || e.start > limit || e.size > limit) return RaidProblem::MemberRange;
  for (int32_t i = 1; i < n; ++i)
    if (RaidMemberListedBefore(set, i) >= 0) return RaidProblem::MemberTwice;
  // The period is worked out from the type, so a rotation that is too large is refused before it
  // is built.
  if (RaidIsParityType(set.type) && set.type != RaidType::Custom &&
      RaidLayoutPeriod(set.type, n, set.delay) * n > kRaidMaxCells)
    return RaidProblem::MapTooLarge;
  // The standard layouts' maps are built from the type.
  if (set.type == RaidType::Custom && set.map) return CheckMap(*set.map, n);
  return RaidProblem::None;
}

int32_t RaidMemberListedBefore(const RaidSet& set, int32_t index) {
  if (index < 0 || index >= set.MemberCount()) return -1;
  const DeviceListEntry& e = set.members[size_t(index)];
  for (int32_t i = 0; i < index; ++i) {
    const DeviceListEntry& o = set.members[size_t(i)];
    // The ends are exclusive, so two ranges of one disk that merely touch, such as 0 to 100 and
    // 100 to 200, may both be members.
    if (SameStorage(o.descriptor, e.descriptor) && o.start < MemberEnd(set, e) && e.start < MemberEnd(set, o)) return i;
  }
  return -1;
}

const char* RaidProblemText(RaidProblem problem) {
  switch (problem) {
    case RaidProblem::None: return "";
    case RaidProblem::NoMembers: return "no members";
    case RaidProblem::SectorSize: return "invalid sector size";
    case RaidProblem::Stripe: return "invalid stripe size";
    case RaidProblem::Delay: return "invalid parity delay";
    case RaidProblem::MemberRange: return "invalid member offset or size";
    case RaidProblem::MapTooLarge: return "the rotation does not fit in 16384 cells";
    case RaidProblem::Cell: return "invalid rotation cell";
    case RaidProblem::Duplicate: return "a block or parity twice in the rotation";
    case RaidProblem::MemberTwice: return "a member listed twice";
  }
  return "";
}

void RaidSetSize(RaidSet& set, bool buildRotation) {
  // Cleared first so that each early return below leaves the set without a size.
  set.totalSectors = 0;
  if (set.members.empty()) {
    set.flags = 0;
    set.bytesPerSector = kDefaultSectorBytes;
    if (set.map) set.map->rows = 0;
    return;
  }
  if (!set.map) return;
  if (RaidSetCheck(set) != RaidProblem::None) return;
  const int64_t limit = kRaidByteLimit / set.bytesPerSector;
  int64_t s = CommonSize(set, limit);
  // Only whole stripes count: 1000 sectors with a stripe of 128 give 896. A set flagged
  // kRaidCalculated keeps its size unrounded.
  if (UsesStripe(set.type) && s != 0 && !(set.flags & kRaidCalculated)) s -= s % set.stripe;
  if (UsesStripe(set.type))
    for (DeviceListEntry& e : set.members)
      if (NullWithoutText(e)) e.size = e.descriptor.geometry.totalSectors = s;
  const int64_t total = TotalOf(set, buildRotation, s, limit);
  SetImageFlags(set);
  set.totalSectors = total;
}

}  // namespace zova
