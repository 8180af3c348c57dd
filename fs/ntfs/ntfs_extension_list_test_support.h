#pragma once
// Test support: an mkntfs volume holding big.bin, a file that ntfsfallocate
// spread over so many runs that its $DATA goes on in extension records (an
// attribute list in the base record), placed at an odd sector of a larger
// disk; where its MFT records lie, and the records past a cut MFT given to
// the volume as one found fragment.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "fs/ntfs/ntfs_test_reader.h"
#include "fs/ntfs/ntfs_volume.h"
#include "host/test_temp_folder.h"
#include "host/test_tools.h"
#include "volume/extent_list.h"

namespace zova::test {

inline std::string ShellIn(const TempFolder& folder, const std::string& command) {
  return RunTool("cd '" + folder.path().string() + "' && { PATH=$PATH:/usr/sbin:/sbin; " + command + " ; }");
}

// Makes vol.img (16 MiB, 4 KiB clusters, big.bin copied from a.bin and
// then grown run by run) and disk.img, which holds it from volumeSector on.
// With filled, big.bin is then copied over with random bytes of its whole
// size: its runs and extension records stay, and every segment holds
// initialised data. False when the tools are missing or failed.
inline bool MakeExtensionListDisk(const TempFolder& folder, int64_t volumeSector, bool filled = false) {
  if (ShellIn(folder, "command -v mkntfs && command -v ntfsfallocate && command -v istat").empty()) return false;
  // The grown file ends at byte 250 * 16384 + 4096.
  const std::string fill =
      filled ? "head -c $((250 * 16384 + 4096)) /dev/urandom > b.bin && ntfscp -q vol.img b.bin big.bin && " : "";
  const std::string made = ShellIn(
      folder,
      "truncate -s 16M vol.img && mkntfs -F -f -q -c 4096 vol.img >/dev/null 2>&1 && "
      "head -c 100000 /dev/urandom > a.bin && ntfscp -q vol.img a.bin big.bin && "
      "for i in $(seq 30 250); do ntfsfallocate -o $((i * 16384)) -l 4096 vol.img big.bin >/dev/null 2>&1 || exit 1; "
      "done && " +
          fill + "truncate -s 32M disk.img && dd if=vol.img of=disk.img bs=512 seek=" +
          std::to_string(volumeSector) + " conv=notrunc status=none && echo made");
  return made.find("made") != std::string::npos;
}

// The MFT of an intact volume image: its record count and size, and the
// volume byte position of each record (-1 where the MFT maps none).
struct MftLayout {
  int64_t records = 0;
  int64_t recordSize = 0;
  std::vector<int64_t> recordAt;
};

inline MftLayout MftLayoutOf(const std::filesystem::path& volumeImage) {
  MftLayout m;
  NtfsTestReader probe(volumeImage, 0);
  if (!probe.reader || !probe.reader->MftDataHead()) return m;
  NtfsReader& r = *probe.reader;
  m.records = r.mftRecordCount;
  m.recordSize = r.mftRecordSize;
  for (int64_t n = 0; n < r.mftRecordCount; ++n) {
    const int64_t offset = n * r.mftRecordSize;
    const int64_t lcn = ExtentListDevicePosAt(r.MftDataHead()->runs, offset / r.clusterSize);
    m.recordAt.push_back(lcn < 0 ? -1 : lcn * r.clusterSize + offset % r.clusterSize);
  }
  return m;
}

// The records from `kept` on as one found fragment of the volume at byte
// volumeAt, where the MFT holds them on the intact volume.
inline void AddFoundRecordsPast(NtfsVolume& volume, const MftLayout& m, int64_t volumeAt, int32_t kept) {
  ASSERT_GT(m.records, kept);
  const int64_t first = m.recordAt[size_t(kept)];
  for (int64_t n = kept; n < m.records; ++n)
    ASSERT_EQ(m.recordAt[size_t(n)], first + (n - kept) * m.recordSize) << "the MFT is one run past " << kept;
  volume.foundTable.found = {{volumeAt + first, kept, int32_t(m.records - kept)}};
  volume.foundTablePresent = true;
  volume.vfsOptions.fragmentTableBuilt = 1;
  volume.vfsOptions.chosenClasses = kNtfsFragDefaultClasses;
}

}  // namespace zova::test
