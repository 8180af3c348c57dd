// The "[hfsscan]" section of a scan log: the candidates with their header
// states and fork records, the runs of B-tree nodes with their reference
// lists, and the alternatives of the scan table's groups. Summaries,
// fragment references, changed marks, results and the runs' phases are not
// saved; the calculation and the loader rebuild them.
#include <cstring>
#include <string>

#include "base/endian.h"
#include "base/format.h"
#include "base/mem.h"
#include "base/message_ids.h"
#include "base/text_reader.h"
#include "fs/hfs/scan/hfs_scan_module.h"
#include "scan/key_record_list.h"
#include "scan/scan_log_codec.h"
#include "scan/scan_track.h"
#include "scan/scan_word_list.h"

namespace zova {
namespace {

constexpr int32_t kRunFields = 6;
constexpr size_t kForkBreakAt = 70;    // a fork starts a new line from here on
constexpr size_t kExtentBreakAt = 74;  // an extent likewise
constexpr int kLineBytes = 600;
constexpr int kPieceBytes = 96;
constexpr uint32_t kFlagShift = 8;  // log flags are the result flags << 8

std::string Formatted(const char* format, const ArgRecord& args) {
  char text[kPieceBytes];
  const int n = FormatNarrow(text, format, args, kPieceBytes - 1);
  return std::string(text, size_t(n));
}

// The physical lines of one logical candidate line.
class VolumeLine {
 public:
  explicit VolumeLine(uint16_t handle) : handle_(handle) {}
  void Append(const std::string& text) { line_ += text; }
  // Ends the physical line with a backslash when it has reached at.
  bool BreakAt(size_t at) {
    if (line_.size() < at) return true;
    line_ += '\\';
    return Flush();
  }
  bool Flush() {
    char buffer[kLineBytes + 8];
    const bool ok = DosWriteFormattedLine(handle_, "%s8", ArgRecord().ptr(line_.c_str()), kLineBytes, buffer);
    line_.clear();
    return ok;
  }

 private:
  uint16_t handle_;
  std::string line_;
};

bool WriteFork(VolumeLine& line, const HfsForkBytes& fork) {
  const HfsFork f = HfsParseFork(fork.data());
  int32_t used = 0;
  for (int32_t i = 0; i < kHfsForkExtentCount; ++i)
    if (f.extents[size_t(i)].startBlock != 0 || f.extents[size_t(i)].blockCount != 0) used = i + 1;
  if (!line.BreakAt(kForkBreakAt)) return false;
  ArgRecord head;
  head.u64(f.logicalSize).i32(int32_t(LoadBe32(fork.data() + 8))).i32(int32_t(f.totalBlocks)).i32(used);
  line.Append(Formatted("::%I:%l:%l:%l;", head));
  for (int32_t i = 0; i < used; ++i) {
    if (!line.BreakAt(kExtentBreakAt)) return false;
    const HfsExtentDescriptor& e = f.extents[size_t(i)];
    line.Append(Formatted(i + 1 < used ? "%lu:%lu," : "%lu:%lu", ArgRecord().u32(e.startBlock).u32(e.blockCount)));
  }
  return true;
}

bool Expect(const char*& p, char c) {
  if (*p != c) return false;
  ++p;
  return true;
}

bool Number(const char*& p, int64_t& v) { return ScanLogScanNumber(p, &v); }

// The reading position inside the line buffer, continued on the next log
// line after a backslash; false when the log has no next line.
bool Continue(TextReader* reader, char* line, const char*& p) {
  if (*p != '\\') return true;
  if (!ScanLogNextLine(reader, line)) return false;
  p = line;
  return true;
}

// One fork at p; false when a continuation found no next line.
bool ReadFork(TextReader* reader, char* line, const char*& p, HfsForkBytes& fork) {
  fork = {};
  if (!Continue(reader, line, p)) return false;
  const char* q = p;
  int64_t logical = 0, clump = 0, total = 0, used = 0;
  if (!(Expect(q, ':') && Expect(q, ':') && Number(q, logical) && Expect(q, ':') && Number(q, clump) &&
        Expect(q, ':') && Number(q, total) && Expect(q, ':') && Number(q, used) && Expect(q, ';')))
    return true;
  StoreBe64(fork.data(), uint64_t(logical));
  StoreBe32(fork.data() + 8, uint32_t(clump));
  StoreBe32(fork.data() + kHfsForkTotalBlocks, uint32_t(total));
  p = q;
  for (int64_t i = 0; i < used && i < kHfsForkExtentCount; ++i) {
    if (!Continue(reader, line, p)) return false;
    q = p;
    int64_t start = 0, count = 0;
    if (!(Number(q, start) && Expect(q, ':') && Number(q, count))) break;
    uint8_t* extent = fork.data() + kHfsForkExtents + 8 * size_t(i);
    StoreBe32(extent, uint32_t(start));
    StoreBe32(extent + 4, uint32_t(count));
    p = q;
    if (!Expect(p, ',')) break;
  }
  return true;
}

void TakeFlags(CopyState& state, uint32_t flags, uint32_t sure, uint32_t fixed) {
  if (flags & (sure << kFlagShift))
    state = kCopyValid;
  else if (flags & (fixed << kFlagShift))
    state = kCopyCorrected;
}

}  // namespace

bool HfsScanModule::SaveSection(uint16_t handle) {
  PrepareSave();
  char buffer[kLineBytes];
  if (!DosWriteFormattedLine(handle, "%s8", ArgRecord().ptr(kHfsScanHeader), kLineBytes, buffer)) return false;
  if (!ScanLogWriteModuleTrack(handle, moduleTrack)) return false;
  if (!DosWriteFormattedLine(handle, "volsnum=%l", ArgRecord().i32(VolumeCount()), kLineBytes, buffer)) return false;
  for (int32_t n = 0; n < VolumeCount(); ++n) {
    const HfsScanVolume& v = volumes[size_t(n)];
    VolumeLine line(handle);
    line.Append(Formatted("vol[%l]=", ArgRecord().i32(n)));
    ArgRecord head;
    head.u64(uint64_t(v.key.volumeStart)).u32(v.key.blockSize).u32(v.key.nodeSize).u32(v.key.totalBlocks);
    head.i32(int32_t(v.key.version)).u32(HfsScanVolumeFlags(v) << kFlagShift);
    line.Append("\"" + Formatted("0x%Ix:%lu:%lu:%lu:%l:0x%lx", head));
    if (!WriteFork(line, v.key.extentsFork) || !WriteFork(line, v.key.catalogFork)) return false;
    line.Append("\"");
    if (!line.Flush()) return false;
  }
  const ScanLogRecordSource runSource = [this](int64_t* values, int32_t index, int32_t) {
    if (index < 0 || index >= runs.Count()) return false;
    const HfsScanRun& r = runs.At(index);
    values[0] = r.position;
    values[1] = r.nodeCount;
    values[2] = r.highestStartBlock;
    values[3] = r.nodeSize;
    values[4] = r.blockSize;
    values[5] = r.fileCount;
    return true;
  };
  if (!ScanLogWriteRecords(handle, "fsruns=", "fsrun[%l]=", runSource, kRunFields, false, runs.Count(), nullptr))
    return false;
  const ScanLogItemRunsGetter references = [this](int32_t item, const KeyRec** records, int32_t* count) {
    if (item < 0 || item >= runs.Count()) return false;
    *records = runs.At(item).references;
    *count = runs.At(item).referenceCount;
    return true;
  };
  if (!ScanLogWriteItemRuns(handle, "fsruns_ct=", "fsrun[%l]ct=", runs.Count(), references)) return false;
  return ScanLogWriteBlocks(handle, table);
}

bool HfsScanModule::LoadVolumeLine(char* line, const char* text, int32_t n) {
  TextReader* reader = ownerState->logReader;
  const char* p = text;
  int64_t f[6] = {};
  if (!Expect(p, '"')) return true;
  for (int i = 0; i < 6; ++i)
    if ((i > 0 && !Expect(p, ':')) || !Number(p, f[i])) return true;
  if (n >= VolumeCount()) {
    const int32_t old = VolumeCount();
    ReserveVolumes(size_t(n) + 1);
    volumes.resize(size_t(n) + 1);
    // Records made for a gap keep a hit ratio of 0; their own lines, read
    // later, leave it so.
    for (int32_t i = old; i <= n; ++i) {
      volumes[size_t(i)] = HfsScanVolume{};
      volumes[size_t(i)].summary.hitRatio = i == n ? kScanQualityNone : 0;
    }
  }
  HfsScanVolume& v = volumes[size_t(n)];
  v.key = HfsScanVolumeKey{};
  v.key.volumeStart = f[0];
  v.key.blockSize = uint32_t(f[1]);
  v.key.nodeSize = uint32_t(f[2]);
  v.key.totalBlocks = uint32_t(f[3]);
  v.key.version = uint32_t(f[4]);
  const uint32_t flags = uint32_t(f[5]);
  TakeFlags(v.primary, flags, kHfsResultPrimary, kHfsResultPrimaryFixed);
  TakeFlags(v.alternate, flags, kHfsResultAlternate, kHfsResultAlternateFixed);
  TakeFlags(v.catalog, flags, kHfsResultCatalog, kHfsResultCatalogFixed);
  return ReadFork(reader, line, p, v.key.extentsFork) && ReadFork(reader, line, p, v.key.catalogFork);
}

bool HfsScanModule::LoadSection(char* line, int32_t) {
  DeviceScanState& s = *ownerState;
  TextReader* reader = s.logReader;
  if (!reader || !line) return false;
  if (!IsHfsScanSection(line) && !TextReaderFindSection(reader, kHfsScanHeader, line)) return false;
  EndCalculation(false);
  FreeCollection();
  moduleTrack = ScanModuleTrack{};
  const ScanLogTypeMap& typeMap = s.extIndex.logMap;
  int32_t tableItems = table.itemCount;
  while (ScanLogNextLine(reader, line)) {
    if (ScanLogReadModuleTrack(line, moduleTrack)) continue;
    if (std::strncmp(line, "vol[", 4) == 0) {
      const char* p = line + 4;
      int64_t n = -1;
      if (Number(p, n) && Expect(p, ']') && Expect(p, '=')) {
        if (n < 0 || n >= kHfsScanMaxCandidates) continue;
        // The text moves when a continuation line is read into the buffer.
        const std::string text(p);
        std::memmove(line, text.c_str(), text.size() + 1);
        if (!LoadVolumeLine(line, line, int32_t(n))) break;
        continue;
      }
    }
    if (std::strncmp(line, "fsrun[", 6) == 0) {
      const char* p = line + 6;
      int64_t n = -1;
      if (Number(p, n) && Expect(p, ']')) {
        if (n < 0 || n >= kHfsScanMaxRuns) continue;
        if (n >= runs.Count()) runs.Resize(int32_t(n) + 1);
        HfsScanRun& r = runs.At(int32_t(n));
        if (*p == '=') {
          ++p;
          int64_t f[kRunFields] = {};
          bool ok = true;
          for (int i = 0; i < kRunFields && ok; ++i) ok = (i == 0 || Expect(p, ':')) && Number(p, f[i]);
          if (ok) {
            r.position = f[0];
            r.nodeCount = uint32_t(f[1]);
            r.highestStartBlock = uint32_t(f[2]);
            r.nodeSize = uint16_t(f[3]);
            r.blockSize = uint32_t(f[4]);
            r.fileCount = uint32_t(f[5]);
          }
          continue;
        }
        if (std::strncmp(p, "ct=", 3) == 0) {
          int32_t twins = 0;
          ScanLogReadRuns(reader, typeMap, line, p + 3, r.references, r.referenceCount, &twins);
          continue;
        }
      }
    }
    if (std::strncmp(line, "fsruns=", 7) == 0) {
      const char* text = line + 7;
      const int32_t count = ScanLogReadNumber(text, nullptr);
      if (count < 0 || count > kHfsScanMaxRuns) continue;
      runs.Resize(count);
      int32_t read = 0;
      const ScanLogRecordSink sink = [this, &read](const int64_t* values, int32_t index) {
        if (!values || index < 0 || index >= runs.Count()) return values != nullptr;
        HfsScanRun& r = runs.At(index);
        r.position = values[0];
        r.nodeCount = uint32_t(values[1]);
        r.highestStartBlock = uint32_t(values[2]);
        r.nodeSize = uint16_t(values[3]);
        r.blockSize = uint32_t(values[4]);
        r.fileCount = uint32_t(values[5]);
        read = index + 1;
        return true;
      };
      const int32_t got = ScanLogParseRecords(reader, line, text, sink, kRunFields, 0, nullptr);
      runs.Resize(got < 0 ? 0 : read);
      continue;
    }
    if (std::strncmp(line, "fsruns_ct=", 10) == 0) {
      if (runs.Count() > 0) {
        const ScanLogItemRunsDone done = [this](int32_t item, KeyRec* records, int32_t count, int32_t) {
          if (item < 0 || item >= runs.Count()) {
            MemFree(records);
            return false;
          }
          HfsScanRun& r = runs.At(item);
          MemFree(r.references);
          r.references = records;
          r.referenceCount = count;
          return true;
        };
        ScanLogReadField(reader, typeMap, line, line + 10, done, runs.Count());
      }
      continue;
    }
    ScanLogReadBlocks(reader, line, table, tableItems, runs.Count(), nullptr);
  }
  const int32_t total = runs.Count();
  runs.RebuildIndex([this, total](int32_t n) {
    if (n % 256 == 0 && ownerState->logReader && ownerState->logReader->progress)
      ScanModuleProgressTick(*this, kMsgLoadingLog, nullptr, total > 0 ? int32_t(int64_t(n) * 100 / total) : 0, 0);
  });
  RebuildVolumeIndex();
  table.optionWord = s.modules.moduleFlags[size_t(kind)] & calcCapabilities;
  published = 0;
  return true;
}

}  // namespace zova
