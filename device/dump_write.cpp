#include "device/dump_write.h"

#include <algorithm>

#include "base/crc.h"
#include "base/dos_file.h"
#include "base/dos_wide.h"
#include "base/message_ids.h"
#include "base/strings.h"
#include "device/apply_changes.h"
#include "device/change_questions.h"
#include "device/descriptor_line.h"
#include "device/dump_file.h"
#include "device/dump_questions.h"
#include "device/io_flags.h"
#include "device/transfer.h"
#include "device/ui_fence.h"

namespace zova {
namespace {

constexpr int32_t kPartitioningSet = 513;
constexpr int kDescribeBytes = 388;
// Records are written a piece at a time, so a long run needs no large buffer.
constexpr uint32_t kRecordBytesMax = 1 << 20;
constexpr char kSaveRollbackTitle[] = "Save Rollback Data";

DumpPathHook g_pathHook = nullptr;
char16_t g_lastPath[kDumpPathUnits] = {};

class DumpWriter {
 public:
  DumpWriter(DeviceObject& device, bool rollback) : device_(device), rollback_(rollback) {}
  ~DumpWriter() {
    if (handle_ >= 0) DosCloseHandle(uint16_t(handle_));
  }
  bool Create(const char16_t* path);
  // false: stop (a write failed, or the user declined to go on).
  bool WriteItem(const ChangeListItem& item);
  bool Close();
  bool writeFailed() const { return writeFailed_; }

 private:
  bool Put(const void* data, uint32_t bytes);
  bool WritePiece(const ChangeListItem& item, int64_t first, uint32_t count);

  DeviceObject& device_;
  const bool rollback_;
  int handle_ = -1;
  DumpFileHeader header_;
  uint32_t crc_ = 0;
  bool ignoreAll_ = false;
  bool writeFailed_ = false;
  std::vector<uint8_t> buffer_;
};

bool DumpWriter::Put(const void* data, uint32_t bytes) {
  uint32_t put = 0;
  if (!DosWriteHandle(uint16_t(handle_), data, bytes, &put) || put != bytes) {
    writeFailed_ = true;
    return false;
  }
  return true;
}

bool DumpWriter::Create(const char16_t* path) {
  handle_ = DosCreateWide(path, 0);
  if (handle_ < 0) return false;
  header_.flags = rollback_ ? 0 : kDumpFlagChanges;
  if (DevIdentityCrc(device_, &header_.identity)) header_.flags |= kDumpFlagIdentity;
  header_.totalSectors = uint64_t(std::max<int64_t>(device_.geometry.totalSectors, 0));
  header_.bytesPerSector = device_.blockSize;
  const auto bytes = DumpHeaderBytes(header_);
  return Put(bytes.data(), kDumpHeaderBytes);
}

bool DumpWriter::WritePiece(const ChangeListItem& item, int64_t first, uint32_t count) {
  const uint32_t bytes = count * device_.blockSize;
  buffer_.resize(bytes);
  const DevIoFlags flags = (rollback_ ? kIoVisible : kIoCacheOnly) | kIoPollAbort;
  const DevStatus s = DevReadWriteSectors(device_, buffer_.data(), bytes, first, nullptr, nullptr, flags, 0);
  if (s == kDevErrAborted) return false;
  DumpRecordHeader record;
  record.length = bytes;
  record.position = first * int64_t(device_.blockSize);
  if (item.unconfirmed) record.flags |= kDumpRecordUnconfirmed | (rollback_ ? 0 : kDumpRecordChanges);
  if (s != kDevOk) {
    record.flags |= kDumpRecordReadError;
    if (!ignoreAll_) {
      DevQuestion q;
      q.message = kMsgReadErrorContinue;
      q.sector = first;
      q.checks[0] = kMsgIgnoreAll;
      if (DevAsk(q) != kAnswerYes) return false;
      ignoreAll_ = q.checked & 1;
    }
  }
  const auto head = DumpRecordBytes(record);
  if (!Put(head.data(), kDumpRecordHeaderBytes) || !Put(buffer_.data(), bytes)) return false;
  crc_ = Crc32Update(Crc32Update(crc_, head.data(), head.size()), buffer_.data(), bytes);
  ++header_.recordCount;
  return true;
}

bool DumpWriter::WriteItem(const ChangeListItem& item) {
  // A changes file has nothing to save of a run whose edits have no data.
  if (!rollback_ && item.unconfirmed && item.noCurrentData) return true;
  const uint32_t most = std::max<uint32_t>(kRecordBytesMax / std::max<uint32_t>(device_.blockSize, 1), 1);
  for (uint32_t done = 0; done < item.count;) {
    const uint32_t n = std::min(most, item.count - done);
    if (!WritePiece(item, int64_t(item.start) + done, n)) return false;
    done += n;
  }
  return true;
}

bool DumpWriter::Close() {
  header_.crc = crc_;
  const auto bytes = DumpHeaderBytes(header_);
  const bool ok = DosSeekIfOpen(uint16_t(handle_), kDosSeekStart, 0) == 0 && Put(bytes.data(), kDumpHeaderBytes);
  const bool closed = DosCloseHandle(uint16_t(handle_));
  handle_ = -1;
  return ok && closed;
}

}  // namespace

bool DevIdentityCrc(const DeviceObject& device, uint32_t* crc) {
  *crc = 0;
  char text[kDescribeBytes] = {};
  const int length = DescToText(device.descriptor, text, kDescribeBytes, nullptr, false, true);
  if (length <= 0) return false;
  *crc = Crc32(text, size_t(length) + 1);
  return true;
}

const char16_t* DumpDefaultName(bool rollback, bool includeUnconfirmed, int32_t maxSet, int32_t minSet) {
  if (!rollback && includeUnconfirmed) return u"dumpchng.dat";
  if (rollback && includeUnconfirmed) return u"dumpback.dat";
  if (rollback && minSet == kPartitioningSet && maxSet == kPartitioningSet) return u"dumppart.dat";
  return u"dump.dat";
}

void SetDumpPathHook(DumpPathHook hook) { g_pathHook = hook; }

bool DumpAskPath(const DumpPathRequest& request, char16_t* path) {
  path[0] = 0;
  if (!g_pathHook) return false;
  DevUiFenceClose();
  return g_pathHook(request, path) && path[0] != 0;
}

const char16_t* DumpLastPath() { return g_lastPath; }

void DumpRememberPath(const char16_t* path) { WStrLCopy(g_lastPath, path, kDumpPathUnits - 1); }

bool DumpChangesToFile(DeviceObject& device, const char16_t* path, int32_t maxSet, int32_t minSet,
                       bool includeUnconfirmed, bool rollback, const std::vector<ChangeListItem>* list) {
  std::vector<ChangeListItem> collected;
  if (!list) {
    collected = ChangeListCollect(device, rollback, maxSet, minSet, includeUnconfirmed, nullptr);
    list = &collected;
  }
  if (list->empty()) return false;
  DumpWriter writer(device, rollback);
  if (!writer.Create(path)) {
    DumpNotice(kMsgCouldNotCreate, path);
    return false;
  }
  DumpRememberPath(path);
  for (const ChangeListItem& item : *list) {
    if (writer.WriteItem(item)) continue;
    // Left with count 0, the file shows as not closed properly.
    if (writer.writeFailed()) DumpNotice(kMsgCouldNotWriteTo, path);
    return false;
  }
  if (writer.Close()) return true;
  DumpNotice(kMsgCouldNotWriteTo, path);
  return false;
}

bool DumpRollbackBeforeWrite(DeviceObject& device, const std::vector<ChangeListItem>& items) {
  DumpPathRequest request;
  request.title = kSaveRollbackTitle;
  request.defaultName = DumpDefaultName(true, true, 0, 0);
  char16_t path[kDumpPathUnits] = {};
  if (!DumpAskPath(request, path)) return false;
  return DumpChangesToFile(device, path, 0, 0, true, true, &items);
}

}  // namespace zova
