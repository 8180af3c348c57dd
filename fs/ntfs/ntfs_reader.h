#pragma once
// The reader of an opened NTFS volume: its geometry, the MFT access (the
// cached tables of $MFT, $MFTMirr and $Bitmap, the record count, an MFT
// image file read instead of the volume's), the upcase table, and file
// handles that each hold one file's attribute table and a selected stream.
// Non-resident attributes are read through the reader's run source, whose
// unit is the cluster: every group head's runs are an ExtentList of
// clusters.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fs/ntfs/ntfs_attr_table.h"
#include "fs/ntfs/ntfs_bitmap_search.h"
#include "fs/ntfs/ntfs_found_volumes.h"
#include "fs/ntfs/ntfs_params.h"
#include "volume/file_ref.h"
#include "volume/reader.h"

namespace zova {

// Indexes of the cached system tables.
constexpr int kNtfsTableMft = 0;
constexpr int kNtfsTableMftMirr = 1;
constexpr int kNtfsTableBitmap = 2;
constexpr uint32_t kNtfsSystemRecords[3] = {0, 1, 6};

// A file of the reader: its attribute table and the stream shown.
struct NtfsFileHandle : FsHandle {
  NtfsAttrTable table;
  int32_t nameChoice = -1;  // which $FILE_NAME to show: -1 choose, -2 none
  int32_t nameParent = -1;  // the parent wanted for it
  int32_t nameUsed = -1;
  int32_t stream = -1;        // index of the selected stream's head; -1 none
  int32_t secondStream = -1;  // raw-record mode: the stream after the record
  int32_t bitmapStream = -1;  // which blocks of the stream are in use
  bool rawRecord = false;     // the MFT record, then the second stream
  uint32_t blockSize = 0;
  int64_t blockCount = 0;
  int64_t size = 0;        // raw-record mode, encrypted
  bool encrypted = false;  // the stream is read as its stored clusters
  // The raw export of an encrypted file (ntfs_efs_export.h): its $EFS
  // stream, the $DATA streams exported in order and the bytes of the head
  // part (header and $EFS data).
  bool efsExport = false;
  bool efsAllStreams = false;
  int32_t efsStream = -1;
  std::vector<int32_t> efsStreams;
  int64_t efsHeadBytes = 0;
  std::u16string displayName;

  NtfsAttrEntry* Stream() { return At(stream); }
  NtfsAttrEntry* At(int32_t index) {
    return index >= 0 && size_t(index) < table.entries.size() ? &table.entries[size_t(index)] : nullptr;
  }
};

// MFT records read in one request around those asked for one at a time:
// their raw bytes, and the device's write counts they were read under.
struct NtfsHeldRecords {
  std::vector<uint8_t> bytes;
  int64_t first = 0;
  int32_t count = 0;         // 0: none held
  int64_t lastAlone = -1;    // the last record read by itself
  int64_t failedFirst = -1;  // the first record of the block that last failed to read
  int32_t changeSeq = 0;
  int32_t virtualWrites = 0;
  int32_t directWrites = 0;
};

class NtfsReader : public FsReader {
 public:
  NtfsReader(DeviceObject* device, const NtfsParams& params);
  ~NtfsReader() override;

  // Geometry.
  NtfsParams params;
  int64_t volumeStart = 0;
  int64_t volumeBytes = 0;
  uint32_t bytesPerSector = 0;
  uint32_t clusterSize = 0;
  uint32_t mftRecordSize = 0;
  uint32_t clustersPerMftRecord = 0;
  uint32_t indexRecordSize = 0;
  uint32_t clustersPerIndexRecord = 0;
  uint32_t sectorsPerIndexRecord = 0;
  int64_t volumeSectors = 0;
  int64_t clusterBound = 0;  // clusters of the volume
  int64_t volumeBlocks = 0;  // of the device's block size
  int64_t mftLcn = 0;
  int64_t mftMirrLcn = 0;
  uint32_t mftSource = kNtfsUseMft;

  // MFT access.
  std::vector<char16_t> upcase;
  uint16_t mftFile = 0;  // DOS handle of an MFT image file, 0 none
  std::array<std::unique_ptr<NtfsAttrTable>, 3> systemTables;
  int32_t mftData = -1;  // head of $MFT's unnamed $DATA in its table
  int64_t mftRecordCount = 0;
  // The runs of records found on the device that the owning volume reads
  // besides the MFT (null: none): where an attribute list names a record
  // the MFT does not reach, it is looked up there by its number.
  const std::vector<NtfsFoundRun>* foundRecords = nullptr;

  // Kept by the write engine. While a tool runs, the device's held change
  // set its writes go into: nothing is written to the volume outside one.
  NtfsClusterRange mftZone;
  bool prepared = false;
  int32_t changeSet = 0;

  // Emptied whenever the MFT's runs or its source change.
  NtfsHeldRecords heldRecords;

  // The work buffers of compressed reads, grown to a unit and kept.
  std::vector<uint8_t> packed;
  std::vector<uint8_t> unpacked;

  NtfsAttrTable* MftTable() { return systemTables[kNtfsTableMft].get(); }
  NtfsAttrEntry* MftDataHead();
  NtfsTableVolume TableVolume(const NtfsAttrTable* table) const;

  void SetRunMapping(bool enabled) override;
  int64_t VolumeSectorCount() override { return volumeBytes; }
  void FreeHandle(FsHandle* handle) override;
  uint8_t HandleTypeFlags(FsHandle* handle) override;
  int32_t GetHandleName(FsHandle* handle, char16_t* buffer, int32_t capacity, bool displayForm, bool plain) override;
  FsHandle* DuplicateHandle(FsHandle* handle) override;
  int64_t GetFileSize(FsHandle* handle, bool allocated) override;
  int64_t FsReaderBlockCount(FsHandle* handle) override;
  bool IsBlockInUse(FsHandle* handle, ReadOptions flags, int64_t block, int32_t setId) override;
  bool HasPlainBlocks(FsHandle* handle) override;
  int32_t GetBlockSize(FsHandle* handle) override;
  int64_t FsReaderBlockToOffset(FsHandle* handle, int32_t remainder, int64_t block) override;
  BlockPosition FsReaderSplitOffset(FsHandle* handle, int64_t offset) override;
  int32_t FsReaderBytesInBlock(FsHandle* handle, int64_t block) override;
  int64_t FsReaderOffsetToLba(FsHandle* handle, int64_t offset) override;
  FilePlace FsReaderBlockToLba(FsHandle* handle, int64_t position) override;
  RunValidity RunInfo(FsHandle* handle, int32_t length, bool flag1, bool flag2) override;
  bool FsReaderGetRun(FsHandle* handle, int32_t index, ReaderRun& run) override;
  FsRead FsReaderReadData(FsHandle* handle, int32_t count, int64_t offset, uint8_t* buffer, ReadOptions flags,
                          int32_t setId) override;
  FsRead ReadBlock(FsHandle* handle, uint8_t* buffer, int64_t block, int32_t count, ReadOptions flags, uint8_t byte,
                   int32_t setId) override;
  FsRead WriteData(FsHandle* handle, int32_t count, int64_t offset, const uint8_t* buffer, ReadOptions flags,
                   int32_t setId) override;
  bool AltViewState(FsHandle* handle) override;
  bool OffersAltView(FsHandle*) override { return true; }
  bool ToggleAltView(FsHandle* handle) override;

  // The cached system tables and the write state built again from the
  // volume as it reads now: changes a tool held and the user then undid or
  // discarded leave them stale.
  void ReloadMft();

  // Moves count bytes of a handle's stream (null: the base record) at
  // offset: by position (a record's own bytes, a stream's stored clusters)
  // or logically; a direct write needs by-position access. clean, when
  // given, gets the bytes of done from the first on that met no error.
  FsStatus Transfer(NtfsFileHandle& h, NtfsAttrEntry* stream, uint8_t* buffer, int32_t& done, ReadOptions flags,
                    int32_t setId, bool directWrite, bool byPosition, int32_t count, int64_t offset,
                    int32_t* clean = nullptr);

 private:
  void Geometry();
  void OpenMftFile();
  void LoadMft();
  // The stream and the offset inside it that a handle offset falls in.
  NtfsAttrEntry* Split(NtfsFileHandle& h, int64_t& offset);
  int64_t DevicePos(NtfsFileHandle& h, NtfsAttrEntry* stream, bool byPosition, int64_t offset);
};

// A FileRef over the reader with a fresh handle, or over the volume's
// sectors.
void NtfsFileRefInit(FileRef& ref, DeviceObject* device, NtfsReader* reader, bool rawVolume);

}  // namespace zova
