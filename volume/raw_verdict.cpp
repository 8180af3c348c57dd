/*
 * Judges whether what a raw scan found on the device bears out the type that a file entry's name
 * suggests. VolumeRawVerdict answers from the verdict bytes kept in the volume when it can;
 * otherwise it checks scan progress, attributes and extension, finds the file's first run through
 * its reader and compares that position with the scan results. New verdicts go back into the
 * volume's per-node table, so a later call for the same entry needs no file access. Display bits
 * are added to the caller's record or entry.
 */
#include "base/strings.h"
#include "device/device.h"
#include "volume/display_flags.h"
#include "volume/file_ref.h"
#include "volume/item_entries.h"
#include "volume/scan_results.h"
#include "volume/vfs_item_file_record.h"

namespace zova {

namespace {

constexpr uint32_t kAttrCompressed = 0x800;
constexpr uint32_t kAttrEncrypted = 0x4000;
// A signature is looked for in the first sector of the file's data.
constexpr int64_t kVerdictProbeBytes = 512;

uint32_t VerdictDisplayBits(RawVerdict v) {
  switch (v) {
    case kVerdictConfirmed: return kDisplayVerdictConfirmed;
    case kVerdictRejected:
    case kVerdictNoRuns: return kDisplayVerdictRejected;
    case kVerdictNone: return 0;
    default: return kDisplayVerdictUndecided;
  }
}

// Both levels of the table grow on demand and are never shrunk here. New slots hold zero or
// kVerdictNone, and StoredVerdict answers kVerdictNone for slots that do not exist yet.
void StoreVerdict(VolumePanel& volume, VfsItemId item, RawVerdict v) {
  if (volume.rawVerdicts.size() < size_t(volume.NodeCount())) volume.rawVerdicts.resize(size_t(volume.NodeCount()));
  std::vector<uint8_t>& bytes = volume.rawVerdicts[size_t(item.node)];
  const size_t entries = size_t(volume.Row(item.node).entries.Count());
  if (bytes.size() < entries) bytes.resize(entries, kVerdictNone);
  bytes[size_t(item.entry)] = v;
}

RawVerdict StoredVerdict(const VolumePanel& volume, VfsItemId item) {
  if (size_t(item.node) >= volume.rawVerdicts.size()) return kVerdictNone;
  const std::vector<uint8_t>& bytes = volume.rawVerdicts[size_t(item.node)];
  return size_t(item.entry) < bytes.size() ? RawVerdict(bytes[size_t(item.entry)]) : kVerdictNone;
}

// Where the file's data starts decides.
RawVerdict VerdictOfFirstRun(VolumePanel& volume, FileRef* file, int32_t extension) {
  ReaderRun run;
  if (!file || !file->reader || !file->reader->FsReaderGetRun(file->handle, 0, run)) return kVerdictNoRuns;
  // A run without device data reports -1. This must be tested before the range check below, which
  // would turn it into a rejection.
  if (run.devPos == -1) return kVerdictUnmapped;
  if (run.devPos < 0 || !volume.device || run.devPos >= DevSizeBytes(*volume.device)) return kVerdictRejected;
  const DeviceScanResults& scan = ScanResults();
  // A hit counts even while the scan is still running, so it is looked up before coverage.
  if (scan.RawFoundTypeAt(volume.device, extension, run.devPos) >= 0) return kVerdictConfirmed;
  const int64_t end = run.devPos + kVerdictProbeBytes;
  // Missing a signature proves something only if the whole probe range was scanned. For data at
  // 4096 the range ends at 4608, so rawScanEnd must be at least 4608.
  if (end <= volume.rawScanEnd &&
      (volume.rawCoveredFully || scan.RangeCovered(volume.device, kScanMaskRaw, run.devPos, end)))
    return kVerdictRejected;
  return kVerdictUndecided;
}

}  // namespace

RawVerdict VolumeRawVerdict(VolumePanel& volume, VfsItemId item, uint32_t mask, const VerdictRecords& records,
                            intptr_t context, int32_t readMode) {
  if (!(mask & kDisplayVerdictMask) || VfsItemIsNode(item) || !VfsEntryInRange(volume, item.node, item.entry))
    return kVerdictNone;
  uint32_t* display = records.record ? &records.record->displayFlags
                      : records.entry ? &records.entry->displayFlags
                                      : nullptr;
  const auto apply = [&](RawVerdict v) {
    if (display) *display |= VerdictDisplayBits(v);
    return v;
  };
  // The test relies on kVerdictNone being zero.
  if (const RawVerdict cached = StoredVerdict(volume, item)) return apply(cached);
  const ScanSummary s = ScanResults().Summary(volume.device);
  // Nothing is stored here, so the entry is judged anew once the scan has made progress. The
  // display test also guarantees that a record or an entry exists for the reads below.
  if (!s.present || s.processedBlocks == 0 || !display) return kVerdictNone;
  const uint32_t attributes = records.record ? records.record->attributes : records.entry->attributes;
  if ((*display & kDisplayRawClassMask) || (attributes & kVfsAttrFolder)) return kVerdictNone;
  if (volume.extendedAttributes && (attributes & (kAttrCompressed | kAttrEncrypted))) {
    StoreVerdict(volume, item, kVerdictUndecided);
    return kVerdictUndecided;
  }
  const char16_t* name = records.record ? records.record->name : records.entry->name;
  const int32_t extension =
      ScanResults().RawExtOfName(volume.device, name, WStrLenMax(name, kItemFileNameMax));
  if (extension < 0) {
    StoreVerdict(volume, item, kVerdictUndecided);
    return kVerdictUndecided;
  }
  FileRef local;
  FileRef* file = records.file;
  if (!file && volume.VolumeReadItemEntry(item, context, nullptr, readMode, &local, nullptr)) file = &local;
  const RawVerdict v = VerdictOfFirstRun(volume, file, extension);
  // Closes the local reference alone; a file passed in by the caller stays open.
  FileRefClose(local);
  StoreVerdict(volume, item, v);
  return apply(v);
}

}  // namespace zova
