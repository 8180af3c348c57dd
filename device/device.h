#pragma once
// An open device: its descriptor, cache and overlay, read-ahead buffer and
// the state of the retry machinery. Every reader of sectors holds one.
#include <compare>
#include <cstdint>
#include <memory>
#include <set>
#include <vector>

#include "base/command_payload.h"
#include "device/change_overlay.h"
#include "device/descriptor.h"
#include "device/io_flags.h"
#include "device/page_buffer.h"
#include "device/raid_set.h"
#include "device/status.h"
#include "host/dpmi.h"

namespace zova {

struct DeviceObject;
class DevErrorDialog;
class DevProgressWindow;

constexpr int kReportTextUnits = 1023;

enum class DevErrorClass : uint8_t { IoError = 0, NotReady = 1 };

// What a layer above keeps with a device object; freed when the device
// closes.
class DeviceAttachment {
 public:
  virtual ~DeviceAttachment() = default;
};

// The block of the member request that runs (one per device object).
struct DevRequestBlock {
  uint8_t kind = 0;  // 2 read, 3 write
  DeviceObject* device = nullptr;  // null for a bare descriptor
  int32_t member = 0;
  DeviceDescriptor* descriptor = nullptr;
  uint32_t bytesPerSector = 0;
  uint8_t dialogShown = 0;
  uint8_t noQuestions = 0;
  uint8_t reported = 0;
};

// The last failed run, so that a repeated request does not touch the
// hardware again. length 0: no record.
struct BadRunRecord {
  uint8_t kind = 0;
  int32_t member = 0;
  int64_t first = 0;
  uint32_t length = 0;
  std::vector<uint8_t> saved;  // good sectors from first on
  int32_t goodCount = 0;
  uint32_t counterA = 0;
  uint32_t counterB = 0;
  DevErrorClass errorClass = DevErrorClass::IoError;
  DevStatus status = kDevOk;
  uint8_t firstSectorOnly = 0;
  uint8_t runScript = 0;
  uint32_t next = 0;  // sectors retried successfully since recording
  uint8_t retryAnswer = 0;
  uint8_t giveUpAnswer = 0;
};

// Readings of one unreadable sector, from which the best guess is composed.
struct ReadBackSlot {
  std::vector<uint8_t> reading;
  std::vector<uint8_t> agreement;  // 1 where this reading agreed with its best partner
  uint32_t score = 0;
};

constexpr uint32_t kReadBackSlots = 32;

struct ReadBackSamples {
  uint32_t slotCount = 0;  // 0 or 32
  uint32_t sampleCount = 0;
  int32_t member = -1;
  int64_t sector = -1;
  std::vector<ReadBackSlot> slots;
};

struct ReadAheadBuffer {
  std::vector<uint8_t, PageAllocator<uint8_t>> buffer;
  int64_t start = -1;  // -1: nothing held
  uint32_t capacity = 0;  // sectors
  uint32_t held = 0;  // good sectors only
  DevStatus heldStatus = kDevOk;  // the error met right after the held run
  uint8_t stop = 0;
  int64_t windowEnd = -1;  // the sector after the last request of a whole window; -1 none
};

// A sector the user answered an I/O error question for: of a member (0 for
// a plain device), read or written.
struct AnsweredSector {
  uint8_t kind = 0;
  int32_t member = 0;
  int64_t sector = 0;
  friend auto operator<=>(const AnsweredSector&, const AnsweredSector&) = default;
};

// Error questions and abort of the operation that runs.
struct DevProgressSlot {
  uint16_t pendingAction = 0;
  DevProgressWindow* window = nullptr;  // attached progress window (device/io_hooks.h)
  uint8_t abortEnabled = 0;
  uint8_t abortRequested = 0;
  uint8_t questionShown = 0;
  uint8_t resetRequested = 0;
  int32_t ignoreDepth = 0;
  std::set<AnsweredSector> answered;  // in the outermost operation, which clears them
};

struct DevRequestRecord {
  DevIoFlags flags;
  uint8_t abortPoll = 0;
  uint8_t* data = nullptr;  // null: into the cache only
  uint32_t good = 0;
  uint32_t bytes = 0;
  DevStatus status = kDevOk;
  DevStatus result = kDevOk;
  // A read piece that more of the same transfer follow: a whole window is
  // read straight into data.
  uint8_t moreFollows = 0;
};

// The device's I/O log (device/io_log.h): every request, every delivered
// read with its data, or the data laid out as a raw image.
enum class DevIoLogMode : uint8_t { kData, kRequests, kRaw };
struct DevIoLog {
  bool active = false;
  DevIoLogMode mode = DevIoLogMode::kData;
  int32_t handle = -1;
  uint32_t count = 0;
  int64_t start = 0;  // file position of the first record
  uint32_t crc = 0;
};

using PageBytes = std::vector<uint8_t, PageAllocator<uint8_t>>;

// What one member read ahead within the read request that runs.
struct MemberReadCache {
  uint32_t held = 0;  // sectors; 0: empty
  int64_t first = 0;  // member sector
  PageBytes buffer;
  DevStatus result = kDevOk;
  DevStatus status = kDevOk;
  uint8_t stop = 0;
  uint8_t attempted = 0;
  uint8_t decision = 0;
};

struct DeviceObject {
  DeviceDescriptor descriptor;  // composite: the first real member's, with the set's geometry
  RaidSet raidSet;              // no members for a plain device
  uint32_t blockSize = 0;
  DeviceGeometry geometry;
  int32_t virtualWrites = 0;
  int32_t directWrites = 0;
  int32_t changeSeq = 0;
  int32_t physicalReads = 0;
  DevStatus lastWriteStatus = kDevOk;
  DevStatus lastStatus = kDevOk;
  ChangeOverlay overlay;
  uint8_t forceCache = 0;
  ReadAheadBuffer readAhead;
  // Who reads a caller's data next: this thread, unless the caller hands its
  // buffers to other processors while it reads on (DevDataReaderScope).
  MoveReader dataReader = MoveReader::kThisThread;
  // What a sector view shows where it cannot show the read-ahead buffer.
  std::vector<uint8_t> viewCopy;
  BadRunRecord badRun;
  ReadBackSamples readBack;
  DevIoLog ioLog;
  uint8_t inRequest = 0;
  DevProgressSlot progress;
  DevRequestRecord request;
  int32_t scriptLine = -1;
  uint8_t scriptWaiting = 0;
  DevRequestBlock requestBlock;
  // The user interface's error dialog, made on the first error that asks
  // and kept (device/io_hooks.h).
  DevErrorDialog* errorDialog = nullptr;
  uint8_t dialogShown = 0;
  uint8_t dialogRunning = 0;
  char16_t reportText[kReportTextUnits + 1] = {};
  const DevRequestBlock* dialogRequest = nullptr;
  uint8_t autoMode = 0;
  uint8_t retryDisabled = 0;
  uint8_t busy = 0;
  // The whole-device sector-range reader of the volume layer, made on first
  // use.
  std::unique_ptr<DeviceAttachment> wholeDeviceReader;
  // Composite devices: one read-ahead cache per member and the buffers of
  // the parity rebuild, made on first use.
  std::vector<MemberReadCache> memberCaches;
  PageBytes parityAccumulator;
  PageBytes parityWork;
  PageBytes paritySyndrome;
  uint8_t hasNullMember = 0;
  // The scans' states of the device (the device scan, the NTFS Search, the
  // FAT Search), each made on first use by its layer; last, so that they go
  // before the rest of the object.
  std::unique_ptr<DeviceAttachment> scanState;
  std::unique_ptr<DeviceAttachment> ntfsScanState;
  std::unique_ptr<DeviceAttachment> fatScanState;
};

// The device whose state or contents changed, and the one a partitions
// dialog asks the shell to act on.
template <>
struct CommandPayload<kCmdDeviceChanged> { using Type = DeviceObject; };
template <>
struct CommandPayload<kCmdPartitionAction> { using Type = DeviceObject; };

// Null when the descriptor has no sectors or sector size, or when its back
// end needs conventional memory that cannot hold one sector. On success the
// object owns the descriptor's handles: the caller forgets its copy.
DeviceObject* DevOpen(const DeviceDescriptor& descriptor);
// A composite device. Null for a set without sectors, sector size or a
// usable layout; on success the object owns the set's members and map and
// the caller's set is left empty.
DeviceObject* DevOpen(RaidSet& set);
// Closes the handles the descriptor holds (a set's members) and frees the
// object.
void DevClose(DeviceObject* device);
void DevReleaseDescriptors(DeviceObject& device);

int64_t DevSizeBytes(const DeviceObject& device);
void DevSetTotalSectors(DeviceObject& device, int64_t totalSectors);
bool DevChangeLevelQuery(const DeviceObject& device, int32_t level);
bool HasPendingChanges(const DeviceObject& device);
bool IsCompositeDevice(const DeviceObject& device);
void DevLbaToChs(const DeviceObject& device, int64_t& cylinder, uint32_t& head, uint16_t& sectorNumber,
                 int64_t sector);

}  // namespace zova
