#pragma once
// Test support: an NTFS reader over a fixture image as the program opens
// it (a BIOS disk of a headless machine), and streams read through it.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "fs/ntfs/ntfs_attr_list.h"
#include "fs/ntfs/ntfs_boot.h"
#include "fs/ntfs/ntfs_mft.h"
#include "fs/ntfs/ntfs_reader.h"
#include "fs/ntfs/ntfs_test_image.h"
#include "volume/test_device.h"

namespace zova::test {

class NtfsTestReader {
 public:
  // The volume at byte volumeStart of the image file.
  NtfsTestReader(const std::filesystem::path& image, int64_t volumeStart) : disk_(image) {
    if (!disk_.device()) return;
    std::vector<uint8_t> boot(512);
    if (DevReadWrite(*disk_.device(), boot.data(), 512, volumeStart, nullptr, kIoNone, 0) != kDevOk) return;
    NtfsParams p;
    NtfsParamsFromBoot(boot, NtfsBootTest(boot, 512, true), kNtfsVerdictNone, p, volumeStart, 0);
    reader = std::make_unique<NtfsReader>(disk_.device(), p);
  }
  explicit NtfsTestReader(const NtfsFixture& fixture) : NtfsTestReader(UnpackedImage(fixture), fixture.volumeStart) {}

  std::unique_ptr<NtfsReader> reader;

  // A handle on stream (type, id) of record n; null when it cannot be had.
  std::unique_ptr<NtfsFileHandle> Open(int64_t n, uint32_t type, uint16_t id, FsStatus& status) {
    auto h = std::make_unique<NtfsFileHandle>();
    if (!NtfsAttrTableOpen(h->table, *reader, NtfsRecordRef{-1, uint32_t(n)}, status, ReadOptions{}, 0)) return nullptr;
    for (int32_t i = 0; i < int32_t(h->table.entries.size()); ++i) {
      const NtfsAttrEntry& e = h->table.entries[size_t(i)];
      if (e.type != type || e.attrId != id) continue;
      int32_t head = i;
      if (!NtfsAttrGroupHead(h->table, head)) continue;
      NtfsAttrEnsureLoaded(h->table, head, ReadOptions{}, status);
      h->stream = head;
      h->blockSize = reader->clusterSize;
      return h;
    }
    status = kFsNoAttribute;
    return nullptr;
  }

  // A handle on the stream of record n with this type and name.
  std::unique_ptr<NtfsFileHandle> OpenNamed(int64_t n, uint32_t type, std::u16string_view name, FsStatus& status) {
    auto h = std::make_unique<NtfsFileHandle>();
    if (!NtfsAttrTableOpen(h->table, *reader, NtfsRecordRef{-1, uint32_t(n)}, status, ReadOptions{}, 0)) return nullptr;
    int32_t head = -1;
    if (!NtfsAttrOpen(h->table, type, name, status, ReadOptions{}, &head)) return nullptr;
    h->stream = head;
    h->blockSize = reader->clusterSize;
    return h;
  }

  // The stream's bytes, read piece by piece through the reader.
  std::vector<uint8_t> ReadAll(NtfsFileHandle& h, FsStatus& status, int32_t piece = 65536) {
    std::vector<uint8_t> out;
    const int64_t size = reader->GetFileSize(&h, false);
    status = kFsOk;
    for (int64_t pos = 0; pos < size; pos += piece) {
      const int32_t n = int32_t(std::min<int64_t>(piece, size - pos));
      std::vector<uint8_t> buffer(static_cast<size_t>(n));
      const FsRead r = reader->FsReaderReadData(&h, n, pos, buffer.data(), ReadOptions{}, 0);
      if (r.status != kFsOk && status == kFsOk) status = r.status;
      buffer.resize(size_t(std::max(0, r.done)));
      out.insert(out.end(), buffer.begin(), buffer.end());
      if (r.done < n) break;
    }
    return out;
  }

 private:
  // The fixture unpacked once per test binary.
  static std::filesystem::path UnpackedImage(const NtfsFixture& fixture) {
    static std::map<std::string, std::unique_ptr<TempFolder>> folders;
    std::unique_ptr<TempFolder>& folder = folders[fixture.file];
    if (!folder) {
      folder = std::make_unique<TempFolder>("ntfs-reader");
      if (folder->Unpack(fixture.file, "image").empty()) return {};
    }
    return *folder / "image";
  }

  ImageDisk disk_;
};

}  // namespace zova::test
