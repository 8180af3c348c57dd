#include "device/dump_load.h"

#include <algorithm>
#include <vector>

#include "base/crc.h"
#include "base/dos_file.h"
#include "base/dos_open.h"
#include "base/dos_wide.h"
#include "base/message_ids.h"
#include "device/change_levels.h"
#include "device/change_questions.h"
#include "device/device_settings.h"
#include "device/dump_file.h"
#include "device/dump_questions.h"
#include "device/dump_write.h"
#include "device/status.h"
#include "device/write_paths.h"

namespace zova {
namespace {

constexpr uint16_t kDumpTag = 257;
constexpr char kDumpError[] = "File dump error.\rDo you wish to continue anyway?";
constexpr char kOtherSectorSize[] = "The dump sector size is different.";
constexpr char kNotClosed[] = "The dump was not closed properly.";
constexpr char kRecordOutside[] = "A record of the dump does not fit the device.";
constexpr char kReadsSkipped[] = "Sectors that could not be read when the dump was made were not loaded.";
// Record data is read and stored a piece at a time.
constexpr uint32_t kPieceBytes = 1 << 20;

enum class Pass : uint8_t { kCheck, kStore };
enum class Walk : uint8_t { kDone, kTruncated, kRecordOutside, kStopped, kAborted };
constexpr int32_t kCheckShare = 50;  // of the progress: the check pass, then the store pass

class DumpLoad {
 public:
  DumpLoad(DeviceObject& device, const char16_t* path, int32_t setId, const DumpLoadProgress& progress)
      : device_(device), path_(path), setId_(setId), progress_(progress) {}
  ~DumpLoad() {
    if (handle_ >= 0) DosCloseHandle(uint16_t(handle_));
  }
  bool Run();

 private:
  bool Read(void* into, uint32_t bytes, uint32_t* got);
  bool ReadHeader();
  bool Accepted() const;
  bool Questions() const;
  bool Checked();
  Walk WalkRecords(Pass pass);
  Walk WalkV0(Pass pass);
  Walk WalkV1(Pass pass);
  bool Store(int64_t position, const uint8_t* data, uint32_t bytes);
  // False when the user stopped the load.
  bool Progress(Pass pass);
  bool Fail() const {
    DumpNotice(kMsgErrorReadingFile, path_);
    return false;
  }

  DeviceObject& device_;
  const char16_t* path_;
  const int32_t setId_;
  const DumpLoadProgress& progress_;
  int64_t fileBytes_ = 0;
  int handle_ = -1;
  DumpFileHeader header_;
  uint32_t recordsAt_ = 0;
  bool oldestForm_ = false;
  uint32_t crc_ = 0;
  uint32_t limit_ = UINT32_MAX;  // records to store
  uint32_t whole_ = 0;           // records the check found whole
  bool ignoreAll_ = false;
  uint32_t skipped_ = 0;
  std::vector<uint8_t> piece_;
};

bool DumpLoad::Read(void* into, uint32_t bytes, uint32_t* got) {
  *got = 0;
  return DosReadHandle(uint16_t(handle_), into, bytes, got);
}

bool DumpLoad::ReadHeader() {
  std::array<uint8_t, kDumpLongHeaderBytes> bytes = {};
  uint32_t got = 0;
  if (!Read(bytes.data(), kDumpHeaderBytes, &got) || got != kDumpHeaderBytes) return false;
  recordsAt_ = DumpHeaderSize(std::span<const uint8_t, kDumpHeaderBytes>(bytes.data(), kDumpHeaderBytes));
  const uint32_t more = recordsAt_ - kDumpHeaderBytes;
  if (more > 0 && (!Read(bytes.data() + kDumpHeaderBytes, more, &got) || got != more)) return false;
  header_ = DumpHeaderParse(std::span<const uint8_t>(bytes.data(), recordsAt_));
  oldestForm_ = header_.magic == 0 && header_.version == 0 && header_.bytesPerSector == 0;
  if (header_.version != 2 || header_.magic != kDumpMagic) return true;
  // Version 2: its header block, checked whole, comes before the records.
  std::vector<uint8_t> block(kDumpV2MinBlockBytes);
  std::copy_n(bytes.begin(), kDumpHeaderBytes, block.begin());
  if (!Read(block.data() + kDumpHeaderBytes, 8, &got) || got != 8) return false;
  const uint32_t size = DumpV2BlockSize(block);
  if (size == 0) return false;
  block.resize(size);
  const uint32_t rest = size - kDumpHeaderBytes - 8;
  if (!Read(block.data() + kDumpHeaderBytes + 8, rest, &got) || got != rest || !DumpV2BlockValid(block)) return false;
  recordsAt_ = size;
  return true;
}

bool DumpLoad::Accepted() const {
  const bool expert = DevSettings().expertMode;
  const bool dump = header_.magic == kDumpMagic && header_.version <= 2 &&
                    (header_.bytesPerSector == device_.blockSize || (expert && header_.bytesPerSector != 0));
  if (!oldestForm_ && !dump) return false;
  return header_.recordCount != 0 || (expert && header_.magic != 0 && header_.version != 0);
}

bool DumpLoad::Questions() const {
  if (!oldestForm_ && header_.bytesPerSector != device_.blockSize &&
      !DumpAskYes(TextPtr(kDumpError), TextPtr(kOtherSectorSize), path_))
    return false;
  if (header_.recordCount == 0 &&
      !DumpAskYes(TextPtr(kDumpError), header_.crc == 0 ? TextPtr(kNotClosed) : 0, path_))
    return false;
  uint32_t identity = 0;
  if ((header_.flags & kDumpFlagIdentity) && DevIdentityCrc(device_, &identity) && identity != header_.identity &&
      !DumpAskYes(kMsgOtherDevice, 0, path_))
    return false;
  if (header_.totalSectors != 0 && header_.totalSectors != uint64_t(device_.geometry.totalSectors) &&
      !DumpAskYes(kMsgOtherCapacity, 0, path_))
    return false;
  return true;
}

bool DumpLoad::Progress(Pass pass) {
  if (!progress_) return true;
  const int64_t at = DosSeekIfOpen(uint16_t(handle_), kDosSeekCurrent, 0);
  const int64_t share = fileBytes_ > 0 && at > 0 ? std::min<int64_t>(at * kCheckShare / fileBytes_, kCheckShare) : 0;
  return progress_(int32_t(pass == Pass::kCheck ? share : kCheckShare + share));
}

bool DumpLoad::Store(int64_t position, const uint8_t* data, uint32_t bytes) {
  const DevStatus s = DevWriteVirtual(device_, data, bytes, kDumpTag, setId_, position);
  const int64_t sector = position / std::max<uint32_t>(device_.blockSize, 1);
  if (s == kDevErrOverlayFull) {
    DumpNotice(kMsgBufferFull, nullptr, sector);
    return false;
  }
  if (s != kDevOk && !ignoreAll_) {
    DevQuestion q;
    q.message = kMsgSectorError;
    q.sector = sector;
    q.closeOnly = true;
    q.checks[0] = kMsgIgnoreAll;
    DevAsk(q);
    ignoreAll_ = q.checked & 1;
  }
  return true;
}

Walk DumpLoad::WalkV0(Pass pass) {
  std::array<uint8_t, kDumpV0RecordBytes> record = {};
  for (uint32_t i = 0; i < header_.recordCount && i < limit_; ++i) {
    uint32_t got = 0;
    if (!Read(record.data(), kDumpV0RecordBytes, &got) || got != kDumpV0RecordBytes) return Walk::kTruncated;
    const DumpV0Sector s = DumpV0RecordParse(record, oldestForm_);
    const DumpRecordHeader asRecord{0, device_.blockSize, s.sector * int64_t(device_.blockSize)};
    if (s.sector < 0 || DumpRecordValidate(asRecord, device_.blockSize, device_.geometry.totalSectors) !=
                            DumpRecordCheck::kOk)
      return Walk::kRecordOutside;
    if (pass == Pass::kCheck) {
      crc_ = Crc32Update(crc_, record.data(), record.size());
      whole_ = i + 1;
    } else if (!Store(asRecord.position, s.data.data(), kDumpV0SectorBytes)) {
      return Walk::kStopped;
    }
    if (!Progress(pass)) return Walk::kAborted;
  }
  return Walk::kDone;
}

Walk DumpLoad::WalkV1(Pass pass) {
  const uint32_t counted = header_.recordCount;
  for (uint32_t i = 0; (counted == 0 || i < counted) && i < limit_; ++i) {
    std::array<uint8_t, kDumpRecordHeaderBytes> head = {};
    uint32_t got = 0;
    if (!Read(head.data(), kDumpRecordHeaderBytes, &got)) return Walk::kTruncated;
    // The end of the file after the last whole record ends the dump.
    if (got == 0 && counted == 0) return Walk::kDone;
    if (got != kDumpRecordHeaderBytes) return Walk::kTruncated;
    const DumpRecordHeader r = DumpRecordParse(head);
    if (DumpRecordValidate(r, device_.blockSize, device_.geometry.totalSectors) != DumpRecordCheck::kOk)
      return Walk::kRecordOutside;
    const bool failedRead = r.flags & kDumpRecordReadError;
    if (pass == Pass::kCheck) crc_ = Crc32Update(crc_, head.data(), head.size());
    if (pass == Pass::kStore && failedRead) ++skipped_;
    for (uint32_t done = 0; done < r.length;) {
      const uint32_t n = std::min(kPieceBytes, r.length - done);
      piece_.resize(n);
      if (!Read(piece_.data(), n, &got) || got != n) return Walk::kTruncated;
      if (pass == Pass::kCheck) {
        crc_ = Crc32Update(crc_, piece_.data(), n);
      } else if (!failedRead && !Store(r.position + done, piece_.data(), n)) {
        return Walk::kStopped;
      }
      done += n;
      if (!Progress(pass)) return Walk::kAborted;
    }
    if (pass == Pass::kCheck) whole_ = i + 1;
  }
  return Walk::kDone;
}

Walk DumpLoad::WalkRecords(Pass pass) {
  if (DosSeekIfOpen(uint16_t(handle_), kDosSeekStart, recordsAt_) != int64_t(recordsAt_)) return Walk::kTruncated;
  return header_.version == 0 ? WalkV0(pass) : WalkV1(pass);
}

// The first pass reads the whole file: nothing is stored from a file whose
// records do not fit the device, and a cut file or a wrong CRC is asked
// about before anything changes.
bool DumpLoad::Checked() {
  const Walk w = WalkRecords(Pass::kCheck);
  limit_ = whole_;
  if (w == Walk::kAborted) return false;
  if (w == Walk::kRecordOutside) {
    DumpNotice(TextPtr(kRecordOutside), path_);
    return false;
  }
  if (w == Walk::kTruncated) {
    if (!DevSettings().expertMode) return Fail();
    // The whole records before the cut may be kept.
    if (!DumpAskYes(TextPtr(kDumpError), kMsgErrorReadingFile, path_)) return false;
    return true;
  }
  if (header_.magic != 0 && header_.recordCount != 0 && crc_ != header_.crc)
    return DumpAskYes(TextPtr(kDumpError), 0, path_);
  return true;
}

bool DumpLoad::Run() {
  handle_ = DosOpenExWide(path_, kDosModeRead, kDosActionOpen, 0);
  if (handle_ < 0 || !ReadHeader() || !Accepted()) return Fail();
  fileBytes_ = DosFileSizeHandle(uint16_t(handle_));
  if (!Questions() || !Checked()) return false;
  DumpRememberPath(path_);
  bool merge = false;
  if (!DevStartHeldChanges(device_, setId_, &merge, true)) return false;
  const Walk stored = WalkRecords(Pass::kStore);
  if (stored == Walk::kTruncated || stored == Walk::kAborted) {
    // The file changed under the load, or the user stopped it: nothing of it stays.
    DevHeldChangesCancel(device_, setId_);
    return stored == Walk::kAborted ? false : Fail();
  }
  DevOverlayHoldEnd(device_, setId_, true);
  if (skipped_ > 0) DumpNotice(TextPtr(kReadsSkipped), path_);
  return true;
}

}  // namespace

bool LoadSavedDump(DeviceObject& device, const char16_t* path, int32_t setId, const DumpLoadProgress& progress) {
  return DumpLoad(device, path, setId, progress).Run();
}

}  // namespace zova
