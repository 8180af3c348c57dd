/*
 * Translates set sectors into member sectors. RaidMapAddress picks a mapping by the set's type;
 * the striped ones split the address into stripe number and offset, then derive the row and
 * member. An answer covers one contiguous run, so a longer request takes repeated calls, each
 * advanced by the returned count. RaidMapPosition builds on the same mapping for a byte position.
 * Nothing is stored between calls.
 */
#include "raid/map.h"

#include <algorithm>

#include "device/bios_backend.h"

namespace zova {
namespace {

// Rounds down for negative a, given a positive b: FloorDiv(-1, 8) is -1, which lets StripeOf
// return offset 7 rather than a negative one.
int64_t FloorDiv(int64_t a, int64_t b) {
  const int64_t q = a / b;
  return (a % b != 0 && a < 0) ? q - 1 : q;
}

uint32_t Cut(uint32_t count, int64_t room) { return uint32_t(std::clamp<int64_t>(room, 0, count)); }

RaidMapping OnMember(int32_t member, int64_t sector, uint32_t count) {
  RaidMapping m;
  m.kind = RaidMapKind::Member;
  m.member = member;
  m.memberSector = sector;
  m.count = count;
  return m;
}

RaidMapping NonAnswer(RaidMapKind kind, uint32_t count) {
  RaidMapping m;
  m.kind = kind;
  // At least 1, so that a loop advancing by count cannot stand still on a non-answer.
  m.count = std::max<uint32_t>(count, 1);
  return m;
}

// Stripe number and offset of a sector.
struct Striped {
  int64_t t;
  int64_t o;
};

Striped StripeOf(int64_t p, int32_t s) {
  // The stripe size must be above zero, since it is the divisor.
  const int64_t t = FloorDiv(p, s);
  return {t, p - t * s};
}

RaidMapping Raid0(const RaidSet& set, int64_t p, uint32_t count) {
  const int32_t n = set.MemberCount();
  const Striped x = StripeOf(p, set.stripe);
  const int32_t member = int32_t(((x.t % n) + n) % n);
  // With 3 members and a stripe of 8, sector 50 is stripe 6, offset 2: member 0, member sector 2 *
  // 8 + 2 = 18, with at most 6 sectors left in the stripe.
  const int64_t sector = FloorDiv(x.t, n) * set.stripe + x.o;
  uint32_t k = Cut(count, set.stripe - x.o);
  // Such sets check the size of each member. Past its end the rest of the stripe piece has no
  // data; across the end the run is shortened.
  if (set.flags & kRaidCalculated) {
    const int64_t size = set.members[size_t(member)].size;
    if (sector >= size) return NonAnswer(RaidMapKind::NoData, k);
    k = Cut(k, size - sector);
  }
  return OnMember(member, sector, k);
}

RaidMapping Mirror(uint8_t kind, const RaidSet& set, int64_t p, uint32_t count) {
  if (kind == kDevOpWrite) return NonAnswer(RaidMapKind::Unmapped, count);
  RaidMapping m = OnMember(0, p, count);
  // Only a two-member mirror names a partner; with more members parityMember stays -1.
  if (set.MemberCount() == 2) m.parityMember = 1;
  return m;
}

RaidMapping Raid45(uint8_t kind, const RaidSet& set, int64_t p, uint32_t count) {
  const int32_t n = set.MemberCount();
  // Below two members the divisor n - 1 would be zero.
  if (kind == kDevOpWrite || n < 2) return NonAnswer(RaidMapKind::Unmapped, count);
  const Striped x = StripeOf(p, set.stripe);
  const int64_t r = FloorDiv(x.t, n - 1);
  const int32_t i = int32_t(x.t - r * (n - 1));
  const int32_t q = int32_t(((FloorDiv(r, std::max(set.delay, 1)) % n) + n) % n);
  int32_t parity = 0, data = 0;
  // These are the inverse of RaidLayoutBlock and must change together with it. With n = 4, delay 1
  // and stripe 5, r = 1, i = 2 and q = 1: Raid5Forward puts the data on member 3,
  // Raid5BackwardDynamic on 1 and Raid5ForwardDynamic on 0.
  switch (set.type) {
    case RaidType::Raid4: parity = n - 1; data = i; break;
    case RaidType::Raid5Forward: parity = q; data = i + (i >= q ? 1 : 0); break;
    case RaidType::Raid5Backward: parity = n - 1 - q; data = i + (i >= n - 1 - q ? 1 : 0); break;
    case RaidType::Raid5BackwardDynamic: parity = n - 1 - q; data = (n + i - q) % n; break;
    default: parity = q; data = (i + q + 1) % n; break;
  }
  RaidMapping m = OnMember(data, r * set.stripe + x.o, Cut(count, set.stripe - x.o));
  m.parityMember = parity;
  return m;
}

RaidMapping Custom(uint8_t kind, const RaidSet& set, int64_t p, uint32_t count) {
  const RotationMap& map = *set.map;
  const int32_t n = set.MemberCount();
  const Striped x = StripeOf(p, set.stripe);
  const uint32_t k = Cut(count, set.stripe - x.o);
  if (map.dataBlocks == 0 || map.rows == 0) return NonAnswer(RaidMapKind::Unmapped, k);
  const int64_t period = FloorDiv(x.t, map.dataBlocks);
  const int64_t block = x.t - period * map.dataBlocks;
  // inverse turns a data block into its cell index, row * n + member; a negative value means that
  // no member holds the block. With 4 members, 4 rows and 12 data blocks, stripe 17 is block 5 of
  // period 1; a cell of 7 then means member 3, row 1, or row 5 counted from the start.
  const int32_t cell = map.inverse[block];
  if (cell < 0) return NonAnswer(RaidMapKind::Unmapped, k);
  const int32_t row = cell / n;
  RaidMapping m = OnMember(cell % n, (period * map.rows + row) * set.stripe + x.o, k);
  // Row within the period, not from the start; the rebuild request carries it on.
  m.row = row;
  if (kind == kDevOpWrite)
    for (int32_t j = 0; j < n; ++j)
      if (map.cells[row * n + j] == kCellParityP) {
        m.parityMember = j;
        break;
      }
  return m;
}

RaidMapping Jbod(const DeviceObject& device, int64_t p, uint32_t count) {
  const RaidSet& set = device.raidSet;
  int64_t sector = p;
  int32_t i = 0;
  const int32_t last = set.MemberCount() - 1;
  while (i < last && sector >= set.members[size_t(i)].size) sector -= set.members[size_t(i++)].size;
  // With sizes 100 and 50, sector 120 becomes sector 20 of member 1 with 30 left. Sector 150
  // leaves no room on the last member and is unmapped.
  const int64_t room = set.members[size_t(i)].size - sector;
  if (room <= 0) return NonAnswer(RaidMapKind::Unmapped, count);
  return OnMember(i, sector, Cut(count, room));
}

// The first real layer that holds the sector, else the last member.
RaidMapping Chain(const RaidSet& set, int64_t p, uint32_t count) {
  const int32_t last = set.MemberCount() - 1;
  for (int32_t i = 0; i < last; ++i) {
    const DeviceListEntry& e = set.members[size_t(i)];
    // Layers share one address space, so p is not reduced from layer to layer. The last member
    // takes what is left without a bounds check here.
    const int64_t room = e.descriptor.geometry.totalSectors - e.start - p;
    if (!e.descriptor.isNullMember && room > 0) return OnMember(i, p, Cut(count, room));
  }
  return OnMember(last, p, count);
}

}  // namespace

RaidMapping RaidMapAddress(uint8_t kind, const DeviceObject& device, int64_t sector, uint32_t count) {
  const RaidSet& set = device.raidSet;
  if (set.members.empty()) return NonAnswer(RaidMapKind::Unmapped, count);
  switch (set.type) {
    case RaidType::Stripe: return Raid0(set, sector, count);
    case RaidType::Mirror: return Mirror(kind, set, sector, count);
    case RaidType::Raid4:
    case RaidType::Raid5Forward:
    case RaidType::Raid5Backward:
    case RaidType::Raid5BackwardDynamic:
    case RaidType::Raid5ForwardDynamic: return Raid45(kind, set, sector, count);
    case RaidType::Custom:
      return kind == kDevOpWrite ? NonAnswer(RaidMapKind::Unmapped, count) : Custom(kind, set, sector, count);
    case RaidType::Jbod: return Jbod(device, sector, count);
    case RaidType::DiffChain: return Chain(set, sector, count);
    // Types without a case, RAID-6 among them, have no address mapping here.
    default: return NonAnswer(RaidMapKind::Unmapped, count);
  }
}

RaidPosition RaidMapPosition(const DeviceObject& device, uint32_t byteCount, int64_t position) {
  RaidPosition out;
  const uint32_t bs = device.blockSize;
  if (bs == 0) return out;
  out.sector = FloorDiv(position, bs);
  out.offset = uint32_t(position - out.sector * bs);
  if (!IsCompositeDevice(device)) return out;
  // Rounded up to the sectors touched: 512 bytes from offset 100 in 512-byte sectors touch 2.
  const uint32_t count = uint32_t((uint64_t(out.offset) + byteCount + bs - 1) / bs);
  const RaidMapping m = RaidMapAddress(kDevOpRead, device, out.sector, std::max<uint32_t>(count, 1));
  if (m.kind != RaidMapKind::Member) {
    out.member = -2;
    out.sector = -1;
    return out;
  }
  const DeviceListEntry& e = device.raidSet.members[size_t(m.member)];
  const uint32_t memberBps = e.descriptor.geometry.bytesPerSector;
  out.member = m.member;
  out.sector = m.memberSector;
  if (memberBps != 0 && memberBps < bs) {
    // With 4096-byte set sectors on a 512-byte member, sector 3 and offset 1000 become sector 25
    // and offset 488.
    out.sector = out.sector * (bs / memberBps) + out.offset / memberBps;
    out.offset %= memberBps;
  }
  // Added after the scaling, because start already counts the member's own sectors.
  out.sector += e.start;
  return out;
}

bool RaidIsRedundant(const DeviceObject& device) {
  // A range test on enum order: the types from Mirror to Raid5ForwardDynamic must stay together.
  const RaidType t = device.raidSet.type;
  return IsCompositeDevice(device) && ((t >= RaidType::Mirror && t <= RaidType::Raid5ForwardDynamic) ||
                                       t == RaidType::Custom);
}

}  // namespace zova
