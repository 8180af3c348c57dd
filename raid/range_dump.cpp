/*
 * Turns byte ranges into whole sectors, copies them to files and, in step with that, appends
 * members to a JBOD list that points at those files. The null set's totalSectors is the cursor of
 * the whole dump: a range must start at or after it, and whatever lies between becomes a gap
 * member. The optional device set grows by the same steps with source sectors in its gaps. All
 * state travels in RangeDumpContext, whose filePath is reused for data files first and for the
 * definitions at the end.
 */
#include "raid/range_dump.h"

#include <algorithm>
#include <vector>

#include "base/dos_file.h"
#include "base/dos_line.h"
#include "base/dos_open.h"
#include "base/dos_wide.h"
#include "base/durable_file.h"
#include "base/format.h"
#include "base/strings.h"
#include "base/utf.h"
#include "device/io_flags.h"
#include "device/transfer.h"
#include "device/transfer_size.h"
#include "raid/definition.h"
#include "raid/set.h"

namespace zova {
namespace {

constexpr int32_t kDumpStripe = 4096;
constexpr DevIoFlags kRawReadFlags = kIoBypassCache | kIoNoKeep;
constexpr int kCommentBytes = 64;

DumpFolderHook g_folderHook = nullptr;

// A null member counts as composite here, so for either kind DumpDialog builds no device set.
bool IsComposite(const DeviceObject& d) { return IsCompositeDevice(d) || d.descriptor.isNullMember; }

bool StartSet(RaidSet& set, uint32_t bytesPerSector) {
  if (!RaidSetInit(set)) return false;
  set.type = RaidType::Jbod;
  set.stripe = kDumpStripe;
  set.delay = 1;
  set.bytesPerSector = bytesPerSector;
  return true;
}

// The set's members keep the source's sector size, which the member
// helpers would make 512 for a first member.
bool KeepUnit(RaidSet& set, int32_t index, uint32_t bytesPerSector, int64_t start, int64_t count) {
  // The add helpers' negative index ends up here as a plain false. Otherwise start and size are in
  // sectors: two sectors at offset 2 of a file give start 2, size 2 and a member geometry of 4
  // sectors.
  if (index < 0) return false;
  DeviceListEntry& e = set.members[size_t(index)];
  e.start = start;
  e.size = count;
  e.descriptor.geometry.bytesPerSector = bytesPerSector;
  e.descriptor.geometry.totalSectors = start + count;
  set.bytesPerSector = bytesPerSector;
  return true;
}

bool AddNull(RaidSet& set, uint32_t bytesPerSector, int64_t count) {
  return KeepUnit(set, RaidAddNullMember(set, count), bytesPerSector, 0, count);
}

bool AddImage(RaidSet& set, const char16_t* path, uint32_t bytesPerSector, int64_t offset, int64_t count) {
  return KeepUnit(set, RaidAddImageMember(set, path, false, offset, count), bytesPerSector, offset, count);
}

bool AddSource(RangeDumpContext& c, int64_t first, int64_t count) {
  return RaidAddMember(c.deviceSet, c.source->descriptor, first, count, false) >= 0;
}

void Recompute(RaidSet& set) { RaidSetSize(set, false); }

void Append(char16_t* path, const char16_t* add) {
  // The room left is reckoned from kDevPathUnits, so path must be a terminated array of that many
  // units.
  const int n = WStrLenMax(path, kDevPathUnits - 1);
  WStrLCopy(path + n, add, kDevPathUnits - 1 - n);
}

bool CreateFile(RangeDumpContext& c, const char16_t* name) {
  // filePath keeps the name after the call. In single-file mode each later range's image member is
  // made from it, so nothing may overwrite it until the last range is added.
  WStrLCopy(c.filePath, c.folder, kDevPathUnits - 1);
  Append(c.filePath, name);
  const int h = DosCreateWide(c.filePath, 0);
  if (h == kDosNoHandle) return false;
  c.handle = uint16_t(h);
  c.fileOpen = true;
  return true;
}

void CloseFile(RangeDumpContext& c) {
  // The flag makes a second close harmless: after a failed range the file is already closed when
  // RaidMemberListFiles comes to it.
  if (c.fileOpen) DosCloseHandle(c.handle);
  c.fileOpen = false;
}

bool WriteAll(uint16_t handle, const uint8_t* data, uint32_t n) {
  uint32_t written = 0;
  // A short write counts as failure too, since a call can succeed with fewer bytes written, as on
  // a full disk.
  return DosWriteHandle(handle, data, n, &written) && written == n;
}

bool WriteZeros(uint16_t handle, int64_t n) {
  static const std::vector<uint8_t> zeros(1 << 16, 0);
  // n may go below zero on the last pass, which ends the loop; zero bytes to write is a success.
  for (; n > 0; n -= int64_t(zeros.size()))
    if (!WriteAll(handle, zeros.data(), uint32_t(std::min<int64_t>(n, int64_t(zeros.size()))))) return false;
  return true;
}

void AddFailed(RangeDumpContext& c, int64_t sector) {
  // Merges only with the last range, so sectors must come in rising order: 40 and then 41 become
  // one range {40, 2}.
  if (!c.failed.empty() && c.failed.back().first + c.failed.back().count == sector)
    ++c.failed.back().count;
  else
    c.failed.push_back({sector, 1});
}

// A chunk that did not read whole: which of its sectors failed.
void RecordFailures(RangeDumpContext& c, int64_t readPosition, uint32_t n, int64_t dumpSector, DevIoFlags flags) {
  const uint32_t b = c.bytesPerSector;
  std::vector<uint8_t> one(b);
  for (uint32_t i = 0; i < n / b; ++i) {
    uint32_t done = 0;
    // The data goes to a scratch sector and is dropped; only the status counts. Widening i before
    // the multiplication keeps the byte offset in 64 bits.
    if (DevReadWrite(*c.source, one.data(), b, readPosition + int64_t(i) * b, &done, flags, 0) != kDevOk)
      AddFailed(c, dumpSector + i);
  }
}

bool CopyDeviceData(RangeDumpContext& c, int64_t read, int64_t first, int64_t count) {
  // At least one sector per chunk, or the sector number below would not advance with the data.
  const uint32_t chunk = std::max(DevTransferChunkBytes(*c.source, 0), c.bytesPerSector);
  const DevIoFlags flags = c.rawReads ? kRawReadFlags : kIoNone;
  std::vector<uint8_t> buffer(chunk);
  int64_t remaining = count * c.source->blockSize;
  int64_t sector = first;
  while (remaining > 0) {
    const uint32_t n = uint32_t(std::min<int64_t>(chunk, remaining));
    uint32_t done = 0;
    // What the buffer holds is the engine's error policy's choice; the
    // sectors it could not read are recorded rather than taken as data.
    if (DevReadWrite(*c.source, buffer.data(), n, read, &done, flags, 0) != kDevOk)
      RecordFailures(c, read, n, sector, flags);
    // Written even after a failed read, so the file keeps exactly count sectors and later offsets
    // in it stay right. Only a failed write ends the copy.
    if (!WriteAll(c.handle, buffer.data(), n)) return false;
    read += n;
    sector += n / c.bytesPerSector;
    remaining -= n;
  }
  return true;
}

bool CallbackData(RangeDumpContext& c, int64_t head, int64_t length, int64_t tail) {
  // Pads the callback's bytes to whole sectors. With 512-byte sectors, head 100, length 1000 and
  // tail 76 give 100 + 1000 + 436 = 1536 bytes, three sectors. The callback must write exactly
  // length bytes, as its count is not checked here.
  if (!WriteZeros(c.handle, head) || !c.write(c, length)) return false;
  return tail == 0 || WriteZeros(c.handle, int64_t(c.bytesPerSector) - tail);
}

bool WriteFailedComments(const RangeDumpContext& c, uint16_t handle) {
  for (const DumpFailedRange& r : c.failed) {
    char line[kCommentBytes];
    ArgRecord args;
    args.u64(uint64_t(r.first)).u64(uint64_t(r.count));
    FormatNarrow(line, ";BAD-LBA:%I,%I", args, kCommentBytes - 1);
    if (!DosWriteLine(handle, line, -1)) return false;
  }
  return true;
}

// Whole or not at all: a full or read-only folder leaves no half-written
// definition behind.
bool WriteDefinition(RangeDumpContext& c, RaidSet& set, const char16_t* name, const char* section, bool comments) {
  WStrLCopy(c.filePath, c.folder, kDevPathUnits - 1);
  Append(c.filePath, name);
  DurableFile file;
  if (!file.Create(c.filePath)) return false;
  RaidWriteOptions o;
  o.baseFile = c.folder;
  o.handle = file.Handle();
  o.section = section;
  o.lbaComments = comments;
  o.rawPaths = true;
  // The order matters: the failed sectors follow the set's own text, and Commit is reached only
  // when both were written.
  return RaidInfoWrite(set, o) > 0 && WriteFailedComments(c, file.Handle()) && file.Commit();
}

}  // namespace

void SetDumpFolderHook(DumpFolderHook hook) { g_folderHook = hook; }

bool DumpDialog(RangeDumpContext& c, DeviceObject& source, const DumpOptions& options) {
  c.singleFile = options.singleFile;
  c.fileOffset = 0;
  c.folder[0] = 0;
  if (options.folder)
    WStrLCopy(c.folder, options.folder, kDevPathUnits - 1);
  else if (!g_folderHook || !g_folderHook(options.title, c.folder, kDevPathUnits - 1))
    return false;
  const int n = WStrLenMax(c.folder, kDevPathUnits - 1);
  if (n == 0) return false;
  if (c.folder[n - 1] != u'\\' && c.folder[n - 1] != u'/') Append(c.folder, u"\\");
  c.noDeviceData = options.noDeviceData;
  c.write = options.write;
  char16_t single[sizeof "dump.bin"];
  Utf8ToWideN(kDumpSingleFile, single, -1, int(sizeof single) - 1);
  // With neither device data nor a callback there is nothing to store, so no data file is made.
  if (c.singleFile && !(c.noDeviceData && !c.write) && !CreateFile(c, single)) return false;
  // Set only once the folder and the file are there; in a fresh context a null source makes the
  // range functions return false after a cancelled dialog.
  c.source = &source;
  c.bytesPerSector = source.blockSize;
  c.rawReads = options.rawReads;
  c.failed.clear();
  if (!StartSet(c.nullSet, c.bytesPerSector)) return false;
  c.nullSet.flags = kRaidEmptyGaps;
  // A device set that cannot be started does not stop the dump; it goes on with the null set
  // alone.
  c.twoSets = options.twoSets && !IsComposite(source) && StartSet(c.deviceSet, c.bytesPerSector);
  return true;
}

bool DumpLbaRange(RangeDumpContext& c, int64_t read, int64_t position, int64_t length) {
  const int64_t b = c.bytesPerSector;
  if (!c.source || b == 0 || position < 0 || length < 0 || read < 0) return false;
  int64_t first = position / b;
  int64_t head = position % b;
  const int64_t end = position + length;
  const int64_t last = end / b;
  const int64_t tail = end % b;
  // Moves the start back to its sector boundary, in the source as well. Where the source has no
  // room before read, the partial first sector is left out instead: position 100 and read 50 give
  // first 1 and read 462.
  if (head > 0) {
    if (read >= head) {
      read -= head;
    } else {
      ++first;
      read += b - head;
      head = 0;
    }
  }
  // A partial last sector counts whole: bytes 100 to 1100 have last 2 and tail 76, so count is 3.
  const int64_t count = last - first + (tail > 0 ? 1 : 0);
  RaidSet& ns = c.nullSet;
  // Since ranges are rounded to sectors, one that starts in the sector where the previous one
  // ended is refused as well, even if their bytes do not overlap.
  if (first < ns.totalSectors || count < 0) return false;
  const int64_t gap = first - ns.totalSectors;
  // After a range of sectors 0 and 1, one at byte 4096 starts at sector 8 and needs a gap of 6.
  // Both sets get it, so the same sector numbers hold in both.
  if (gap > 0) {
    if (!AddNull(ns, c.bytesPerSector, gap)) return false;
    if (c.twoSets && !AddSource(c, first - gap, gap)) return false;
  }
  // An empty range at a sector boundary adds just the gap before it; DumpDeviceWhole relies on
  // this.
  if (count == 0) {
    Recompute(ns);
    return true;
  }
  // The range itself becomes a null member in both sets, so the device set does not show the
  // source's sectors there.
  if (c.noDeviceData && !c.write) {
    if (!AddNull(ns, c.bytesPerSector, count)) return false;
    if (c.twoSets && !AddNull(c.deviceSet, c.bytesPerSector, count)) return false;
    Recompute(ns);
    return true;
  }
  if (!c.singleFile) {
    char name[kCommentBytes];
    ArgRecord args;
    args.u64(uint64_t(first)).u64(uint64_t(count));
    FormatNarrow(name, "lba_%I_%I.bin", args, kCommentBytes - 1);
    char16_t wide[kCommentBytes];
    Utf8ToWideN(name, wide, -1, kCommentBytes - 1);
    if (!CreateFile(c, wide)) return false;
  }
  const bool written =
      c.noDeviceData ? CallbackData(c, head, length, tail) : CopyDeviceData(c, read, first, count);
  if (!written) {
    CloseFile(c);
    // The file may now hold part of a range, so its end no longer matches fileOffset and no
    // further range may go into it.
    c.singleFile = false;
    return false;
  }
  // Each range has its own file, starting at 0, unless all share one; then it starts after the
  // sectors already stored.
  int64_t offset = c.fileOffset;
  if (!c.singleFile) {
    CloseFile(c);
    offset = 0;
  }
  if (!AddImage(ns, c.filePath, c.bytesPerSector, offset, count)) return false;
  // The next call measures its gap from this total, so it must be current before returning.
  Recompute(ns);
  if (c.twoSets && !AddImage(c.deviceSet, c.filePath, c.bytesPerSector, offset, count)) return false;
  c.fileOffset += count;
  return true;
}

bool DumpLbaRangeWhole(RangeDumpContext& c, int64_t position, int64_t length) {
  return DumpLbaRange(c, position, position, length);
}

bool DumpDeviceWhole(RangeDumpContext& c) {
  if (!c.source) return false;
  const int64_t total = c.source->geometry.totalSectors;
  if (c.nullSet.totalSectors >= total) return true;
  // A zero-length range at the very end: the gap before it fills the sets up to the source's size.
  return DumpLbaRangeWhole(c, total * c.bytesPerSector, 0);
}

bool RaidMemberListFiles(RangeDumpContext& c, const char* section) {
  if (c.singleFile) CloseFile(c);
  char16_t name[sizeof "raidnull.ini"];
  Utf8ToWideN(kDumpNullSetFile, name, -1, int(sizeof name) - 1);
  const bool nullOk = WriteDefinition(c, c.nullSet, name, section, true);
  char16_t failed[kDevPathUnits] = {};
  // Saved now because writing the device set overwrites filePath; if both fail, the null set's
  // name is the one reported.
  if (!nullOk) WStrLCopy(failed, c.filePath, kDevPathUnits - 1);
  DevListFree(c.nullSet);
  bool deviceOk = true;
  if (c.twoSets && c.source) {
    RaidSet& ds = c.deviceSet;
    // DumpLbaRange recomputes only the null set, so this total must be brought up to date before
    // it is compared with the source's.
    Recompute(ds);
    const int64_t total = c.source->geometry.totalSectors;
    if (ds.totalSectors < total) {
      const int64_t from = ds.totalSectors;
      deviceOk = AddSource(c, from, total - from);
      Recompute(ds);
    }
    Utf8ToWideN(kDumpDeviceSetFile, name, -1, int(sizeof name) - 1);
    // The write stands before deviceOk so that it is still tried when the last source member could
    // not be added.
    deviceOk = WriteDefinition(c, ds, name, section, false) && deviceOk;
    DevListFree(ds);
  }
  c.twoSets = false;
  // filePath names the definition that could not be written.
  if (!nullOk) WStrLCopy(c.filePath, failed, kDevPathUnits - 1);
  return nullOk && deviceOk;
}

}  // namespace zova
