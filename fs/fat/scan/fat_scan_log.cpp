#include "fs/fat/scan/fat_scan_log.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "base/dos_line.h"
#include "base/endian.h"
#include "base/mem.h"
#include "base/parse.h"
#include "fs/fat/scan/fat_scan_dirs.h"
#include "fs/fat/scan/fat_scan_search.h"
#include "raid/definition.h"
#include "scan/scan_state.h"
#include "scan/scan_track.h"

namespace zova {
namespace {

constexpr int kLineBytes = 512;
constexpr size_t kListLineBreak = 80;
constexpr size_t kDeviceTextMax = 1023;
constexpr uint32_t kFlagFat1 = 0x1;
constexpr uint32_t kFlagFat2 = 0x2;
constexpr uint32_t kFlagResolved = 0x4;
constexpr uint32_t kFlagFat12 = 0x8;
constexpr int32_t kSortModes = 4;

bool StartsWith(const char* line, const char* key) { return std::strncmp(line, key, std::strlen(key)) == 0; }

int64_t Bytes(int64_t sectors, uint32_t bps) { return sectors == kFatScanUnknown ? -1 : sectors * int64_t(bps); }

int64_t FloorDiv(int64_t a, int64_t b) {
  const int64_t q = a / b;
  return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}
int64_t Sectors(int64_t bytes, int64_t unit) { return bytes == -1 ? kFatScanUnknown : FloorDiv(bytes, unit); }

bool Line(uint16_t handle, const char* format, const ArgRecord& args) {
  char buffer[kLineBytes];
  return DosWriteFormattedLine(handle, format, args, kLineBytes, buffer);
}

bool WriteRaw(uint16_t handle, const std::string& text) { return DosWriteLine(handle, text.c_str(), int(text.size())); }

// A list value in continuation lines: each line that reached 80
// characters after an entry ends with a backslash when more follow.
template <class Entry>
bool WriteList(uint16_t handle, const char* key, size_t count, Entry&& entry) {
  std::string line = key;
  char piece[96];
  FormatNarrow(piece, "\"%l;", ArgRecord().i32(int32_t(count)), int(sizeof piece) - 1);
  line += piece;
  for (size_t i = 0; i < count; ++i) {
    entry(i, piece, int(sizeof piece) - 1);
    line += piece;
    if (line.size() >= kListLineBreak && i + 1 < count) {
      line += '\\';
      if (!WriteRaw(handle, line)) return false;
      line.clear();
    }
  }
  line += '"';
  return WriteRaw(handle, line);
}

bool WriteCandidates(FatScanState& s, uint16_t handle) {
  const uint32_t bps = s.bytesPerSector;
  if (!Line(handle, "volumes_number=%l", ArgRecord().i32(s.CandidateCount()))) return false;
  for (int32_t n = 0; n < s.CandidateCount(); ++n) {
    const FatScanCandidate& c = s.candidates[size_t(n)];
    ArgRecord v;
    v.i32(n).i32(c.Kind).u32(uint32_t(uint64_t(c.ClusterSectors) * bps)).u64(uint64_t(c.DataStart * bps));
    v.u64(uint64_t(c.SizeSectors) * bps);
    if (!Line(handle, "volume%l=\"FS:%l; CLUS:0x%lx; start:0x%Ix; size:0x%Ix\"", v)) return false;
    const uint32_t flags = (c.Fat1Found ? kFlagFat1 : 0) | (c.Fat2Found ? kFlagFat2 : 0) |
                           (c.Resolved ? kFlagResolved : 0) | (c.Fat12 ? kFlagFat12 : 0);
    ArgRecord p;
    p.i32(n).i32(int32_t(c.RootCluster)).u64(uint64_t(Bytes(c.BootSector, bps)));
    p.u64(uint64_t(Bytes(c.FatStart, bps))).u64(uint64_t(Bytes(c.RootStart, bps))).u32(c.Hits).u32(flags);
    p.u64(uint64_t(Bytes(c.BackupBoot, bps)));
    if (!Line(handle, "volume%l_params=\"%l; 0x%Ix; 0x%Ix; 0x%Ix; %l; 0x%lx; 0x%Ix\"", p)) return false;
  }
  return true;
}

bool WriteTables(FatScanState& s, uint16_t handle) {
  const bool clus = WriteList(handle, "dirclus=", s.dirclus.size(), [&](size_t i, char* out, int room) {
    const FatDirClusters& k = s.dirclusClusters[i];
    FormatNarrow(out, "0x%Ix:%l:%l,", ArgRecord().u64(uint64_t(s.dirclus[i])).u32(k.own).u32(k.parent), room);
  });
  return clus && WriteList(handle, "dirfrags=", s.dirfrags.size(), [&](size_t i, char* out, int room) {
           FormatNarrow(out, "0x%Ix,", ArgRecord().u64(uint64_t(s.dirfrags[i])), room);
         });
}

// The fields of a line read back.
struct Fields {
  uint8_t bytes[64] = {};
  int32_t I32(size_t at) const { return int32_t(LoadLe32(bytes + at)); }
  int64_t I64(size_t at) const { return int64_t(LoadLe64(bytes + at)); }
};

bool Whole(const char* line, const char* format, Fields& f) {
  f = Fields();
  return ParseFormatted(line, format, f.bytes, sizeof f.bytes, false) == 0;
}

// Reads list entries from the line and its continuation lines.
class ListReader {
 public:
  ListReader(TextReader* reader, char* line, const char* cursor) : reader_(reader), line_(line), at_(cursor) {}
  // The next entry of format into f; false at the end of the list.
  bool Next(const char* format, Fields& f) {
    if (*at_ == '\\') {
      if (!reader_ || !TextReaderReadLine(reader_, line_)) {
        ended_ = true;
        return false;
      }
      at_ = line_;
    }
    f = Fields();
    const int used = ParseFormatted(at_, format, f.bytes, sizeof f.bytes, true);
    if (used <= 0 || at_[used] != ',') return false;
    at_ += used + 1;
    return true;
  }
  // The reader moved past the section's end.
  bool Ended() const { return ended_; }

 private:
  TextReader* reader_;
  char* line_;
  const char* at_;
  bool ended_ = false;
};

// The count of a list line, or -1 when the line is not one.
int64_t ListCount(const char* line, const char* key, const char*& cursor) {
  const size_t n = std::strlen(key);
  if (std::strncmp(line, key, n) != 0 || line[n] != '"') return -1;
  Fields f;
  const int used = ParseFormatted(line + n + 1, "%l;", f.bytes, sizeof f.bytes, true);
  if (used <= 0) return -1;
  cursor = line + n + 1 + used;
  return f.I32(0);
}

struct LoadContext {
  FatScanState& s;
  TextReader* reader;
  char* line;
  int64_t unit;
  ScanModuleTrack* track;
  std::string deviceText;
  bool sectionEnded = false;
};

void ReadCandidate(LoadContext& x, const char* line) {
  Fields f;
  if (!Whole(line, "volume%l=\"FS:%l; CLUS:%l; start:%I; size:%I\"", f)) return;
  const int32_t n = f.I32(0);
  if (!FatScanLogEnsureCandidate(x.s, n)) return;
  FatScanCandidate& c = x.s.candidates[size_t(n)];
  c.Kind = uint8_t(f.I32(4));
  const int64_t clusterSectors = FloorDiv(f.I32(8), x.unit);
  c.ClusterSectors = clusterSectors > 0 ? uint32_t(clusterSectors) : 0;
  c.DataStart = FloorDiv(f.I64(12), x.unit);
  c.SizeSectors = uint32_t(FloorDiv(f.I64(20), x.unit));
}

void ReadParams(LoadContext& x, const char* line) {
  Fields f;
  bool backup = Whole(line, "volume%l_params=\"%l; %I; %I; %I; %l; %l; %I\"", f);
  if (!backup && !Whole(line, "volume%l_params=\"%l; %I; %I; %I; %l; %l\"", f)) return;
  const int32_t n = f.I32(0);
  if (!FatScanLogEnsureCandidate(x.s, n)) return;
  FatScanCandidate& c = x.s.candidates[size_t(n)];
  c.RootCluster = f.I32(4);
  c.BootSector = Sectors(f.I64(8), x.unit);
  c.FatStart = Sectors(f.I64(16), x.unit);
  c.RootStart = Sectors(f.I64(24), x.unit);
  c.Hits = uint32_t(f.I32(32));
  const uint32_t flags = uint32_t(f.I32(36));
  c.Fat1Found = flags & kFlagFat1;
  c.Fat2Found = flags & kFlagFat2;
  c.Resolved = flags & kFlagResolved;
  c.Fat12 = flags & kFlagFat12;
  c.BackupBoot = backup ? Sectors(f.I64(40), x.unit) : kFatScanUnknown;
}

void ReadDirClus(LoadContext& x, const char* line) {
  const char* at = nullptr;
  const int64_t n = ListCount(line, "dirclus=", at);
  if (n <= 0) return;
  const size_t limit = size_t(std::min<int64_t>(n, kFatDirTableLimit));
  x.s.dirclus.clear();
  x.s.dirclusClusters.clear();
  ListReader list(x.reader, x.line, at);
  Fields f;
  while (x.s.dirclus.size() < limit && list.Next("%I?%l?%l", f)) {
    x.s.dirclus.push_back(f.I64(0));
    x.s.dirclusClusters.push_back({uint32_t(f.I32(8)), uint32_t(f.I32(12))});
  }
  x.sectionEnded = list.Ended();
}

void ReadDirFrags(LoadContext& x, const char* line) {
  const char* at = nullptr;
  const int64_t n = ListCount(line, "dirfrags=", at);
  if (n <= 0) return;
  const size_t limit = size_t(std::min<int64_t>(n, kFatDirTableLimit));
  x.s.dirfrags.clear();
  ListReader list(x.reader, x.line, at);
  Fields f;
  while (x.s.dirfrags.size() < limit && list.Next("%I", f)) x.s.dirfrags.push_back(f.I64(0));
  x.sectionEnded = list.Ended();
}

void ReadKey(LoadContext& x) {
  const char* line = x.line;
  FatScanState& s = x.s;
  Fields f;
  if (x.track && ScanLogReadModuleTrack(line, *x.track)) return;
  if (StartsWith(line, "scan_dev=")) {
    std::string text = line + std::strlen("scan_dev=");
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"') text = text.substr(1, text.size() - 2);
    x.deviceText = text.substr(0, kDeviceTextMax);
  } else if (Whole(line, "scan_range=\"%I?%I\"", f) || Whole(line, "scan_range=%I?%I", f)) {
    s.RangeStart = FloorDiv(f.I64(0), x.unit);
    s.RangeEnd = FloorDiv(f.I64(8), x.unit) - 1;
  } else if (Whole(line, "scan_state_sec=\"block:%I;inc:%I;first:%I;shift:%I;sec:%I;set:%l\"", f)) {
    s.block = uint32_t(f.I64(0));
    s.inc = f.I64(8);
    s.first = f.I64(16);
    s.shift = f.I64(24);
    s.sec = f.I64(32);
  } else if (StartsWith(line, "volume") && std::strstr(line, "_params=")) {
    ReadParams(x, line);
  } else if (Whole(line, "volumeselected=%l", f)) {
    s.Selected = f.I32(0);
  } else if (Whole(line, "volumesortcol=%l", f)) {
    if (f.I32(0) >= 0 && f.I32(0) < kSortModes) s.SortMode = f.I32(0);
  } else if (StartsWith(line, "dirclus=")) {
    ReadDirClus(x, line);
  } else if (StartsWith(line, "dirfrags=")) {
    ReadDirFrags(x, line);
  } else if (Whole(line, "folder_frags_found=%l", f)) {
    s.DirSectorsFound = f.I32(0);
  } else if (StartsWith(line, "volume") && !StartsWith(line, "volumes_number=")) {
    ReadCandidate(x, line);
  }
}

// A block size the cursor can work with; 0 stops the search.
bool CursorUsable(const FatScanState& s) {
  return s.block > 0 && s.inc > 0 && s.inc % 2 == 0 && s.shift >= 0 && s.shift < s.inc;
}

}  // namespace

bool FatScanSaveLog(FatScanState& s, uint16_t handle, bool standalone) {
  const uint32_t bps = s.bytesPerSector;
  DeviceObject* device = s.Device;
  const bool composite = DevHasRaidMembers(device);
  if (standalone && composite) {
    if (!RaidInfoWriteDev(*device, nullptr, handle, "scan_dev=", "[RAID]", true)) return false;
    if (!DosWriteLine(handle, "", 0)) return false;
  }
  if (!DosWriteLine(handle, kFatScanHeader, int(std::strlen(kFatScanHeader)))) return false;
  if (device && !composite && !RaidInfoWriteDevPlain(*device, nullptr, handle, "scan_dev=", true)) return false;
  ArgRecord range;
  range.u64(uint64_t(s.RangeStart * bps)).u64(uint64_t((s.RangeEnd + 1) * bps));
  if (!Line(handle, "scan_range=\"0x%Ix-0x%Ix\"", range)) return false;
  ArgRecord cursor;
  cursor.u64(s.block).u64(uint64_t(s.inc)).u64(uint64_t(s.first)).u64(uint64_t(s.shift)).u64(uint64_t(s.sec)).u32(0);
  if (!Line(handle, "scan_state_sec=\"block:0x%Ix;inc:0x%Ix;first:0x%Ix;shift:0x%Ix;sec:0x%Ix;set:0x%lx\"", cursor))
    return false;
  if (!WriteCandidates(s, handle)) return false;
  if (!Line(handle, "volumeselected=%l", ArgRecord().i32(s.Selected))) return false;
  if (!Line(handle, "volumesortcol=%l", ArgRecord().i32(s.SortMode))) return false;
  if (!WriteTables(s, handle)) return false;
  if (!Line(handle, "folder_frags_found=%l", ArgRecord().i32(s.DirSectorsFound))) return false;
  s.Unsaved = false;
  return true;
}

bool FatScanLoadLog(FatScanState& state, DeviceObject* device, TextReader* reader, char* line,
                    const DeviceScanState* scan, ScanModuleTrack* track) {
  if (!reader || !line) return false;
  char* raidText = nullptr;
  if (!StartsWith(line, kFatScanHeader)) {
    TextReaderRewind(reader, line);
    bool found = false;
    while (TextReaderFindLine(reader, line)) {
      if (StartsWith(line, kFatScanHeader)) {
        found = true;
        break;
      }
      if (!raidText && StartsWith(line, "[RAID]")) {
        uint32_t size = 0;
        raidText = TextReaderReadAll(reader, line, &size);
        if (StartsWith(line, kFatScanHeader)) {
          found = true;
          break;
        }
      }
    }
    if (!found) {
      MemFreeAndNil(raidText);
      return false;
    }
  }
  if (track) *track = ScanModuleTrack();

  FatScanState fresh;
  FatScanState* made = &fresh;
  fresh.Device = device;
  const uint32_t unit = scan && scan->sectorBytes ? scan->sectorBytes
                        : device                  ? device->geometry.bytesPerSector
                                                  : kScanDefaultSectorBytes;
  fresh.bytesPerSector = unit ? unit : kScanDefaultSectorBytes;
  fresh.maxCandidates = FatScanMaxCandidates();
  fresh.block = FatScanBlockSectors(fresh.bytesPerSector);
  LoadContext x{*made, reader, line, int64_t(fresh.bytesPerSector), track, {}};
  while (!x.sectionEnded && TextReaderReadLine(reader, line)) ReadKey(x);

  FatScanSortDirTables(fresh);
  if (!CursorUsable(fresh)) {
    // A cursor the search cannot step is started over on the range.
    const int64_t start = fresh.RangeStart, end = fresh.RangeEnd;
    fresh.RangeStart = fresh.RangeEnd = -1;
    if (end > 0) FatSearchSetRange(fresh, start, end);
    else fresh.RangeStart = fresh.RangeEnd = 0;
  }
  FatSearchProgress(fresh);
  if (fresh.Selected < -1 || fresh.Selected >= fresh.CandidateCount()) fresh.Selected = -1;
  FatScanSortIndex(fresh, true);
  if (!scan) fresh.OtherDevice = device && !DevDescribeMatch(*device, raidText, x.deviceText.c_str());
  MemFreeAndNil(raidText);

  FatScanState** borrower = state.borrower;
  state = std::move(fresh);
  state.borrower = borrower;
  fresh.borrower = nullptr;
  return true;
}

bool IsFatScanSection(const char* line) { return std::strcmp(line, kFatScanHeader) == 0; }

}  // namespace zova
