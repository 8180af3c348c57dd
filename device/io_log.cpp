#include "device/io_log.h"

#include <algorithm>
#include <array>

#include "base/crc.h"
#include "base/dos_file.h"
#include "base/dos_wide.h"
#include "base/endian.h"
#include "device/dump_file.h"
#include "device/dump_questions.h"
#include "device/dump_write.h"

namespace zova {
namespace {

constexpr uint32_t kRequestBytes = 16;
constexpr uint32_t kLastRecord = 1;
constexpr uint32_t kCountAt = 32;
constexpr uint32_t kCrcAt = 36;
constexpr uint32_t kV2HeaderCrcAt = 44;
constexpr char kIoLogTitle[] = "Dump device i/o data";
constexpr char kRawMasks[] = "*.bin;*.ima;*.img";

// A file opened before its device, waiting for the next call.
struct PendingLog {
  int32_t handle = -1;
  bool log = false;
  bool raw = false;
};
PendingLog g_pending;

bool WriteAt(int32_t handle, int64_t position, const void* data, uint32_t bytes) {
  uint32_t put = 0;
  return DosSeekIfOpen(uint16_t(handle), kDosSeekStart, position) == position &&
         DosWriteHandle(uint16_t(handle), data, bytes, &put) && put == bytes;
}

// A write that fails ends the log silently: nothing more is written.
void Stop(DevIoLog& log) {
  DosCloseHandle(uint16_t(log.handle));
  log = DevIoLog{};
}

bool FinishHeader(DevIoLog& log) {
  std::array<uint8_t, kDumpV2MinBlockBytes> header = {};
  uint32_t got = 0;
  if (DosSeekIfOpen(uint16_t(log.handle), kDosSeekStart, 0) != 0 ||
      !DosReadHandle(uint16_t(log.handle), header.data(), uint32_t(header.size()), &got) || got < kDumpHeaderBytes)
    return false;
  const bool longHeader = LoadLe32(header.data() + 4) >= 2;
  if (longHeader && got < kDumpV2MinBlockBytes) return false;
  StoreLe32(header.data() + kCountAt, log.count);
  StoreLe32(header.data() + kCrcAt, log.crc);
  if (longHeader) StoreLe32(header.data() + kV2HeaderCrcAt, Crc32(header.data(), kDumpHeaderBytes));
  return WriteAt(log.handle, 0, header.data(), longHeader ? kDumpV2MinBlockBytes : kDumpHeaderBytes);
}

}  // namespace

bool DevIoLogState(DeviceObject& device, int32_t handle, bool rawImage, bool requestsOnly) {
  DevIoLog& log = device.ioLog;
  if (log.active || handle < 0) return false;
  log = DevIoLog{};
  log.mode = rawImage ? DevIoLogMode::kRaw : requestsOnly ? DevIoLogMode::kRequests : DevIoLogMode::kData;
  log.handle = handle;
  log.start = DosSeekIfOpen(uint16_t(handle), kDosSeekCurrent, 0);
  if (log.start < 0) return false;
  log.active = true;
  return true;
}

bool DevIoLogFinish(DeviceObject& device) {
  DevIoLog& log = device.ioLog;
  if (!log.active) return false;
  const bool written = log.mode != DevIoLogMode::kData || FinishHeader(log);
  const bool closed = DosCloseHandle(uint16_t(log.handle));
  log = DevIoLog{};
  return written && closed;
}

void DevIoLogRequest(DeviceObject& device, int64_t position, uint32_t byteCount) {
  DevIoLog& log = device.ioLog;
  if (!log.active || log.mode != DevIoLogMode::kRequests) return;
  std::array<uint8_t, 4 + kRequestBytes> bytes = {};
  StoreLe64(bytes.data() + 4, uint64_t(position));
  StoreLe32(bytes.data() + 12, byteCount);
  StoreLe32(bytes.data() + 16, kLastRecord);
  // From the second record on, the previous one loses its last-record flag.
  const int64_t at = log.start + int64_t(kRequestBytes) * log.count;
  const bool ok = log.count == 0 ? WriteAt(log.handle, at, bytes.data() + 4, kRequestBytes)
                                 : WriteAt(log.handle, at - 4, bytes.data(), uint32_t(bytes.size()));
  if (!ok) return Stop(log);
  log.count = log.count + 1 == kIoLogRequestRing ? 0 : log.count + 1;
}

void DevIoLogData(DeviceObject& device, int64_t sector, uint32_t count, const uint8_t* data, int32_t setId,
                  DevIoFlags flags) {
  DevIoLog& log = device.ioLog;
  if (!log.active || log.mode == DevIoLogMode::kRequests || count == 0) return;
  const uint32_t bytes = count * device.blockSize;
  const int64_t position = sector * int64_t(device.blockSize);
  if (log.mode == DevIoLogMode::kRaw) {
    if (!WriteAt(log.handle, position, data, bytes)) Stop(log);
    return;
  }
  std::array<uint8_t, kDumpRecordHeaderBytes> head = {};
  StoreLe32(head.data() + 4, bytes);
  StoreLe64(head.data() + 8, uint64_t(position));
  StoreLe32(head.data() + 16, uint32_t(setId));
  StoreLe32(head.data() + 20, flags.Bits());  // the record keeps the word
  uint32_t put = 0;
  if (!DosWriteHandle(uint16_t(log.handle), head.data(), uint32_t(head.size()), &put) || put != head.size() ||
      !DosWriteHandle(uint16_t(log.handle), data, bytes, &put) || put != bytes)
    return Stop(log);
  log.crc = Crc32Update(Crc32Update(log.crc, head.data(), head.size()), data, bytes);
  ++log.count;
}

bool DevRollbackFileOpen(DeviceObject* device, const char16_t* path, bool log, bool raw) {
  if (path) {
    if (g_pending.handle >= 0) DosCloseHandle(uint16_t(g_pending.handle));
    g_pending = {DosCreateWide(path, 0), log, raw};
    if (g_pending.handle < 0) {
      DumpNotice(kMsgCouldNotCreate, path);
      g_pending = {};
      return false;
    }
  }
  if (!device) return g_pending.handle >= 0;
  const PendingLog file = g_pending;
  g_pending = {};
  if (file.handle < 0) return false;
  if (!file.raw) {
    DumpFileHeader h;
    h.magic = file.log ? kIoLogMagic : kDumpMagic;
    if (DevIdentityCrc(*device, &h.identity)) h.flags = kDumpFlagIdentity;
    h.totalSectors = uint64_t(std::max<int64_t>(device->geometry.totalSectors, 0));
    h.bytesPerSector = device->blockSize;
    const auto bytes = DumpHeaderBytes(h);
    uint32_t put = 0;
    if (!DosWriteHandle(uint16_t(file.handle), bytes.data(), kDumpHeaderBytes, &put) || put != kDumpHeaderBytes) {
      DosCloseHandle(uint16_t(file.handle));
      if (path) DumpNotice(kMsgCouldNotCreate, path);
      return false;
    }
  }
  if (DevIoLogState(*device, file.handle, file.raw, file.log)) return true;
  DosCloseHandle(uint16_t(file.handle));
  return false;
}

bool DevIoLogDialog(DeviceObject* device, bool log, bool raw) {
  if (device && device->ioLog.active) return false;
  DumpPathRequest request;
  request.title = kIoLogTitle;
  request.defaultName = raw ? u"dump.bin" : log ? u"devio.dat" : u"dump.dat";
  if (raw) request.masks = kRawMasks;
  for (;;) {
    char16_t path[kDumpPathUnits] = {};
    if (!DumpAskPath(request, path)) return false;
    if (DevRollbackFileOpen(device, path, log, raw)) {
      DumpRememberPath(path);
      return true;
    }
  }
}

bool DevIoLogPending(bool* log, bool* raw) {
  if (g_pending.handle < 0) return false;
  *log = g_pending.log;
  *raw = g_pending.raw;
  return true;
}

bool DevIoLogPendingClose() {
  if (g_pending.handle < 0) return false;
  DosCloseHandle(uint16_t(g_pending.handle));
  g_pending = {};
  return true;
}

}  // namespace zova
