// The "[extfsscan]" section of a scan log: what the ext scanner found, so
// that a scan can be resumed or looked at again. A log is outside input:
// every count and index in it is bounded before anything is allocated, and
// the sorted collections are sorted again after loading.
#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <tuple>

#include "base/dos_line.h"
#include "base/format.h"
#include "base/text_reader.h"
#include "fs/ext/ext_facts.h"
#include "fs/ext/scan/ext_scan_module.h"
#include "scan/key_record_list.h"
#include "scan/scan_log_codec.h"
#include "scan/scan_track.h"
#include "scan/scan_word_list.h"

namespace zova {
namespace {

constexpr char kHeader[] = "[extfsscan]";
constexpr char kMarker[] = "!";
constexpr int32_t kVolumeFields = 17;
constexpr int32_t kKeyFields = 16;
constexpr int32_t kCompatPerRecord = 2;
constexpr size_t kLineBreakAt = 80;
constexpr int64_t kBlock48 = int64_t(1) << 48;

bool StartsWith(const char* line, const char* key) { return std::strncmp(line, key, std::strlen(key)) == 0; }

void KeyToFields(const ExtScanVolumeKey& k, int64_t* v) {
  v[0] = k.start;
  v[1] = k.blocksCount;
  v[2] = k.blockSize;
  v[3] = k.blocksPerGroup;
  v[4] = k.inodesPerGroup;
  v[5] = int32_t(k.inodesCount);
  v[6] = k.inodeSize;
  v[7] = k.is64Bit;
  v[8] = k.descriptorSize;
  v[9] = k.uuidCrc16;
  v[10] = k.descriptorTableBlock;
  v[11] = k.incompatFeatures;
  v[12] = k.roCompatFeatures;
  v[13] = k.groupsPerFlex;
  v[14] = k.firstMetaGroup;
  v[15] = k.uuidCrc32c;
}

ExtScanVolumeKey KeyFromFields(const int64_t* v) {
  ExtScanVolumeKey k;
  k.start = v[0];
  k.blocksCount = v[1];
  k.blockSize = uint32_t(v[2]);
  k.blocksPerGroup = uint32_t(v[3]);
  k.inodesPerGroup = uint32_t(v[4]);
  k.inodesCount = uint32_t(v[5]);
  k.inodeSize = uint32_t(v[6]);
  k.is64Bit = uint32_t(v[7]);
  k.descriptorSize = uint32_t(v[8]);
  k.uuidCrc16 = uint32_t(v[9]);
  k.descriptorTableBlock = v[10];
  k.incompatFeatures = uint32_t(v[11]);
  k.roCompatFeatures = uint32_t(v[12]);
  k.groupsPerFlex = uint32_t(v[13]);
  k.firstMetaGroup = uint32_t(v[14]);
  k.uuidCrc32c = uint32_t(v[15]);
  return k;
}

bool Number(const char*& p, int64_t& out) { return ScanLogScanNumber(p, &out); }

bool Expect(const char*& p, char c) {
  if (*p != c) return false;
  ++p;
  return true;
}

// "name_%l" followed by the rest: the index, and p behind it.
bool IndexAfter(const char* line, const char* prefix, const char*& p, int64_t& index) {
  if (!StartsWith(line, prefix)) return false;
  p = line + std::strlen(prefix);
  return Number(p, index);
}

bool WriteText(uint16_t handle, const std::string& text) { return DosWriteLine(handle, text.data(), int(text.size())); }

std::string Formatted(const char* format, const ArgRecord& args) {
  char buffer[256];
  const int n = FormatNarrow(buffer, format, args, int(sizeof buffer) - 1);
  return std::string(buffer, size_t(std::max(n, 0)));
}

}  // namespace

ExtScanVolume* ExtScanModule::VolumeAt(int32_t index) {
  if (index < 0 || index >= kExtScanMaxVolumes) return nullptr;
  while (int32_t(volumes.size()) <= index) volumes.push_back(ExtScanVolume{});
  return &volumes[size_t(index)];
}

bool ExtScanModule::SaveSection(uint16_t handle) {
  if (!DosWriteLine(handle, kHeader, -1) || !ScanLogWriteModuleTrack(handle, moduleTrack)) return false;
  const auto volumeSource = [this](int64_t* v, int32_t i, int32_t) {
    KeyToFields(volumes[size_t(i)].key, v);
    v[16] = volumes[size_t(i)].copies;
    return true;
  };
  const int32_t volumeCount = int32_t(volumes.size());
  if (ScanLogCompatLevel() == kCompatPerRecord) {
    char line[64];
    if (!DosWriteFormattedLine(handle, "volsnum=%l", ArgRecord().i32(volumeCount), int(sizeof line) - 1, line) ||
        !ScanLogWriteRecords(handle, nullptr, "vol_%l=", volumeSource, kKeyFields, false, volumeCount, nullptr))
      return false;
    for (int32_t i = 0; i < volumeCount; ++i)
      if (!DosWriteFormattedLine(handle, "vol_%l_n=%l", ArgRecord().i32(i).i32(volumes[size_t(i)].copies),
                                 int(sizeof line) - 1, line))
        return false;
  } else if (!ScanLogWriteRecords(handle, "vols=", nullptr, volumeSource, kVolumeFields, false, volumeCount, nullptr)) {
    return false;
  }
  // Whether a volume's superblocks tell of a journal: ext2 or ext3.
  for (int32_t i = 0; i < volumeCount; ++i) {
    const std::optional<bool>& journal = volumes[size_t(i)].journal;
    char line[64];
    if (journal && !DosWriteFormattedLine(handle, "vol_%l_j=%l", ArgRecord().i32(i).i32(*journal ? 1 : 0),
                                          int(sizeof line) - 1, line))
      return false;
  }
  const auto sbSource = [this](int64_t* v, int32_t i, int32_t) {
    v[0] = superblocks[size_t(i)].position;
    v[1] = superblocks[size_t(i)].item;
    return true;
  };
  if (!ScanLogWriteRecords(handle, "sblks=", kMarker, sbSource, 2, false, int32_t(superblocks.size()), nullptr))
    return false;
  const auto dirSource = [this](int64_t* v, int32_t i, int32_t) {
    const ExtScanDirBlock& d = dirs[size_t(i)];
    v[0] = d.position;
    v[1] = d.dirInode;
    v[2] = d.parentInode;
    v[3] = d.word3;
    v[4] = d.word4;
    v[5] = (d.valid ? 1 : 0) | (d.spare ? 2 : 0);
    return true;
  };
  if (!ScanLogWriteRecords(handle, "dirs=", kMarker, dirSource, 6, false, int32_t(dirs.size()), nullptr)) return false;
  std::string line = Formatted("extntblks=\"%l;", ArgRecord().i32(int32_t(extents.size())));
  for (size_t i = 0; i < extents.size(); ++i) {
    line += Formatted("0x%Ix:%l,", ArgRecord().u64(uint64_t(extents[i].position)).i32(extents[i].depth));
    if (line.size() >= kLineBreakAt && i + 1 < extents.size()) {
      if (!WriteText(handle, line + "\\")) return false;
      line.clear();
    }
  }
  if (!WriteText(handle, line + "\"")) return false;
  for (size_t i = 0; i < tables.size(); ++i) {
    const ExtScanInodeTable& t = tables[i];
    ArgRecord args;
    args.i32(int32_t(i)).u64(uint64_t(t.position)).i32(int32_t(t.inodeCount)).i32(t.inodeSize);
    args.u32(uint32_t(t.secondClass) << 8 | t.firstClass).u64(uint64_t(t.highestBlock));
    if (!WriteText(handle, Formatted("itable_%l=\"0x%Ix:%l:%l:0x%lx:%I\"", args))) return false;
    const std::string key = Formatted("itable_%l_i=", ArgRecord().i32(int32_t(i)));
    if (!ScanLogWriteRuns(handle, key.c_str(), nullptr, t.refs, t.refCount)) return false;
  }
  return ScanLogWriteBlocks(handle, table);
}

bool ExtScanModule::LoadVolumes(char* line, const char* text) {
  const int32_t n = ScanLogReadNumber(text, nullptr);
  if (n < 0) return true;
  const int32_t limit = std::min(n, kExtScanMaxVolumes);
  std::vector<ExtScanVolume> read;
  const auto sink = [&](const int64_t* v, int32_t) {
    if (int32_t(read.size()) >= limit) return false;
    ExtScanVolume x;
    x.key = KeyFromFields(v);
    x.copies = int32_t(std::clamp<int64_t>(v[16], 0, INT32_MAX));
    read.push_back(x);
    return true;
  };
  if (ScanLogParseRecords(ownerState->logReader, line, text, sink, kVolumeFields, 0, nullptr) < 0) read.clear();
  volumes = std::move(read);
  return true;
}

bool ExtScanModule::LoadSuperblocks(char* line, const char* text) {
  const int32_t n = ScanLogReadNumber(text, kMarker);
  if (n < 0) return true;
  std::vector<ExtScanSuperblockRef> read;
  const auto sink = [&](const int64_t* v, int32_t) {
    if (int32_t(read.size()) >= n) return false;
    read.push_back({v[0], int32_t(std::clamp<int64_t>(v[1], -1, INT32_MAX))});
    return true;
  };
  ScanLogParseRecords(ownerState->logReader, line, text, sink, 2, 0, kMarker);
  superblocks = std::move(read);
  return true;
}

bool ExtScanModule::LoadDirs(char* line, const char* text) {
  const int32_t n = ScanLogReadNumber(text, kMarker);
  if (n < 0) return true;
  std::vector<ExtScanDirBlock> read;
  const auto sink = [&](const int64_t* v, int32_t) {
    if (int32_t(read.size()) >= n) return false;
    ExtScanDirBlock d;
    d.position = v[0];
    d.dirInode = int32_t(v[1]);
    d.parentInode = int32_t(v[2]);
    d.word3 = int32_t(v[3]);
    d.word4 = int32_t(v[4]);
    d.valid = v[5] & 1;
    d.spare = v[5] & 2;
    read.push_back(d);
    return true;
  };
  ScanLogParseRecords(ownerState->logReader, line, text, sink, 6, 0, kMarker);
  dirs = std::move(read);
  return true;
}

bool ExtScanModule::LoadExtents(char* line, const char* text) {
  const char* p = text;
  int64_t n = 0;
  if (!Expect(p, '"') || !Number(p, n) || !Expect(p, ';') || n <= 0) return true;
  extents.clear();
  bool continued = false;
  while (int64_t(extents.size()) < n) {
    if (*p == '\\') {
      if (!ScanLogNextLine(ownerState->logReader, line)) break;
      p = line;
      continued = true;
    }
    const char* item = p;
    int64_t position = 0, depth = 0;
    if (!Number(p, position) || !Expect(p, ':') || !Number(p, depth) || !Expect(p, ',') || depth < 0 ||
        depth > UINT16_MAX) {
      // A continuation that is none: the line is the next key's.
      return !(continued && item == line);
    }
    extents.push_back({position, uint16_t(depth)});
    continued = false;
  }
  return true;
}

bool ExtScanModule::LoadTable(const char* line) {
  const char* p = nullptr;
  int64_t i = 0, position = 0, count = 0, size = 0, classes = 0, highest = 0;
  if (!IndexAfter(line, "itable_", p, i) || !Expect(p, '=') || !Expect(p, '"') || !Number(p, position) ||
      !Expect(p, ':') || !Number(p, count) || !Expect(p, ':') || !Number(p, size) || !Expect(p, ':') ||
      !Number(p, classes) || !Expect(p, ':') || !Number(p, highest) || !Expect(p, '"'))
    return false;
  if (size < 1 || size > UINT16_MAX || i < 0 || i >= kExtScanMaxTables || count < 0 || count > UINT32_MAX) return true;
  while (int64_t(tables.size()) <= i) {
    tables.push_back(ExtScanInodeTable{});
  }
  ExtScanInodeTable& t = tables[size_t(i)];
  t.position = position;
  t.inodeCount = uint32_t(count);
  t.inodeSize = uint16_t(size);
  t.phase = uint16_t(((position % size) + size) % size);
  // A class beyond the eight block sizes is none.
  const auto cls = [](int64_t c) { return uint8_t(c <= kExtScanClasses ? c : 0); };
  t.firstClass = cls(classes & 0xFF);
  t.secondClass = cls((classes >> 8) & 0xFF);
  t.highestBlock = highest < 0 || highest >= kBlock48 ? 0 : highest;
  return true;
}

bool ExtScanModule::LoadTableRefs(char* line, const char* text, int32_t index) {
  if (index < 0 || index >= int32_t(tables.size())) return true;
  static const ScanLogTypeMap kNoTypes = {};
  ExtScanInodeTable& t = tables[size_t(index)];
  int32_t twins = 0;
  if (ScanLogReadRuns(ownerState->logReader, kNoTypes, line, text, t.refs, t.refCount, &twins))
    t.duplicates = uint16_t(std::min(twins, 65535));
  return true;
}

bool ExtScanModule::LoadCompatVolume(const char* line) {
  const char* p = nullptr;
  int64_t i = 0;
  if (!IndexAfter(line, "vol_", p, i)) return false;
  if (i < 0 || i >= kExtScanMaxVolumes) return true;
  if (StartsWith(p, "_n=")) {
    p += 3;
    int64_t copies = 0;
    if (Number(p, copies))
      if (ExtScanVolume* v = VolumeAt(int32_t(i))) v->copies = int32_t(std::clamp<int64_t>(copies, 0, INT32_MAX));
    return true;
  }
  if (StartsWith(p, "_j=")) {
    p += 3;
    int64_t journal = 0;
    // Only of a volume the section has: the line makes none.
    if (Number(p, journal) && (journal == 0 || journal == 1) && i < int64_t(volumes.size()))
      volumes[size_t(i)].journal = journal == 1;
    return true;
  }
  if (!Expect(p, '=')) return true;
  int64_t f[kKeyFields] = {};
  int32_t got = 0;
  for (; got < kKeyFields; ++got) {
    if (got > 0 && !Expect(p, ':')) break;
    if (!Number(p, f[got])) break;
  }
  // The CRC-32C came last and may be missing.
  if (got < kKeyFields - 1) return true;
  if (ExtScanVolume* v = VolumeAt(int32_t(i))) v->key = KeyFromFields(f);
  return true;
}

bool ExtScanModule::LoadLine(char* line) {
  if (ScanLogReadModuleTrack(line, moduleTrack)) return true;
  if (StartsWith(line, "vols=")) return LoadVolumes(line, line + 5);
  if (StartsWith(line, "sblks=")) return LoadSuperblocks(line, line + 6);
  if (StartsWith(line, "dirs=")) return LoadDirs(line, line + 5);
  if (StartsWith(line, "extntblks=")) return LoadExtents(line, line + 10);
  const char* p = nullptr;
  int64_t i = 0;
  if (IndexAfter(line, "itable_", p, i) && StartsWith(p, "_i="))
    return LoadTableRefs(line, p + 3, int32_t(std::clamp<int64_t>(i, -1, INT32_MAX)));
  if (LoadTable(line) || LoadCompatVolume(line)) return true;
  int32_t items = table.itemCount;
  ScanLogReadBlocks(ownerState->logReader, line, table, items, std::max<int32_t>(int32_t(tables.size()), 1), nullptr);
  return true;
}

void ExtScanModule::RebuildIndexes() {
  // Positions come sorted from a sound log; any other order is sorted, and a
  // position seen twice is kept once.
  const auto byPosition = [](const auto& a, const auto& b) { return a.position < b.position; };
  const auto samePosition = [](const auto& a, const auto& b) { return a.position == b.position; };
  std::stable_sort(superblocks.begin(), superblocks.end(), byPosition);
  superblocks.erase(std::unique(superblocks.begin(), superblocks.end(), samePosition), superblocks.end());
  for (ExtScanSuperblockRef& r : superblocks)
    if (r.item >= int32_t(volumes.size())) r.item = -1;
  std::stable_sort(extents.begin(), extents.end(), byPosition);
  extents.erase(std::unique(extents.begin(), extents.end(), samePosition), extents.end());

  dirByPosition.resize(dirs.size());
  dirByInode.resize(dirs.size());
  for (size_t i = 0; i < dirs.size(); ++i) dirByPosition[i] = dirByInode[i] = int32_t(i);
  std::stable_sort(dirByPosition.begin(), dirByPosition.end(),
                   [this](int32_t a, int32_t b) { return dirs[size_t(a)].position < dirs[size_t(b)].position; });
  std::stable_sort(dirByInode.begin(), dirByInode.end(), [this](int32_t a, int32_t b) {
    const ExtScanDirBlock &x = dirs[size_t(a)], &y = dirs[size_t(b)];
    return std::make_pair(x.dirInode, x.position) < std::make_pair(y.dirInode, y.position);
  });
  buckets.clear();
  for (const ExtScanDirBlock& d : dirs)
    if (d.dirInode >= 1) WidenBucket(d.dirInode, d.position);

  tableIndex.resize(tables.size());
  for (size_t i = 0; i < tables.size(); ++i) tableIndex[i] = int32_t(i);
  std::stable_sort(tableIndex.begin(), tableIndex.end(), [this](int32_t a, int32_t b) {
    const ExtScanInodeTable &x = tables[size_t(a)], &y = tables[size_t(b)];
    return std::make_tuple(x.inodeSize, x.phase, x.position, x.inodeCount) <
           std::make_tuple(y.inodeSize, y.phase, y.position, y.inodeCount);
  });

  volumeIndex.resize(volumes.size());
  for (size_t i = 0; i < volumes.size(); ++i) {
    volumeIndex[i] = int32_t(i);
    volumes[i].changed = true;
  }
  std::stable_sort(volumeIndex.begin(), volumeIndex.end(), [this](int32_t a, int32_t b) {
    return ExtScanVolumeCompare(volumes[size_t(a)].key, volumes[size_t(b)].key) < 0;
  });
}

bool ExtScanModule::LoadSection(char* line, int32_t) {
  TextReader* reader = ownerState ? ownerState->logReader : nullptr;
  if (!reader || (!IsExtScanSection(line) && !ScanLogReadValue(reader, kHeader, line))) return false;
  StopPass(false);
  FreeCollections();
  volumes.reserve(kExtScanVolumeCapacity);
  volumeIndex.reserve(kExtScanVolumeCapacity);
  moduleTrack = ScanModuleTrack{};
  line[0] = 0;
  while (ScanLogNextLine(reader, line)) {
    // False: the line was read as a list's continuation but is a key line.
    while (!LoadLine(line)) {
    }
    // A list's continuation may have run into the next header.
    if (reader->delimiter != 0 && line[0] == reader->delimiter) break;
    line[0] = 0;
  }
  RebuildIndexes();
  table.optionWord = ownerState->modules.moduleFlags[size_t(kExtScanKind)] & calcCapabilities;
  TakeStoredPlacements();
  publishedVolumes = 0;
  volumesChanged = true;
  return true;
}

}  // namespace zova
