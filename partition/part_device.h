#pragma once
// What the partition code needs of an open device: byte reads through the
// transfer engine with a change set id, the geometry, the descriptor, the
// counters that tell whether the partition list is stale, and the device's
// slot for its partition list. The device object implements it.
#include <cstdint>
#include <functional>

#include "device/cd_toc.h"
#include "device/descriptor.h"
#include "device/geometry.h"
#include "device/io_flags.h"
#include "device/status.h"

namespace zova {

struct DeviceObject;
struct PartitionList;

// A CD's table of contents: start LBAs of tracks first..last and the lead-out.
struct CdToc {
  int32_t firstTrack = 0;
  int32_t lastTrack = 0;
  int64_t trackStart[kCdMaxTracks + 1] = {};  // index: track - first
  int64_t leadOut = 0;
};

class PartDevice {
 public:
  virtual ~PartDevice() = default;

  // Reads count bytes at a byte position with the transfer flags of
  // device/io_flags.h; bytesDone, when given, gets the good bytes.
  // Unreadable parts come back as the device layer fills them.
  virtual DevStatus ReadBytes(int64_t position, void* buffer, uint32_t count, DevIoFlags flags, int32_t changeSetId,
                              uint32_t* bytesDone) = 0;

  // Stores count bytes at a byte position as a pending change of a change
  // set, marked with an edit tag; the medium is written only by an apply.
  virtual DevStatus WriteVirtual(int64_t /*position*/, const uint8_t* /*data*/, uint32_t /*count*/, uint16_t /*tag*/,
                                 int32_t /*setId*/) {
    return kDevErrWriteNotSupported;
  }
  // The device object behind, whose overlay holds the changes; null for
  // devices that have none.
  virtual DeviceObject* Object() { return nullptr; }

  virtual DeviceDescriptor& Descriptor() = 0;
  // The device object's own geometry (block size, total sectors, CHS).
  virtual DeviceGeometry& Geometry() = 0;
  virtual void SetTotalSectors(int64_t sectors) { Geometry().totalSectors = sectors; }

  virtual bool IsComposite() const { return false; }
  virtual bool HasPendingChanges() const { return false; }
  virtual int32_t DirectWriteCount() const { return 0; }
  virtual int32_t ChangeSequence() const { return 0; }
  virtual bool ReadCdToc(CdToc& /*toc*/) { return false; }
  // Polls the device's progress window; true when the user asked to stop.
  virtual bool ProgressPoll() { return false; }
  // The chunk of sequential work for a unit of unitBytes (the transfer
  // engine's chunk size of the device).
  virtual uint32_t TransferChunkBytes(uint32_t /*unitBytes*/) { return kDefaultChunkBytes; }
  // The search's progress window: opened for a run, shown the number of
  // volume entries and the LBA examined (FormatSearchProgress gives the
  // text), closed after it. A confirmed abort makes reads return the
  // aborted status.
  virtual void SearchProgressOpen() {}
  virtual void SearchProgressShow(int32_t /*volumeEntries*/, int64_t /*lba*/) {}
  virtual void SearchProgressClose() {}
  // Runs long work with the device marked busy.
  virtual void RunGuarded(const std::function<void()>& body) { body(); }
  // Drops the changes that reads of a change set left in the overlay.
  virtual void DiscardChangeSet(int32_t /*setId*/) {}
  // Drive letters: whether they can be told, and the letter of the volume
  // starting at a byte position (0 unknown).
  virtual bool DetectLetters() { return false; }
  virtual uint8_t VolumeLetterFor(int64_t /*start*/) { return 0; }

  static constexpr uint32_t kDefaultChunkBytes = 64 * 1024;

  uint32_t BlockSize() { return Geometry().bytesPerSector; }
  int64_t TotalSectors() { return Geometry().totalSectors; }

  PartitionList* partitionList = nullptr;  // owned; freed by PartListFree
};

// CD and DVD drives: their layout comes from the volume descriptors and they
// are never searched.
inline bool PartDeviceIsCd(PartDevice& d) { return !d.IsComposite() && DescIsDirectAtaOrCd(d.Descriptor()); }

}  // namespace zova
