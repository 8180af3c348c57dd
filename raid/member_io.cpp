/*
 * Carries out reads and writes on a composite device. RaidMemberIo cuts a request into passes,
 * each mapped to one member, and MemberPass answers a pass from the member's read-ahead cache, by
 * a direct request, or by a rebuild when a redundant set's member fails a read. RaidMemberRequest
 * is the step down to a member: it converts set sectors to the member's own, opens image files on
 * demand and converts the result back. Caches live in the device and are emptied at the start of
 * each request that reads ahead; the list of members opened on demand lives in the set.
 */
#include "raid/member_io.h"

#include <algorithm>
#include <cstring>

#include "base/dos_find.h"
#include "base/dos_wide.h"
#include "device/desc_release.h"
#include "device/bios_backend.h"
#include "device/dispatch.h"
#include "device/error_policy.h"
#include "device/io_flags.h"
#include "device/layer.h"
#include "device/transfer_size.h"
#include "raid/map.h"
#include "raid/rebuild.h"

namespace zova {
namespace {

constexpr uint16_t kFindAttributes = 0x27;

// Decides what counts towards good in RaidMemberIo. Any status but these four passes, other errors
// included, because the sectors before the failing one were still delivered.
bool GoodStatus(DevStatus s) {
  return s != kDevErrSkipped && s != kDevErrSkipUnmapped && s != kDevErrNoData && s != kDevErrInternal;
}

uint32_t MemberBps(const DeviceListEntry& e) { return e.descriptor.geometry.bytesPerSector; }

// Member sectors per set sector: members with smaller sectors are addressed
// at several of theirs per set sector.
uint32_t Factor(const DeviceObject& device, const DeviceListEntry& e) {
  const uint32_t bps = MemberBps(e);
  // A 512-byte member in a set with 4096-byte sectors gives 8. A member with larger or unknown
  // sectors gives 1.
  return bps != 0 && bps < device.blockSize ? device.blockSize / bps : 1;
}

MemberResult OutsideMember(uint8_t kind, bool defer, uint8_t* buffer, uint64_t memberSectors, uint32_t memberBps) {
  MemberResult r;
  r.stop = true;
  r.result = kDevErrPartial;
  // A deferred request reports nothing done. That lets MemberPass start a rebuild, or RaidMemberIo
  // return what it already has, instead of passing zeros off as an answer.
  if (defer) return r;
  if (kind == kDevOpRead && buffer) std::memset(buffer, 0, size_t(memberSectors) * memberBps);
  r.done = uint32_t(memberSectors);
  r.status = kDevErrSkipped;
  return r;
}

// From member sectors back to set sectors.
MemberResult Scaled(MemberResult r, uint32_t f, uint8_t kind, uint8_t* buffer, uint32_t memberBps) {
  // The deferred answer with nothing done must stay as it is; the branch below would turn it into
  // one finished sector.
  if (f <= 1 || (r.done == 0 && r.stop && r.status == kDevOk)) return r;
  // A set sector that is only partly there is zero-filled and counted as one, so the caller moves
  // past it. With a factor of 8, 3 member sectors become 1 with 5 zeroed, and 20 become 2.
  if (r.done < f) {
    if (kind == kDevOpRead && buffer)
      std::memset(buffer + size_t(r.done) * memberBps, 0, size_t(f - r.done) * memberBps);
    r.done = 1;
  } else {
    r.done /= f;
  }
  return r;
}

void OpenListAdd(OpenMemberList& list, int32_t member) {
  if (list.limit <= 0) return;
  // Newest first. With a limit of 3, adding 7 to the list 5, 2 gives 7, 5, 2. In a full list the
  // last entry falls out without being released, so MakeRoom has to run before this.
  const int32_t keep = std::min(list.count, std::min(list.limit, kRaidOpenListMax) - 1);
  std::move_backward(list.members, list.members + keep, list.members + keep + 1);
  list.members[0] = member;
  list.count = keep + 1;
}

// The oldest member opened on demand goes when the list is full.
void MakeRoom(RaidSet& set) {
  OpenMemberList& list = set.openMembers;
  // A limit of zero or less means no tracking: members opened on demand are then neither listed
  // nor released here.
  if (list.limit <= 0 || list.count < std::min(list.limit, kRaidOpenListMax)) return;
  DescRelease(set.members[size_t(list.members[list.count - 1])].descriptor);
  --list.count;
}

// What a pass hands back to the loop, in set sectors: status goes out through the caller's
// parameter, while result is what the request returns when stop ends it.
struct Pass {
  uint32_t done = 0;
  DevStatus status = kDevOk;
  DevStatus result = kDevOk;
  bool stop = false;
};

// The member read ahead within one request: a window from the member
// sector covering the request's later passes on this member.
class MemberReadAhead {
 public:
  MemberReadAhead(DeviceObject& device, int32_t member) : device_(device), member_(member) {}

  // Serves count sectors at memberSector from the cache, filling it first
  // when the request's later passes make that worth it.
  bool Serve(uint32_t requestLength, bool defer, uint8_t* buffer, uint32_t count, int64_t memberSector,
             int64_t compositeSector, MemberResult& out);

 private:
  uint32_t Window() const;
  uint32_t Reach(uint32_t requestLength, int64_t memberSector, int64_t compositeSector, uint32_t window) const;

  // The object keeps no data of its own; the cache is in the device, so a temporary instance per
  // call is enough.
  DeviceObject& device_;
  int32_t member_;
};

uint32_t MemberReadAhead::Window() const {
  const RaidSet& set = device_.raidSet;
  const DeviceListEntry& e = set.members[size_t(member_)];
  uint32_t w = DevTransferSectors(&device_, &e.descriptor, nullptr);
  const uint32_t f = Factor(device_, e);
  // The transfer size counts member sectors; it is rounded up to set sectors here.
  if (f > 1) w = (w + f - 1) / f;
  uint32_t m = 1;
  if (set.type >= RaidType::Raid5Forward && set.type <= RaidType::Raid5ForwardDynamic) m = uint32_t(set.MemberCount() - 1);
  if (RaidIsRaid6Type(set.type)) m = uint32_t(std::max(set.MemberCount() - 2, 1));
  // The capacity is shared among the members that carry data in a row: 256 sectors on a
  // five-member RAID-5 leave 64 for each.
  const uint32_t capacity = (device_.readAhead.capacity + m - 1) / m;
  return std::min(w, capacity);
}

uint32_t MemberReadAhead::Reach(uint32_t requestLength, int64_t memberSector, int64_t compositeSector,
                                uint32_t window) const {
  uint32_t length = 0;
  const int64_t end = compositeSector + requestLength;
  // Replays the mapping of the rest of the request to see how far it comes back to this member.
  // With 3 striped members, a stripe of 8 and a request of 48 sectors from 0, member 0 is used at
  // member sectors 0 and 8, so the reach is 16 if the window allows it.
  for (int64_t p = compositeSector; p < end;) {
    const RaidMapping m = RaidMapAddress(kDevOpRead, device_, p, uint32_t(std::min<int64_t>(end - p, UINT32_MAX)));
    p += std::max<uint32_t>(m.count, 1);
    // With a null member in the set, pieces on other members count too, because a parity rebuild
    // needs the same member sectors from the surviving members.
    if (m.kind != RaidMapKind::Member || (m.member != member_ && !device_.hasNullMember)) continue;
    if (m.memberSector < memberSector) continue;
    if (m.memberSector >= memberSector + window) break;
    // Measured from memberSector to the end of the latest piece, so parity blocks lying between
    // two pieces are read along.
    length = uint32_t(std::min<int64_t>(m.memberSector + m.count - memberSector, window));
    if (length == window) break;
  }
  return length;
}

bool MemberReadAhead::Serve(uint32_t requestLength, bool defer, uint8_t* buffer, uint32_t count,
                            int64_t memberSector, int64_t compositeSector, MemberResult& out) {
  MemberReadCache& c = device_.memberCaches[size_t(member_)];
  const uint32_t bs = device_.blockSize;
  // Filled only on a miss; a sector inside the held range goes straight to the copy below.
  if (c.held == 0 || memberSector < c.first || memberSector >= c.first + c.held) {
    const uint32_t window = Window();
    // False means nothing was done and the caller must read directly. That is the case when one
    // pass or one stripe already fills the window, or when no later pass would profit.
    if (count >= window || uint32_t(device_.raidSet.stripe) >= window) return false;
    const uint32_t length = Reach(requestLength, memberSector, compositeSector, window);
    if (length <= count) return false;
    // Sized for the whole window rather than this read, so later fills of the same window size
    // need no new allocation.
    if (c.buffer.size() < size_t(window) * bs) c.buffer.assign(size_t(window) * bs, 0);
    const MemberResult r = RaidMemberRequest(kDevOpRead, device_, member_, defer,
                                             device_.request.flags.Has(kIoNoRetry), c.buffer.data(), length,
                                             memberSector);
    // Only a read that came back whole is kept; anything else is answered
    // as it came.
    c.held = r.status == kDevOk && r.result == kDevOk ? r.done : 0;
    c.first = memberSector;
    // The failed read has already run, so its outcome is passed on and true returned; false would
    // make the caller read the member again. The count is cut because the read covered more than
    // this pass asked for.
    if (c.held == 0) {
      out = r;
      out.done = std::min(r.done, count);
      if (buffer && r.done > 0) std::memcpy(buffer, c.buffer.data(), size_t(out.done) * bs);
      return true;
    }
    c.result = r.result;
    c.status = r.status;
    c.attempted = r.attempted;
    c.decision = r.decision;
  }
  const uint32_t skip = uint32_t(memberSector - c.first);
  out = MemberResult{};
  // May be less than asked. With first 100 and 64 held, a request for 8 at sector 160 gets 4, and
  // the loop in RaidMemberIo fetches the rest in a further pass.
  out.done = std::min(count, c.held - skip);
  out.attempted = c.attempted;
  out.decision = c.decision;
  if (buffer) std::memcpy(buffer, c.buffer.data() + size_t(skip) * bs, size_t(out.done) * bs);
  return true;
}

bool ReadAheadOn(const DeviceObject& device, uint32_t requestLength, uint32_t count) {
  const RaidType t = device.raidSet.type;
  // On a mirror or a JBOD the sectors of a member follow each other without interleaving, so no
  // later pass returns to it. A requestLength of 0, which stands for read-ahead being off, fails
  // the comparison as well.
  return requestLength > count && t != RaidType::Mirror && t != RaidType::Jbod;
}

// One mapped pass: the member's data, or the rebuild of what it could not
// deliver.
Pass MemberPass(uint8_t kind, DeviceObject& device, const RaidMapping& m, uint32_t requestLength, bool defer,
                uint8_t* to, int64_t at) {
  const DevIoFlags flags = device.request.flags;
  const bool read = kind == kDevOpRead;
  const bool redundant = RaidIsRedundant(device);
  // Deferring makes an unreachable member come back empty-handed, which the test for failure below
  // needs in order to start the rebuild.
  if (read && redundant) defer = true;
  const DeviceListEntry& e = device.raidSet.members[size_t(m.member)];
  MemberResult r;
  // A missing member is not asked at all; the prepared failure leads a read directly to the
  // rebuild.
  if (e.descriptor.isNullMember && redundant) {
    r.status = kDevErrSkipUnmapped;
    r.done = m.count;
    r.stop = true;
    r.result = kDevErrPartial;
  } else if (!(read && ReadAheadOn(device, requestLength, m.count) &&
               RaidMemberReadAhead(device, m.member, requestLength, defer, to, m.count, m.memberSector, at, r))) {
    r = RaidMemberRequest(kind, device, m.member, defer, flags.Has(kIoNoRetry), to, m.count, m.memberSector);
  }
  // No data beyond a member's end is a valid answer and not rebuilt, unless nothing was done at
  // all.
  const bool failed = (r.status != kDevOk && r.status != kDevErrNoData) || r.done == 0;
  // An abort must end the request, so it does not start a rebuild. Otherwise the rebuild's answer
  // replaces the member's, status included.
  if (read && redundant && r.result != kDevErrAborted && failed) {
    RebuildRequest q;
    q.failing = m.member;
    q.row = m.row;
    q.memberSector = m.memberSector;
    q.count = m.count;
    q.failingStatus = r.status;
    q.requestLength = requestLength;
    q.compositeSector = at;
    r = RaidRebuildPiece(device, to, q);
  }
  return {r.done, r.status, r.result, r.stop};
}

}  // namespace

bool RaidMemberReadAhead(DeviceObject& device, int32_t member, uint32_t requestLength, bool defer, uint8_t* buffer,
                         uint32_t count, int64_t memberSector, int64_t compositeSector, MemberResult& out) {
  return MemberReadAhead(device, member).Serve(requestLength, defer, buffer, count, memberSector, compositeSector, out);
}

void XorBuffer(uint8_t* destination, const uint8_t* source, size_t count) {
  size_t i = 0;
  // Eight bytes at a time through memcpy, which allows unaligned buffers; 20 bytes take two rounds
  // and four single bytes.
  for (; i + 8 <= count; i += 8) {
    uint64_t a, b;
    std::memcpy(&a, destination + i, 8);
    std::memcpy(&b, source + i, 8);
    a ^= b;
    std::memcpy(destination + i, &a, 8);
  }
  for (; i < count; ++i) destination[i] ^= source[i];
}

bool RaidMemberOpensOnDemand(uint8_t kind, const DeviceObject& device, int32_t member) {
  const RaidSet& set = device.raidSet;
  const DeviceListEntry& e = set.members[size_t(member)];
  if (!DescIsImageFile(e.descriptor)) return false;
  // Set and member must both permit it. The read permission is enough for any kind of request, the
  // write permission for writes alone.
  if ((set.flags & kRaidOpenForReads) && (e.flags & kMemberOpenForReads)) return true;
  return kind == kDevOpWrite && (set.flags & kRaidOpenForWrites) && (e.flags & kMemberOpenForWrites);
}

bool RaidMemberOpen(uint8_t kind, DeviceObject& device, int32_t member, DevStatus& status) {
  RaidSet& set = device.raidSet;
  DeviceListEntry& e = set.members[size_t(member)];
  status = kDevOk;
  // Anything but an image file, or one that already has a reference counter, needs no opening and
  // does not move up in the list.
  if (!DescIsImageFile(e.descriptor) || e.descriptor.refCounter != nullptr) return true;
  // False with status kDevOk means that opening is not permitted; false with kDevErrPartial means
  // that it was tried and failed.
  if (!RaidMemberOpensOnDemand(kind, device, member)) return false;
  // Before the probe, so that the number of files held open stays within the limit even while the
  // new one is opened.
  MakeRoom(set);
  const DescriptorProbeHook probe = DevDescriptorProbeHook();
  const bool create = kind == kDevOpWrite && (e.flags & kMemberOpenForWrites);
  if (!probe || probe(e.descriptor, create) != 0) {
    status = kDevErrPartial;
    return false;
  }
  OpenListAdd(set.openMembers, member);
  return true;
}

void RaidMemberCacheReset(DeviceObject& device) {
  // Only the held count is cleared; the buffers stay allocated for the next request.
  for (MemberReadCache& c : device.memberCaches) c.held = 0;
  device.hasNullMember = std::any_of(device.raidSet.members.begin(), device.raidSet.members.end(),
                                     [](const DeviceListEntry& e) { return e.descriptor.isNullMember != 0; });
}

MemberResult RaidMemberRequest(uint8_t kind, DeviceObject& device, int32_t member, bool defer, bool noRetry,
                               uint8_t* buffer, uint32_t count, int64_t memberSector) {
  DeviceListEntry& e = device.raidSet.members[size_t(member)];
  DeviceDescriptor& d = e.descriptor;
  const uint32_t f = Factor(device, e);
  const uint32_t bps = MemberBps(e) ? MemberBps(e) : device.blockSize;
  uint64_t n = uint64_t(count) * f;
  // With a factor of 8 and a start of 100, member sector 10 becomes 180, and a count of 2 becomes
  // 16. The start is in member sectors and not scaled.
  const int64_t at = e.start + memberSector * f;
  DevStatus openStatus = kDevOk;
  if (at < 0 || at >= d.geometry.totalSectors || !RaidMemberOpen(kind, device, member, openStatus))
    return Scaled(OutsideMember(kind, defer, buffer, n, bps), f, kind, buffer, bps);
  // A request across the member's end is shortened, and the caller sees it as a smaller done.
  n = std::min<uint64_t>(n, uint64_t(d.geometry.totalSectors - at));
  MemberResult r;
  if (buffer) {
    r = DevRequestSingle(device, {.kind = kind,
                                  .member = member,
                                  .descriptor = &d,
                                  .first = at,
                                  .count = uint32_t(n),
                                  .buffer = buffer,
                                  .noRetry = noRetry,
                                  .defer = defer});
  } else {
    DevRequestBlock block;
    block.kind = kind;
    block.device = &device;
    block.member = member;
    block.descriptor = &d;
    block.bytesPerSector = d.geometry.bytesPerSector;
    DevErrorClass errorClass = DevErrorClass::IoError;
    r.status = DevRequest(block, 0, uint32_t(n), at, nullptr, r.done, errorClass, r.attempted);
    // Replaces the count DevRequest wrote: without a buffer all n sectors are taken as done, and a
    // failure shows in the status alone.
    r.done = uint32_t(n);
  }
  return Scaled(r, f, kind, buffer, bps);
}

DevStatus RaidMemberIo(uint8_t kind, DeviceObject& device, uint32_t count, int64_t first, uint8_t* buffer,
                       uint32_t& done, uint32_t& good, DevStatus& status, bool& stop) {
  const DevIoFlags flags = device.request.flags;
  const uint32_t bs = device.blockSize;
  const int64_t total = device.geometry.totalSectors;
  const bool read = kind == kDevOpRead;
  // Only a range dump's empty gaps are zeros to a caller that counts good
  // bytes; a missing member of a real set is reported to it.
  const bool zerosCount = !flags.Has(kIoStopAtFirstError) || (device.raidSet.flags & kRaidEmptyGaps);
  done = good = 0;
  status = kDevOk;
  stop = false;
  if (DevPendingAbort(kind, device, count, buffer, done, status)) return kDevErrAborted;
  while (done < count) {
    const int64_t at = first + done;
    uint8_t* to = buffer + size_t(done) * bs;
    if (at < 0 || at >= total) return DevOutsideDevice(kind, device, count, at, to, done, status);
    const uint32_t remaining = uint32_t(std::min<int64_t>(count - done, total - at));
    // The first pass is not deferred by this flag, so a request beginning at a bad sector gets a
    // definite answer there. Later passes may stop short.
    const bool defer = done > 0 && flags.Has(kIoDefer);
    const uint32_t requestLength = read && remaining >= 2 && (device.raidSet.flags & kRaidReadAhead) ? remaining : 0;
    // On the first pass only: later passes live on the cache, while data from an earlier request
    // must not be served again.
    if (requestLength > 0 && done == 0) RaidMemberCacheReset(device);
    const RaidMapping m = RaidMapAddress(kind, device, at, remaining);
    if (m.kind != RaidMapKind::Member) {
      // What was read so far is returned first. A new request starting at this sector has nothing
      // done yet and gets the actual status.
      if (done > 0 && flags.Has(kIoStopAtFirstError)) return kDevErrPartial;
      const uint32_t n = std::min(m.count, remaining);
      const bool zeros = m.kind == RaidMapKind::NoData && read && zerosCount;
      if (read && zeros) std::memset(to, 0, size_t(n) * bs);
      // Sectors that were not read are marked with the skip pattern instead of keeping the
      // buffer's old content. They count as done but not as good.
      if (read && !zeros) DevFillSkipPattern(device, to, size_t(n) * bs);
      done += n;
      if (zeros) {
        good += n;
        continue;
      }
      status = m.kind == RaidMapKind::NoData ? kDevErrNoData : kDevErrSkipUnmapped;
      return kDevErrPartial;
    }
    Pass p = MemberPass(kind, device, m, requestLength, defer, to, at);
    // Nothing came from a deferred pass, so the request ends with the earlier passes' sectors,
    // before the line below could count the failing sector as done.
    if (p.done == 0 && done > 0 && p.stop && flags.Has(kIoDefer) && p.result == kDevErrPartial) return kDevErrPartial;
    // At least one sector per pass, otherwise the loop would ask for the same one forever. An
    // abort keeps its true count.
    if (p.result != kDevErrAborted) p.done = std::max<uint32_t>(p.done, 1);
    status = p.status;
    // A member that ends early reads as zeros, and the loop goes on despite the stop in the pass.
    if (p.result == kDevErrPartial && p.status == kDevErrNoData && read && zerosCount) {
      std::memset(to, 0, size_t(p.done) * bs);
      done += p.done;
      good += p.done;
      status = kDevOk;
      continue;
    }
    // When an error stopped the pass, its last sector is the failing one: 5 done with stop set add
    // 4 to good.
    if (GoodStatus(p.status)) good += p.stop && p.status != kDevOk ? p.done - 1 : p.done;
    done += p.done;
    // The caller wants no further attempts in this piece: the rest is marked as skipped and
    // counted as done, while good stays as it is.
    if (flags.Has(kIoSkipRestOfPiece) && p.status != kDevOk && GoodStatus(p.status) && done < count) {
      if (read) DevFillSkipPattern(device, buffer + size_t(done) * bs, size_t(count - done) * bs);
      done = count;
    }
    if (p.stop) {
      stop = true;
      return p.result;
    }
  }
  if (status == kDevOk && flags.Has(kIoStopAtFirstError) && done < count) return kDevErrPartial;
  return status;
}

// Adds up, in bytes, how much of a JBOD of image files exists so far, ending at the first missing
// or short file, since what follows would not be contiguous. With members of 1024 bytes and a
// second file of 400, the result is 1424. Other sets, and those not opened for writes, give 0.
int64_t RaidJbodFilesSize(const DeviceObject& device) {
  const RaidSet& set = device.raidSet;
  if (set.type != RaidType::Jbod || !(set.flags & kRaidOpenForWrites)) return 0;
  int64_t sum = 0;
  for (int32_t i = 0; i < set.MemberCount(); ++i) {
    const DeviceListEntry& e = set.members[size_t(i)];
    const int64_t bytes = e.size * set.bytesPerSector;
    // A member that is not opened on demand for writing has no growing file to measure and counts
    // with its full size.
    if (!RaidMemberOpensOnDemand(kDevOpWrite, device, i) || !DescIsImageFile(e.descriptor)) {
      sum += bytes;
      continue;
    }
    FindData find;
    char16_t name[kDevPathUnits];
    if (!FindFirstWide(&find, e.descriptor.widePath, kFindAttributes, name, kDevPathUnits - 1)) return sum;
    const int64_t size = int64_t(find.size);
    FindCloseWide(&find);
    if (size < bytes) return sum + size;
    sum += bytes;
  }
  return sum;
}

}  // namespace zova
