/*
 * Writes the overlay's unconfirmed runs to the device and reads each one back to confirm it.
 * ApplyChanges collects the runs, sizes two shared buffers for the largest and passes an ApplyJob
 * through DevRunGuarded to ApplyPasses. The optional test pass covers the whole list before the
 * first real write, so a mismatch found there leaves the edits unwritten. The first failure ends
 * the passes, and its message and sector travel back in the job. The range functions at the end
 * check the byte ranges a direct write will touch.
 */
#include "device/apply_changes.h"

#include <algorithm>
#include <cstring>

#include "base/message_ids.h"
#include "device/change_questions.h"
#include "device/dump_write.h"
#include "device/run_guarded.h"
#include "device/transfer.h"
#include "device/transfer_size.h"
#include "device/write_paths.h"

namespace zova {
namespace {

// Reads from the device itself, past the overlay, the cache and the
// read-ahead buffer (which may hold what was just written).
constexpr DevIoFlags kIoFromDevice = kIoBypassCache | kIoNoKeep | kIoRefresh;

// The sizing loop in ApplyChanges and both passes must use this same test: a run skipped there but
// written here would not be counted in the buffer size.
bool Writable(const ChangeListItem& item) { return item.unconfirmed && !item.noCurrentData; }

// Keeps only a reference to the list, which must outlive the job. A message of 0 means no failure;
// started is set by the real write alone, never by the test pass.
struct ApplyJob {
  explicit ApplyJob(const std::vector<ChangeListItem>& list) : items(list) {}
  const std::vector<ChangeListItem>& items;
  bool testPass = false;
  std::vector<uint8_t> a, b;
  bool started = false;
  uint16_t message = 0;
  int64_t sector = -1;
};

bool Fail(ApplyJob& job, uint16_t message, const ChangeListItem& item) {
  job.message = message;
  job.sector = int64_t(item.start);
  return false;
}

bool ReadRun(DeviceObject& device, const ChangeListItem& item, uint8_t* to, DevIoFlags flags) {
  return DevReadWriteSectors(device, to, item.count * device.blockSize, int64_t(item.start), nullptr, nullptr, flags,
                             0) == kDevOk;
}

bool WriteRun(DeviceObject& device, const ChangeListItem& item, const uint8_t* from) {
  // Both the returned status and lastWriteStatus have to be kDevOk for the run to count as
  // written.
  const DevStatus s =
      DevWriteDirectAt(device, 0, from, kIoWritePending, item.count * device.blockSize, int64_t(item.start));
  return s == kDevOk && device.lastWriteStatus == kDevOk;
}

// Writes back what the device holds, after checking that it is what the
// overlay knows as the device's contents.
bool TestRun(DeviceObject& device, ApplyJob& job, const ChangeListItem& item) {
  const size_t bytes = size_t(item.count) * device.blockSize;
  if (!ReadRun(device, item, job.a.data(), kIoVisible) || !ReadRun(device, item, job.b.data(), kIoFromDevice))
    return Fail(job, kMsgSectorError, item);
  // With no visible data there is nothing to compare against, so the run only has to survive the
  // write-back.
  if (!item.noVisibleData && std::memcmp(job.a.data(), job.b.data(), bytes) != 0)
    return Fail(job, kMsgChangedOutside, item);
  if (!WriteRun(device, item, job.b.data())) return Fail(job, kMsgErrorWritingSector, item);
  return true;
}

bool WriteAndVerify(DeviceObject& device, ApplyJob& job, const ChangeListItem& item) {
  const size_t bytes = size_t(item.count) * device.blockSize;
  // Reading the device state first gives a change that was never read its
  // base data.
  if (!job.testPass && !ReadRun(device, item, job.b.data(), kIoVisible)) return Fail(job, kMsgSectorError, item);
  // Loads the bytes to be written, pending edits included; job.a must stay untouched until the
  // final comparison.
  if (!ReadRun(device, item, job.a.data(), kIoNone)) return Fail(job, kMsgSectorError, item);
  job.started = true;
  if (!WriteRun(device, item, job.a.data())) return Fail(job, kMsgErrorWritingSector, item);
  if (!ReadRun(device, item, job.b.data(), kIoFromDevice)) return Fail(job, kMsgErrorWritingSector, item);
  // Stored before the comparison, so that even after a mismatch the overlay has been given what
  // the device really returned.
  device.overlay.OverlayStoreRead(item.start, item.count, 0, kStoreConfirm, kDevOk, 0, job.b.data());
  if (std::memcmp(job.a.data(), job.b.data(), bytes) != 0) return Fail(job, kMsgErrorWritingSector, item);
  return true;
}

int32_t ApplyPasses(DeviceObject& device, void* context) {
  ApplyJob& job = *static_cast<ApplyJob*>(context);
  if (job.testPass)
    for (const ChangeListItem& item : job.items)
      if (Writable(item) && !TestRun(device, job, item)) return 0;
  for (const ChangeListItem& item : job.items)
    if (Writable(item) && !WriteAndVerify(device, job, item)) return 0;
  return 1;
}

}  // namespace

// Only a write list asks about unreadable runs. Ticking the box (bit 0 of checked) and answering
// Yes silences the rest: with three such runs, one question instead of three. Accepted runs stay
// in the list, but Writable skips them later.
std::vector<ChangeListItem> ChangeListCollect(DeviceObject& device, bool rollback, int32_t maxSet, int32_t minSet,
                                              bool includeUnconfirmed, int32_t* unconfirmedCount) {
  int32_t unconfirmed = 0;
  std::vector<ChangeListItem> items =
      device.overlay.OverlayListChanges(&unconfirmed, maxSet, minSet, includeUnconfirmed);
  if (unconfirmedCount) *unconfirmedCount = unconfirmed;
  if (rollback) return items;
  bool ignoreAll = false;
  for (const ChangeListItem& item : items) {
    if (ignoreAll || !item.unconfirmed || !item.noCurrentData) continue;
    DevQuestion q;
    q.message = kMsgReadErrorContinue;
    q.sector = int64_t(item.start);
    q.checks[0] = kMsgIgnoreAll;
    if (DevAsk(q) != kAnswerYes) return {};
    ignoreAll = q.checked & 1;
  }
  return items;
}

bool ApplyChanges(DeviceObject& device, bool rollback, bool* failed, int32_t setId) {
  *failed = false;
  // False is passed even when a rollback file is wanted, because this is the write list and its
  // questions must be asked.
  const std::vector<ChangeListItem> items = ChangeListCollect(device, false, setId, setId, true, nullptr);
  // Without its rollback file, when one was asked for, nothing is written.
  if (items.empty() || (rollback && !DumpRollbackBeforeWrite(device, items))) return false;
  uint32_t largest = 0;
  int writable = 0;
  for (const ChangeListItem& item : items) {
    if (!Writable(item)) continue;
    ++writable;
    largest = std::max(largest, item.count);
    WriteRangePrepare(nullptr, device, int64_t(item.start) * device.blockSize, int64_t(item.count) * device.blockSize);
  }
  ApplyJob job(items);
  const uint64_t largestBytes = uint64_t(largest) * device.blockSize;
  // Two one-sector runs get a test pass and so cost four writes; a single run that fits one
  // transfer chunk costs one.
  job.testPass = writable >= 2 || largestBytes > DevTransferChunkBytes(device, device.blockSize);
  job.a.resize(largestBytes);
  job.b.resize(largestBytes);
  DevRunGuarded(device, ApplyPasses, &job);
  WriteRangeFinish(device);
  if (job.message != 0) {
    DevQuestion notice;
    notice.message = job.message;
    notice.sector = job.sector;
    notice.closeOnly = true;
    DevAsk(notice);
  }
  *failed = true;
  // Once a real write was begun, earlier runs may already be confirmed, so the overlay decides
  // whether anything is still pending.
  if (!job.started) return false;
  *failed = device.overlay.OverlayHasUnconfirmed();
  return !*failed;
}

namespace {

// The range on one disk. A disk that carried host drive letters would have
// the volumes on the range locked here; letters are never mapped to disks
// in this system (DevDetectLetters), so every range is free.
bool WriteRangeCheckDescriptor(const DeviceDescriptor&, int64_t, int64_t) { return true; }

}  // namespace

void WriteRangeContextInit(DeviceObject&, WriteRangeContext& context) { context.word = 0; }

// For a composite device each member's own extent is checked, not the requested range. The start
// is scaled by the member's sector size, the length by the set's: start 63 with 512-byte sectors
// gives byte 32256.
bool WriteRangeCheck(DeviceObject& device, WriteRangeContext&, int64_t start, int64_t length) {
  if (!IsCompositeDevice(device)) return WriteRangeCheckDescriptor(device.descriptor, start, length);
  const RaidSet& set = device.raidSet;
  for (const DeviceListEntry& m : set.members) {
    const int64_t memberStart = m.start * int64_t(m.descriptor.capacity.bytesPerSector);
    if (!WriteRangeCheckDescriptor(m.descriptor, memberStart, m.size * int64_t(set.bytesPerSector)))
      return false;
  }
  return true;
}

// A context passed in is used as it stands, without being reset; the fresh one lasts for this call
// only.
bool WriteRangePrepare(WriteRangeContext* context, DeviceObject& device, int64_t start, int64_t length) {
  WriteRangeContext fresh;
  if (!context) WriteRangeContextInit(device, fresh);
  return WriteRangeCheck(device, context ? *context : fresh, start, length);
}

void WriteRangeFinish(DeviceObject&) {}

}  // namespace zova
