#pragma once
// The NTFS reader every opened volume uses: the reader with the disk
// editor's record navigation (the position line, the boot sector and its
// copy, the MFT and its mirror, MFT records by number or position, volume
// clusters) and the allocation state of clusters from $Bitmap.
#include <cstdint>
#include <span>

#include "fs/ntfs/ntfs_reader.h"

namespace zova {

// Editor views.
constexpr int32_t kNtfsViewBoot = 11;
constexpr int32_t kNtfsViewBootCopy = 12;
constexpr int32_t kNtfsViewMftRecord = 17;

// The record bytes an attribute jump of the editor starts from (commands
// 0x3411 and 0x3421): the record buffer with its length, and the device
// positions of the record as the two views know it.
struct NtfsRecordBufferRequest {
  const uint8_t* record = nullptr;
  int32_t length = 0;
  int64_t positionA = -1;
  int32_t offset = 0;
  int64_t positionB = -1;
};

// The block size, size and block count of the stream a handle shows;
// record is the MFT record the stream belongs to.
void NtfsHandleFill(const NtfsReader& reader, NtfsFileHandle& h, int64_t record);

class NtfsReaderNav : public NtfsReader {
 public:
  using NtfsReader::NtfsReader;

  int64_t LastRecordIndex() override { return clusterBound > 0 ? clusterBound - 1 : 0; }
  void OpenRecordArea() override;
  void OpenStartObject() override;
  void GotoRecord(int64_t cluster) override;
  void FsReaderCommand(void* target, int16_t command, void* argument) override;
  void AddNavigationMenuItems(Menu* menu) override;
  int16_t CommandHint(FsReader* asking, FsHandle* handle, int16_t command) override;
  int32_t DescribeRecordAt(char16_t* buffer, int32_t capacity, int64_t value, int64_t position) override;
  ByteSpan RecordArea() override { return ByteSpan{}; }
  bool HasAllocationInfo() override;
  bool AllocationRun(int64_t& count, int64_t startCluster, int64_t maximum) override;

  // "vol.sec:%I Clus:%I sec:%l (MFT %l)  rec:%-12I" for a device position.
  int32_t NtfsPositionText(char16_t* buffer, int32_t capacity, int64_t position, int64_t value);
  // MFT record n (position -1), or the record at a device position, into
  // file; false leaves file as it was.
  bool NtfsOpenRecord(FileRef& file, int64_t number, int64_t position);
  // The attribute jumps from a record buffer of the editor; the table is
  // built from a zeroed record-sized copy of what the buffer holds.
  bool NtfsRecordBufferJump(FileRef& file, const NtfsRecordBufferRequest& request, bool byOffset);

 private:
  bool ReopenVolumeAt(int64_t byteInVolume, int32_t viewMode);
};

}  // namespace zova
