/*
 * Computes the sectors of a failing member from what the other members of its row still deliver.
 * RaidRebuildPiece picks the path by set type: Mirror reads straight into the caller's buffer,
 * while Parity XORs the row in work buffers and turns to WithQ when the XOR alone is not enough. A
 * read may deliver less than asked, so a result can cover fewer sectors than requested and its
 * done field says how many. The work buffers belong to the device, so two passes on one device
 * must not overlap.
 */
#include "raid/rebuild.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "device/bios_backend.h"
#include "device/dispatch.h"
#include "device/error_policy.h"
#include "raid/syndrome.h"

namespace zova {
namespace {

// The part a member plays in the row being rebuilt.
enum class Role : uint8_t { Data, ParityP, ParityQ, Empty };

// Both q and hasP describe the one row; q is the index of the member holding Q, or -1, and rank
// stays -1 for a member without data.
struct RowRoles {
  std::vector<Role> role;
  std::vector<int32_t> rank;  // data members: the block's rank in the row (the Q coefficient's power)
  int32_t q = -1;
  bool hasP = false;
};

// Custom rotations read the row's cells; the RAID-4/5 layouts hold P and
// data on every member.
RowRoles RolesOf(const RaidSet& set, int32_t row) {
  const int32_t n = set.MemberCount();
  RowRoles r;
  r.role.assign(size_t(n), Role::Data);
  r.rank.assign(size_t(n), -1);
  // P counts as Data here because the lost block is the XOR of all the others, whichever of them
  // is parity. The ranks stay unset, and with q at -1 WithQ is not reached.
  if (set.type != RaidType::Custom) {
    r.hasP = true;
    return r;
  }
  const int16_t* cells = set.map->cells + row * n;
  std::vector<std::pair<int16_t, int32_t>> blocks;
  for (int32_t m = 0; m < n; ++m) {
    const int16_t v = cells[m];
    if (v >= 0) {
      blocks.emplace_back(v, m);
      continue;
    }
    r.role[size_t(m)] = v == kCellParityP ? Role::ParityP : v == kCellParityQ ? Role::ParityQ : Role::Empty;
    if (v == kCellParityP) r.hasP = true;
    if (v == kCellParityQ) r.q = m;
  }
  // Ranks follow the block numbers, not the member order: cells P, 5, Q, 4 give member 3 rank 0
  // and member 1 rank 1.
  std::sort(blocks.begin(), blocks.end());
  for (size_t k = 0; k < blocks.size(); ++k) r.rank[size_t(blocks[k].second)] = int32_t(k);
  return r;
}

// After a data error the last sector counted in done is the one that failed, so done = 5 means 4
// good sectors. The statuses excluded here carry no usable data at all.
uint32_t GoodSectors(const MemberResult& r) {
  if (r.status == kDevOk) return r.done;
  const bool data = r.status != kDevErrSkipped && r.status != kDevErrSkipUnmapped && r.status != kDevErrNoData &&
                    r.status != kDevErrInternal;
  return data && r.done > 0 ? r.done - 1 : 0;
}

void EnsureSize(PageBytes& b, size_t bytes) {
  if (b.size() < bytes) b.assign(bytes, 0);
}

class Rebuild {
 public:
  Rebuild(DeviceObject& device, uint8_t* buffer, const RebuildRequest& request)
      : device_(device), set_(device.raidSet), buffer_(buffer), q_(request), bs_(device.blockSize) {}

  MemberResult Mirror();
  MemberResult Parity();

 private:
  // The member's sectors at the row's member sector; its good sectors, 0
  // when it delivered nothing.
  uint32_t Read(int32_t member, uint8_t* into, uint32_t count, MemberResult& r);
  MemberResult WithQ(const RowRoles& roles, int32_t other, uint32_t count);
  MemberResult Failed();
  MemberResult Rebuilt(const uint8_t* from, uint32_t count);

  DeviceObject& device_;
  RaidSet& set_;
  uint8_t* buffer_;
  const RebuildRequest& q_;
  uint32_t bs_;
  bool aborted_ = false;
};

uint32_t Rebuild::Read(int32_t member, uint8_t* into, uint32_t count, MemberResult& r) {
  // Read-ahead is tried only when the request is longer than this pass; if it does not serve the
  // sectors, the member is read directly.
  const bool ahead = (set_.flags & kRaidReadAhead) && count < q_.requestLength &&
                     RaidMemberReadAhead(device_, member, q_.requestLength, false, into, count, q_.memberSector,
                                         q_.compositeSector, r);
  if (!ahead) r = RaidMemberRequest(kDevOpRead, device_, member, false, true, into, count, q_.memberSector);
  // The flag stays set for the rest of the pass, so later reads also count as 0 and the loops end
  // in Failed.
  if (r.result == kDevErrAborted) aborted_ = true;
  return aborted_ ? 0 : std::min(GoodSectors(r), count);
}

// The pass's sectors are skipped with the failing member's status.
MemberResult Rebuild::Failed() {
  MemberResult r;
  r.done = q_.count;
  r.stop = true;
  r.result = aborted_ ? kDevErrAborted : kDevErrPartial;
  r.status = q_.failingStatus;
  // Without a status from the caller, the recorded bad run supplies it, but only if it belongs to
  // the same failing member.
  if (r.status == kDevOk) {
    const BadRunRecord& bad = device_.badRun;
    r.status = bad.length != 0 && bad.member == q_.failing && bad.status != kDevOk ? bad.status : kDevErrSkipUnmapped;
  }
  DevFillSkipPattern(device_, buffer_, size_t(q_.count) * bs_);
  return r;
}

MemberResult Rebuild::Rebuilt(const uint8_t* from, uint32_t count) {
  MemberResult r;
  r.done = count;
  r.attempted = true;
  if (from != buffer_) std::memcpy(buffer_, from, size_t(count) * bs_);
  return r;
}

MemberResult Rebuild::Mirror() {
  for (int32_t m = 0; m < set_.MemberCount() && !aborted_; ++m) {
    if (m == q_.failing) continue;
    MemberResult r;
    const uint32_t good = Read(m, buffer_, q_.count, r);
    // A mirror with only a good beginning is enough: the result then covers just those sectors.
    if (good > 0) return Rebuilt(buffer_, good);
  }
  return Failed();
}

// Two blocks of the row are gone: the failing one and another data block
// or P. Q and the data that is left give the failing block.
MemberResult Rebuild::WithQ(const RowRoles& roles, int32_t other, uint32_t count) {
  EnsureSize(device_.paritySyndrome, size_t(count) * bs_);
  uint8_t* s = device_.paritySyndrome.data();
  uint8_t* work = device_.parityWork.data();
  MemberResult r;
  count = std::min(count, Read(roles.q, s, count, r));
  for (int32_t m = 0; m < set_.MemberCount() && count > 0; ++m) {
    if (m == q_.failing || m == other || roles.role[size_t(m)] != Role::Data) continue;
    // Parity has already got at least count sectors from this member, so a shorter answer now
    // fails the pass.
    if (Read(m, work, count, r) < count) return Failed();
    Gf256MulXor(s, work, Gf256Exp(roles.rank[size_t(m)]), size_t(count) * bs_);
  }
  if (count == 0) return Failed();
  const size_t bytes = size_t(count) * bs_;
  const int32_t x = roles.rank[size_t(q_.failing)];
  if (other < 0 || roles.role[size_t(other)] == Role::ParityP) {
    // s = 2^x * Dx.
    Gf256Scale(s, Gf256Exp(-x), bytes);
  } else {
    // The accumulator holds Dx ^ Dy, s holds 2^x Dx ^ 2^y Dy.
    const int32_t y = roles.rank[size_t(other)];
    // This cancels Dy and leaves (2^x ^ 2^y) Dx. With x = 0 and y = 1 that is 3 Dx, which the next
    // step multiplies by the inverse of 3.
    Gf256MulXor(s, device_.parityAccumulator.data(), Gf256Exp(y), bytes);
    Gf256Scale(s, Gf256Inverse(uint8_t(Gf256Exp(x) ^ Gf256Exp(y))), bytes);
  }
  return Rebuilt(s, count);
}

MemberResult Rebuild::Parity() {
  uint32_t count = std::min(q_.count, device_.readAhead.capacity);
  const size_t capacity = size_t(device_.readAhead.capacity) * bs_;
  EnsureSize(device_.parityAccumulator, capacity);
  EnsureSize(device_.parityWork, capacity);
  uint8_t* acc = device_.parityAccumulator.data();
  uint8_t* work = device_.parityWork.data();
  const RowRoles roles = RolesOf(set_, q_.row);
  if (roles.role[size_t(q_.failing)] != Role::Data) return Failed();
  std::vector<int32_t> missing;
  // A row without P has already used up one loss; the -1 tells WithQ that no member stands behind
  // it.
  if (!roles.hasP) missing.push_back(-1);
  bool any = false;
  for (int32_t m = 0; m < set_.MemberCount(); ++m) {
    const Role role = roles.role[size_t(m)];
    if (m == q_.failing || role == Role::ParityQ || role == Role::Empty) continue;
    MemberResult r;
    // The first good member lands directly in the accumulator, and later ones go to the work
    // buffer to be XORed in.
    const uint32_t good = Read(m, any ? work : acc, count, r);
    if (aborted_) return Failed();
    if (good == 0) {
      missing.push_back(m);
      continue;
    }
    // The count only shrinks, so the accumulator's first count sectors hold the XOR of every
    // member read so far.
    count = std::min(count, good);
    if (any) XorBuffer(acc, work, size_t(count) * bs_);
    any = true;
  }
  if (missing.empty() && any) return Rebuilt(acc, count);
  // If the one missing block is data, P was read and the accumulator holds the XOR of the two lost
  // blocks, as WithQ expects.
  if (missing.size() == 1 && roles.q >= 0) return WithQ(roles, missing[0], count);
  return Failed();
}

}  // namespace

MemberResult RaidRebuildPiece(DeviceObject& device, uint8_t* buffer, const RebuildRequest& request) {
  Rebuild rebuild(device, buffer, request);
  if (device.raidSet.type == RaidType::Mirror) return rebuild.Mirror();
  // No redundancy to draw on: the failing member's status is passed back and the buffer is left
  // untouched.
  if (!RaidIsParityType(device.raidSet.type)) {
    MemberResult r;
    r.done = request.count;
    r.stop = true;
    r.result = kDevErrPartial;
    r.status = request.failingStatus;
    return r;
  }
  return rebuild.Parity();
}

}  // namespace zova
