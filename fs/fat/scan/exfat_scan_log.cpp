/*
 * Writes the exFAT scanner's state as text lines and reads it back. SaveSection puts out the
 * header, the module track, the candidates, the directory units, their references, the FAT heads
 * and last the block table. LoadSection empties the module and then picks a reader for each line
 * by its prefix. While lines are read, the numbers in brackets are places in the volume and unit
 * lists, so sorting and removing entries waits until the last line is in. Summaries and fragments
 * aren't part of the candidate lines, and loaded candidates are marked as changed.
 */
#include "fs/fat/scan/exfat_scan_log.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "base/dos_line.h"
#include "base/endian.h"
#include "base/mem.h"
#include "base/parse.h"
#include "fs/fat/scan/exfat_scan_module.h"
#include "scan/key_record_list.h"
#include "scan/scan_log_codec.h"
#include "scan/scan_track.h"
#include "scan/scan_word_list.h"

namespace zova {
namespace {

constexpr int kLineBytes = 512;
constexpr int32_t kUnitFields = 5;
// Layout of the flag word: FAT count in bits 0 to 7, copy states in bits 8 to 11, the boot
// sector's volume flags from bit 16 up. These values and the unit bits below are stored in logs,
// so changing one makes existing logs read wrongly.
constexpr uint32_t kFatCountMask = 0xFF;
constexpr uint32_t kMainValid = 0x100, kMainWarn = 0x200, kBackupValid = 0x400, kBackupWarn = 0x800;
constexpr int kFlagsShift = 16;
constexpr uint32_t kUnitPrimary = 0x1, kUnitMixed = 0x2, kUnitSpare = 0x4, kUnitBitmap = 0x8;

bool StrictState(CopyState s) { return s == kCopyValid || s == kCopyValidSecond; }

// One FAT, a valid main copy, a corrected backup and volume flags 2 give 0x1 | 0x100 | 0x800 |
// 0x20000 = 0x20901. Both strict states share one bit, so kCopyValidSecond comes back as
// kCopyValid.
uint32_t VolumeFlagWord(const ExfatScanVolume& v) {
  uint32_t f = v.key.fatCount;
  f |= StrictState(v.mainState) ? kMainValid : v.mainState == kCopyCorrected ? kMainWarn : 0;
  f |= StrictState(v.backupState) ? kBackupValid : v.backupState == kCopyCorrected ? kBackupWarn : 0;
  return f | uint32_t(v.volumeFlags) << kFlagsShift;
}

uint32_t UnitFlags(const ExfatScanDirUnit& u) {
  return (u.startsWithPrimary ? kUnitPrimary : 0) | (u.mixed ? kUnitMixed : 0) | (u.spare ? kUnitSpare : 0) |
         (u.holdsBitmap ? kUnitBitmap : 0);
}
// Takes the five values in the order SaveSection's source writes them; the two must change
// together. The bitmap's length isn't among them, so a loaded unit knows only that it holds a
// bitmap.
void SetUnit(ExfatScanDirUnit& u, const int64_t* f) {
  u.position = f[0];
  u.highestCluster = uint32_t(f[1]);
  u.countedEntries = uint16_t(f[2]);
  u.sizeBound = uint8_t(f[3]);
  u.startsWithPrimary = f[4] & kUnitPrimary;
  u.mixed = f[4] & kUnitMixed;
  u.spare = f[4] & kUnitSpare;
  u.holdsBitmap = f[4] & kUnitBitmap;
}

// Moves p only on a match. At the end of the text the zero byte matches no expected character, so
// p stays inside the line.
bool Expect(const char*& p, char c) {
  if (*p != c) return false;
  ++p;
  return true;
}

// "KEY[n]" at the line's start: n, and p behind the bracket.
bool Indexed(const char* line, const char* key, const char*& p, int64_t& n) {
  // The key includes its opening bracket, which keeps "dir[" apart from "dirs=" and "dirs_ct=".
  const size_t k = std::strlen(key);
  if (std::strncmp(line, key, k) != 0) return false;
  p = line + k;
  return ScanLogScanNumber(p, &n) && Expect(p, ']');
}

// A log lists its candidates in number order: a number far beyond those
// read is damage, not a reason to make room for a million empty ones.
bool InReach(int64_t n, size_t count, int64_t limit, int64_t step) {
  // With nothing read yet, numbers 0 to step - 1 pass. The bound moves up as the list grows, so
  // smaller gaps are accepted.
  return n >= 0 && n < limit && n < int64_t(count) + step;
}

bool ReadVolume(ExfatScanModule& m, const char* text, int64_t n) {
  if (!InReach(n, m.volumes.size(), kExfatScanMaxVolumes, kExfatScanVolumeStep)) return false;
  // The parsed fields lie packed in the order of the format: the 64-bit heap position at 0 and
  // volume length at 16, 32-bit values elsewhere, the flag word at 44. That makes 48 bytes in use,
  // and the LoadLe offsets below depend on it.
  uint8_t f[56] = {};
  if (ParseFormatted(text, "%I:%l:%l:%I:%l:%l:%l:%l:%l:%l", f, sizeof f, false) != 0) return false;
  if (LoadLe32(f + 8) == 0) return false;  // no cluster size: no volume
  // Room is made only after the line has parsed, so a damaged line adds nothing. Numbers passed
  // over become entries without a cluster size, which LoadSection removes at the end.
  if (n >= int64_t(m.volumes.size())) m.volumes.resize(size_t(n) + 1);
  ExfatScanVolume& v = m.volumes[size_t(n)];
  v.key.heapPosition = int64_t(LoadLe64(f));
  v.key.clusterSize = LoadLe32(f + 8);
  v.key.bytesPerSector = LoadLe32(f + 12);
  v.key.volumeLength = int64_t(LoadLe64(f + 16));
  v.key.fatOffset = LoadLe32(f + 24);
  v.key.fatLength = LoadLe32(f + 28);
  v.key.heapOffset = LoadLe32(f + 32);
  v.key.clusterCount = LoadLe32(f + 36);
  v.key.rootCluster = LoadLe32(f + 40);
  const uint32_t flags = LoadLe32(f + 44);
  v.key.fatCount = uint8_t(flags & kFatCountMask);
  v.volumeFlags = uint16_t(flags >> kFlagsShift);
  if (flags & kMainValid)
    v.mainState = kCopyValid;
  else if (flags & kMainWarn)
    v.mainState = kCopyCorrected;
  if (flags & kBackupValid)
    v.backupState = kCopyValid;
  else if (flags & kBackupWarn)
    v.backupState = kCopyCorrected;
  return true;
}

// The references of a loaded list into the unit (sorted, unique).
void TakeReferences(ExfatScanDirUnit& u, KeyRec* records, int32_t count) {
  // Appends to what the unit already has and takes over the records, which are freed here.
  // RecordDirUnit and FileReference insert by binary search, so the list must be left sorted.
  for (int32_t i = 0; i < count; ++i) u.references.push_back(records[i]);
  MemFree(records);
  std::sort(u.references.begin(), u.references.end(),
            [](const KeyRec& a, const KeyRec& b) { return KeyRecCompare(a, b) < 0; });
  u.references.erase(std::unique(u.references.begin(), u.references.end(),
                                 [](const KeyRec& a, const KeyRec& b) { return KeyRecCompare(a, b) == 0; }),
                     u.references.end());
}

}  // namespace

bool ExfatScanModule::SaveSection(uint16_t handle) {
  char buffer[kLineBytes];
  if (!DosWriteLine(handle, kExfatScanHeader, int(std::strlen(kExfatScanHeader)))) return false;
  if (!ScanLogWriteModuleTrack(handle, moduleTrack)) return false;
  if (!DosWriteFormattedLine(handle, "volsnum=%l", ArgRecord().i32(int32_t(volumes.size())), kLineBytes, buffer))
    return false;
  for (int32_t n = 0; n < int32_t(volumes.size()); ++n) {
    const ExfatScanVolume& v = volumes[size_t(n)];
    // Eleven arguments for the eleven conversions of the format below, in the same order;
    // ReadVolume parses the ten behind the equals sign.
    ArgRecord a;
    a.i32(n).u64(uint64_t(v.key.heapPosition)).u32(v.key.clusterSize).u32(v.key.bytesPerSector);
    a.u64(uint64_t(v.key.volumeLength)).u32(v.key.fatOffset).u32(v.key.fatLength).u32(v.key.heapOffset);
    a.u32(v.key.clusterCount).u32(v.key.rootCluster).u32(VolumeFlagWord(v));
    if (!DosWriteFormattedLine(handle, "vol[%l]=0x%Ix:%lu:%lu:0x%Ix:%lu:%lu:%lu:%lu:%lu:0x%lx", a, kLineBytes, buffer))
      return false;
  }
  const ScanLogRecordSource source = [this](int64_t* values, int32_t index, int32_t) {
    if (index < 0 || index >= int32_t(units.size())) return false;
    const ExfatScanDirUnit& u = units[size_t(index)];
    values[0] = u.position;
    values[1] = u.highestCluster;
    values[2] = u.countedEntries;
    values[3] = u.sizeBound;
    values[4] = UnitFlags(u);
    return true;
  };
  if (!ScanLogWriteRecords(handle, "dirs=", "dir[%l]=", source, kUnitFields, false, int32_t(units.size()), nullptr))
    return false;
  // Lends pointers into the units' own lists, so the units must not change while the runs are
  // written.
  const ScanLogItemRunsGetter references = [this](int32_t item, const KeyRec** records, int32_t* count) {
    if (item < 0 || item >= int32_t(units.size())) return false;
    *records = units[size_t(item)].references.data();
    *count = int32_t(units[size_t(item)].references.size());
    return true;
  };
  if (!ScanLogWriteItemRuns(handle, "dirs_ct=", "dir[%l]ct=", int32_t(units.size()), references)) return false;
  const ScanLogRecordSource heads = [this](int64_t* values, int32_t index, int32_t) {
    if (index < 0 || index >= int32_t(fatHeads.size())) return false;
    values[0] = fatHeads[size_t(index)];
    return true;
  };
  // Without FAT heads the line is left out; the loader has cleared its list by then and ends up
  // with none as well.
  if (!fatHeads.empty() &&
      !ScanLogWriteRecords(handle, "fatheads=", "fathead[%l]=", heads, 1, false, int32_t(fatHeads.size()), nullptr))
    return false;
  return ScanLogWriteBlocks(handle, table);
}

bool ExfatScanModule::LoadSection(char* line, int32_t) {
  DeviceScanState& s = *ownerState;
  TextReader* reader = s.logReader;
  if (!reader || !line) return false;
  // The caller's line may already be the header; otherwise the reader looks for it. Failing here
  // leaves the module as it was, because nothing has been cleared yet.
  if (!IsExfatScanSection(line) && !TextReaderFindSection(reader, kExfatScanHeader, line)) return false;
  // A calculation must not go on over lists that are about to be emptied.
  EndCalculation(false);
  ScanTableFree(table, false);
  calc.keyReach.clear();
  int32_t tableItems = table.itemCount;
  volumes.clear();
  sorted.clear();
  units.clear();
  fatHeads.clear();
  // With changedFlag cleared too, this zero is what makes CalculateResults run for the loaded
  // volumes.
  publishedCount = 0;
  changedFlag = manyCandidates = false;
  moduleTrack = ScanModuleTrack{};
  const ScanLogTypeMap& typeMap = s.extIndex.logMap;
  while (ScanLogNextLine(reader, line)) {
    if (ScanLogReadModuleTrack(line, moduleTrack)) continue;
    const char* p = nullptr;
    int64_t n = -1;
    if (Indexed(line, "vol[", p, n) && Expect(p, '=')) {
      ReadVolume(*this, p, n);
      continue;
    }
    if (Indexed(line, "dir[", p, n)) {
      if (!InReach(n, units.size(), kExfatScanMaxUnits, kExfatScanUnitStep)) continue;
      if (n >= int64_t(units.size())) units.resize(size_t(n) + 1);
      ExfatScanDirUnit& u = units[size_t(n)];
      if (*p == '=') {
        ++p;
        int64_t f[kUnitFields] = {};
        bool ok = true;
        // Colons stand between the fields, not before the first. One bad field fails the whole
        // line, and the unit keeps its earlier values.
        for (int i = 0; i < kUnitFields && ok; ++i) ok = (i == 0 || Expect(p, ':')) && ScanLogScanNumber(p, &f[i]);
        if (ok) SetUnit(u, f);
        continue;
      }
      if (std::strncmp(p, "ct=", 3) == 0) {
        KeyRec* records = nullptr;
        int32_t count = 0, twins = 0;
        ScanLogReadRuns(reader, typeMap, line, p + 3, records, count, &twins);
        TakeReferences(u, records, count);
        continue;
      }
    }
    if (std::strncmp(line, "dirs=", 5) == 0) {
      const char* text = line + 5;
      const int32_t count = ScanLogReadNumber(text, nullptr);
      if (count < 0 || count > kExfatScanMaxUnits) continue;
      units.clear();
      int32_t read = 0;
      // The units grow with the records read, not with the count the line
      // claims.
      const ScanLogRecordSink sink = [this, &read, count](const int64_t* values, int32_t index) {
        // A record with values but a number out of range is skipped and reading goes on; only
        // missing values report failure.
        if (!values || index < 0 || index >= count) return values != nullptr;
        if (index >= int32_t(units.size())) units.resize(size_t(index) + 1);
        SetUnit(units[size_t(index)], values);
        read = index + 1;
        return true;
      };
      const int32_t got = ScanLogParseRecords(reader, line, text, sink, kUnitFields, 0, nullptr);
      // Keeps the units up to the last record taken, or none if the parser reports an error.
      units.resize(got < 0 ? 0 : size_t(read));
      continue;
    }
    if (std::strncmp(line, "fatheads=", 9) == 0) {
      const char* text = line + 9;
      const int32_t count = ScanLogReadNumber(text, nullptr);
      if (count < 0 || count > kExfatScanMaxFatHeads) continue;
      const ScanLogRecordSink sink = [this, count](const int64_t* values, int32_t index) {
        if (!values || index < 0 || index >= count) return values != nullptr;
        // RecordFatHead keeps the list sorted, free of duplicates and within its limit, whatever
        // order the log has.
        RecordFatHead(values[0]);
        return true;
      };
      ScanLogParseRecords(reader, line, text, sink, 1, 0, nullptr);
      continue;
    }
    // References belong to units by number, so the units have to be read first.
    if (std::strncmp(line, "dirs_ct=", 8) == 0 && !units.empty()) {
      const ScanLogItemRunsDone done = [this](int32_t item, KeyRec* records, int32_t count, int32_t) {
        if (item < 0 || item >= int32_t(units.size())) {
          // The callback owns the records, so it frees them even when no unit takes them.
          MemFree(records);
          return false;
        }
        // TakeReferences appends, so the old list goes first.
        units[size_t(item)].references.clear();
        TakeReferences(units[size_t(item)], records, count);
        return true;
      };
      ScanLogReadField(reader, typeMap, line, line + 8, done, int32_t(units.size()));
      continue;
    }
    ScanLogReadBlocks(reader, line, table, tableItems, int32_t(units.size()), nullptr);
  }
  // Units are looked up by position: sorted, each position once. The
  // table's rows are unit numbers: a log whose units needed sorting loses
  // its table, which the next calculation rebuilds.
  const auto byPosition = [](const ExfatScanDirUnit& a, const ExfatScanDirUnit& b) { return a.position < b.position; };
  const auto samePosition = [](const ExfatScanDirUnit& a, const ExfatScanDirUnit& b) {
    return a.position == b.position;
  };
  // Has to be tested before the sort hides the log's order. Duplicates count too: with positions
  // 512, 1024, 1024, 2048, dropping the second 1024 turns unit 3 into unit 2, and table rows would
  // name the wrong unit.
  if (!std::is_sorted(units.begin(), units.end(), byPosition) ||
      std::adjacent_find(units.begin(), units.end(), samePosition) != units.end())
    ScanTableFree(table, false);
  // Stable, so that of units with one position the first in the log survives.
  std::stable_sort(units.begin(), units.end(), byPosition);
  units.erase(std::unique(units.begin(), units.end(), samePosition), units.end());
  // Numbers the log skipped hold no volume; results are published anew.
  volumes.erase(std::remove_if(volumes.begin(), volumes.end(),
                               [](const ExfatScanVolume& v) { return v.key.clusterSize == 0; }),
                volumes.end());
  // Only now, since removing empty entries has renumbered the volumes that the sorted list refers
  // to.
  SortVolumes();
  for (ExfatScanVolume& v : volumes) v.changed = true;
  // The options come from the module's present flags, limited to what its calculation supports.
  table.optionWord = s.modules.moduleFlags[size_t(kind)] & calcCapabilities;
  return true;
}

}  // namespace zova
