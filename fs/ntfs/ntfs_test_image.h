#pragma once
// Test support: the NTFS volumes of the fixture images held in memory, their
// boot-sector geometry, and their MFT records found through the runs of
// record 0. Each image is unpacked once per test binary.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "base/digest.h"
#include "base/endian.h"
#include "fs/common/ntfs_fixup.h"
#include "fs/common/ntfs_record.h"
#include "fs/ntfs/ntfs_attr.h"
#include "fs/ntfs/ntfs_attr_walk.h"
#include "fs/ntfs/ntfs_runlist.h"
#include "host/test_temp_folder.h"

namespace zova::test {

struct NtfsFixture {
  const char* file;       // the image under testdata/
  int64_t volumeStart;    // byte position of the boot sector
  const char* listing;    // the .md5.txt beside it
  int64_t listingSector;  // the volume's partition in the listing; -1 for a volume image
};

inline constexpr NtfsFixture kNtfsImage{"local/ntfs.img.xz", 0, "local/ntfs.md5.txt", -1};
inline constexpr NtfsFixture kMbrDiskNtfs{"local/mbr-disk.img.xz", 36864 * 512, "local/mbr-disk.md5.txt", 36864};
inline constexpr NtfsFixture kGptDiskNtfs{"local/gpt-disk.img.xz", 34816 * 512, "local/gpt-disk.md5.txt", 34816};
inline constexpr NtfsFixture kDfttNtfs{"external/dftt/7-ntfs-undel.dd.xz", 0, "external/dftt/7-ntfs-undel.md5.txt", -1};
inline constexpr NtfsFixture kAllNtfsFixtures[] = {kNtfsImage, kMbrDiskNtfs, kGptDiskNtfs, kDfttNtfs};

class NtfsTestVolume {
 public:
  uint32_t bytesPerSector = 0;
  uint32_t clusterSize = 0;
  uint32_t recordSize = 0;
  uint32_t indexBlockSize = 0;
  int64_t mftLcn = 0;
  int64_t mirrLcn = 0;
  int64_t clusterCount = 0;
  int64_t recordCount = 0;
  std::string name;

  bool Load(const NtfsFixture& fixture) {
    TempFolder tmp("ntfs-fixture");
    const std::filesystem::path path = tmp.Unpack(fixture.file, "image");
    if (path.empty()) return false;
    name = fixture.file;
    return LoadImage(ReadBytes(path), fixture.volumeStart);
  }

  // The volume at byte volumeStart of an image held in memory.
  bool LoadImage(std::vector<uint8_t> image, int64_t volumeStart) {
    image_ = std::move(image);
    if (image_.size() < size_t(volumeStart) + 512) return false;
    volume_ = std::span<const uint8_t>(image_).subspan(size_t(volumeStart));
    const uint8_t* b = volume_.data();
    bytesPerSector = LoadLe16(b + 11);
    clusterSize = bytesPerSector * b[13];
    recordSize = SizeOf(b[0x40]);
    indexBlockSize = SizeOf(b[0x44]);
    mftLcn = int64_t(LoadLe64(b + 0x30));
    mirrLcn = int64_t(LoadLe64(b + 0x38));
    clusterCount = int64_t(LoadLe64(b + 0x28)) * bytesPerSector / clusterSize;
    const std::vector<uint8_t> zero = AtBytes(mftLcn * clusterSize, recordSize);
    std::vector<uint8_t> r0 = zero;
    if (!NtfsApplyFixups(r0, kNtfsSigFile, recordSize)) return false;
    const std::optional<std::vector<uint8_t>> data = FindAttr(r0, kNtfsAttrData, {});
    if (!data) return false;
    mftRuns_ = NtfsDecodeRunList(NtfsAttrRuns(*data), 0, NtfsAttrHighestVcn(*data));
    recordCount = int64_t(LoadLe64(data->data() + kNtfsAttrDataSizeAt)) / recordSize;
    return !mftRuns_.malformed;
  }

  std::span<const uint8_t> Volume() const { return volume_; }

  std::vector<uint8_t> AtBytes(int64_t pos, size_t n) const {
    std::vector<uint8_t> out(n, 0);
    if (pos >= 0 && size_t(pos) < volume_.size())
      std::copy_n(volume_.begin() + ptrdiff_t(pos), std::min(n, volume_.size() - size_t(pos)), out.begin());
    return out;
  }

  // The bytes of a run list, sparse runs as zeros, cut to size bytes.
  std::vector<uint8_t> ReadRuns(const NtfsRunList& list, int64_t size) const {
    std::vector<uint8_t> out;
    for (const NtfsRun& run : list.runs) {
      const size_t n = size_t(run.length) * clusterSize;
      if (run.lcn == kNtfsLcnSparse)
        out.insert(out.end(), n, 0);
      else {
        const std::vector<uint8_t> part = AtBytes(run.lcn * clusterSize, n);
        out.insert(out.end(), part.begin(), part.end());
      }
    }
    out.resize(size_t(size), 0);
    return out;
  }

  // The MFT record that byte pos of the volume belongs to, or -1.
  int64_t RecordAt(int64_t pos) const {
    for (const NtfsRun& run : mftRuns_.runs) {
      const int64_t first = run.lcn * clusterSize;
      if (run.lcn >= 0 && pos >= first && pos < first + run.length * clusterSize)
        return (run.vcn * clusterSize + (pos - first)) / recordSize;
    }
    return -1;
  }

  // The byte position of record n in the volume; -1 when the MFT does not
  // map it.
  int64_t RecordPosition(int64_t n) const {
    const int64_t pos = n * recordSize;
    for (const NtfsRun& run : mftRuns_.runs) {
      const int64_t first = run.vcn * clusterSize;
      if (pos >= first && pos < first + run.length * clusterSize) return run.lcn * clusterSize + (pos - first);
    }
    return -1;
  }

  // Record n as stored (update sequence not applied).
  std::vector<uint8_t> RawRecord(int64_t n) const {
    const int64_t pos = n * recordSize;
    for (const NtfsRun& run : mftRuns_.runs) {
      const int64_t first = run.vcn * clusterSize;
      if (pos >= first && pos < first + run.length * clusterSize)
        return AtBytes(run.lcn * clusterSize + (pos - first), recordSize);
    }
    return std::vector<uint8_t>(recordSize, 0);
  }

  // Record n with its fixups applied; nothing when they do not apply.
  std::optional<std::vector<uint8_t>> Record(int64_t n) const {
    std::vector<uint8_t> r = RawRecord(n);
    if (!NtfsApplyFixups(r, kNtfsSigFile, recordSize)) return std::nullopt;
    return r;
  }

  // A copy of the first attribute of the record with that type and name.
  static std::optional<std::vector<uint8_t>> FindAttr(std::vector<uint8_t>& record, uint32_t type,
                                                      std::u16string_view name) {
    NtfsAttrWalk w{record};
    for (auto a = NtfsFirstAttr(w); NtfsAttrWalkGoesOn(w); a = NtfsNextAttr(w))
      if (!a.empty() && NtfsAttrType(a) == type && NtfsAttrNameIs(a, name))
        return std::vector<uint8_t>(a.begin(), a.end());
    return std::nullopt;
  }

  // A copy of the attribute with that type and id.
  static std::optional<std::vector<uint8_t>> FindAttrById(std::vector<uint8_t>& record, uint32_t type, uint16_t id) {
    NtfsAttrWalk w{record};
    for (auto a = NtfsFirstAttr(w); NtfsAttrWalkGoesOn(w); a = NtfsNextAttr(w))
      if (!a.empty() && NtfsAttrType(a) == type && LoadLe16(a.data() + kNtfsAttrIdAt) == id)
        return std::vector<uint8_t>(a.begin(), a.end());
    return std::nullopt;
  }

  // The data of a non-resident attribute of record n, data size bytes.
  std::optional<std::vector<uint8_t>> NonResidentData(int64_t n, uint32_t type, std::u16string_view name) const {
    std::optional<std::vector<uint8_t>> r = Record(n);
    if (!r) return std::nullopt;
    const std::optional<std::vector<uint8_t>> a = FindAttr(*r, type, name);
    if (!a || !NtfsAttrIsNonResident(*a)) return std::nullopt;
    const NtfsRunList list = NtfsDecodeRunList(NtfsAttrRuns(*a), 0, NtfsAttrHighestVcn(*a));
    return ReadRuns(list, int64_t(LoadLe64(a->data() + kNtfsAttrDataSizeAt)));
  }

 private:
  uint32_t SizeOf(uint8_t v) const { return v >= 0x80 ? 1u << (256 - v) : v * clusterSize; }

  std::vector<uint8_t> image_;
  std::span<const uint8_t> volume_;
  NtfsRunList mftRuns_;
};

// The volume of a fixture, unpacked once; null when it cannot be had.
inline const NtfsTestVolume* NtfsTestVolumeOf(const NtfsFixture& fixture) {
  static std::map<std::string, std::unique_ptr<NtfsTestVolume>> cache;
  const std::string key = std::string(fixture.file) + "@" + std::to_string(fixture.volumeStart);
  auto it = cache.find(key);
  if (it == cache.end()) {
    auto v = std::make_unique<NtfsTestVolume>();
    if (!v->Load(fixture)) v.reset();
    it = cache.emplace(key, std::move(v)).first;
  }
  return it->second.get();
}

inline std::string Md5Hex(std::span<const uint8_t> bytes) {
  uint8_t digest[kMd5DigestSize];
  Md5Buffer(bytes.data(), bytes.size(), digest);
  std::string hex;
  for (uint8_t b : digest) {
    char two[3];
    std::snprintf(two, sizeof two, "%02x", b);
    hex += two;
  }
  return hex;
}

// One stream of a .md5.txt listing, addressed record-type-id.
struct ListedStream {
  std::string md5;
  int64_t size = 0;
  int64_t record = -1;
  uint32_t type = 0;
  uint16_t id = 0;
  bool deleted = false;
  std::string path;
};

// The streams listed for the volume at sector `sector` (-1: a listing of a
// single volume); addresses without type and id are left out.
inline std::vector<ListedStream> NtfsListedStreams(const std::string& listing, int64_t sector) {
  std::ifstream in(FixturePath(listing));
  std::vector<ListedStream> out;
  bool inVolume = sector < 0;
  for (std::string line; std::getline(in, line);) {
    const std::string marker = "# partition at sector ";
    if (line.rfind(marker, 0) == 0) {
      inVolume = std::stoll(line.substr(marker.size())) == sector;
      continue;
    }
    if (!inVolume || line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    ListedStream s;
    std::string address, state;
    fields >> s.md5 >> s.size >> address >> state;
    std::getline(fields >> std::ws, s.path);
    unsigned long long record = 0;
    unsigned type = 0, id = 0;
    if (std::sscanf(address.c_str(), "%llu-%u-%u", &record, &type, &id) != 3) continue;
    s.record = int64_t(record);
    s.type = type;
    s.id = uint16_t(id);
    s.deleted = state == "deleted";
    out.push_back(s);
  }
  return out;
}

inline std::u16string U16(std::string_view ascii) { return std::u16string(ascii.begin(), ascii.end()); }

}  // namespace zova::test
