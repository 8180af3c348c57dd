#pragma once
// The partition code's side of a file-system module: the header marks and
// the operations the partition search calls, each with the answer of the
// base module. The volume layer's FsModule completes it; its modules are
// registered here by FsTypeCode, one table for the search and the volume
// layer alike, and the search probes every registered one.
#include <array>
#include <cstdint>
#include <span>
#include <type_traits>

#include "device/status.h"
#include "partition/copy_state.h"
#include "partition/fs_facts.h"
#include "partition/fs_type.h"

namespace zova {

class PartDevice;
class VolumeSink;
struct FoundVolume;

// The sink a module adds the volumes it finds inside or beside the one it
// checks to; the record is the found volume's, of its own file system's
// type.
class VolumeAdder {
 public:
  VolumeAdder() = default;  // adds nothing
  explicit VolumeAdder(VolumeSink* sink) : sink_(sink) {}

  explicit operator bool() const { return sink_ != nullptr; }

  // The record that shows the volume, or -1.
  template <class Record>
  int32_t operator()(PartDevice& device, const FoundVolume& volume, const Record& record, uint8_t& abort) const {
    static_assert(std::is_trivially_copyable_v<Record>, "the merge copies the record as bytes");
    return Add(device, volume, std::span(reinterpret_cast<const uint8_t*>(&record), sizeof record), abort);
  }

 private:
  int32_t Add(PartDevice& device, const FoundVolume& volume, std::span<const uint8_t> params, uint8_t& abort) const;

  VolumeSink* sink_ = nullptr;
};

// What a module reports about a boot record or superblock it recognised.
struct VolumeProbe {
  FsTypeCode fsType = kFsRaw;
  int32_t bytesPerSector = 0;  // as the record declares; 0 when the file system has none
  CopyState primary = kCopyAbsent;  // the rating of the record read as the primary copy
  CopyState copy = kCopyAbsent;     // read as the backup copy; one of the two is set
  int64_t start = 0;  // byte position of the volume on the device
  int64_t size = 0;   // bytes
  int32_t furtherWord = 0;
  int32_t probeWord = 0;
  int32_t recordKind = 0;  // the disk-editor view type that shows the record found
  int64_t copyPosition = 0;  // of the other copy, 0 unknown
  // The bytes of the record the module judged (0 until it sets one); a probe
  // that declined with more than it was given is asked again with that many.
  uint32_t bytesNeeded = 0;
  const char* variantName = nullptr;  // UTF-8, e.g. "Ext4"; null for none
};

// Slots of a probe reading: the bytes read as the primary structure or as
// its backup copy.
constexpr int kProbeSlotCopy = 0;
constexpr int kProbeSlotPrimary = 1;

// A default geometry a start guess puts into a parameter record in place of
// the boot record's (sizes in bytes, MFT positions in clusters).
struct GuessGeometry {
  uint32_t bytesPerSector = 0;
  uint32_t clusterSize = 0;
  uint32_t indexRecordSize = 0;
  uint32_t mftRecordSize = 0;
  int64_t mftCluster = 0;
  int64_t mftMirrCluster = 0;
  int64_t byteSize = 0;  // the volume's
};

// What a module keeps between the probes of one partition search, in its
// slot of the partition list; the module releases it (ReleaseSearchState).
class PartSearchState {
 public:
  virtual ~PartSearchState() = default;
};

class PartFsModule {
 public:
  virtual ~PartFsModule() = default;

  // Header marks.
  uint8_t enabled = 1;           // HasBackupRecord of the base answers it
  bool containerLookup = false;  // double readings looked up by the merge test alone
  bool noSearch = false;         // the partition search never probes this type
  bool keepsBothReadings = false;
  bool probeDisabled = false;
  bool isContainer = false;
  bool innerVolume = false;
  uint32_t paramsSize = 0;  // of the parameter record a boot-record probe fills
  const FsFacts* facts = nullptr;  // the file system's, for the layers that cannot name it

  // Releases what the module left in its search-state slot of a partition
  // list.
  virtual void ReleaseSearchState(PartSearchState** /*slot*/) {}
  virtual void ReleaseParams(void* /*params*/) {}
  // dst holds the size the source record was given with.
  virtual void CopyParams(void* dst, const void* src, uint32_t size);
  // Whether the search looks for a backup copy of the volume's boot record.
  virtual bool HasBackupRecord(FsTypeCode /*mbrClass*/, const void* /*params*/) { return enabled != 0; }
  // Byte offset of the file system's main header from the volume start;
  // some modules also fill the locator for their view type.
  virtual int64_t HeaderOffset(const void* /*params*/, int32_t /*viewType*/, std::array<int64_t, 2>& /*locator*/) {
    return 0;
  }
  virtual bool SameVolume(const void* /*a*/, const void* /*b*/) { return false; }
  // Whether two records describe one volume; strict refuses any difference
  // of size.
  virtual bool MergeParams(const void* /*a*/, const void* /*b*/, bool /*strict*/) { return true; }
  // A volume row changed: its size (value in bytes), its start with the
  // primary record's rating, or its backup record's position and rating.
  virtual void SetParam(void* /*params*/, bool /*sizeChanged*/, bool /*primaryChanged*/, bool /*backupChanged*/,
                        int64_t /*value*/, CopyState /*rating*/) {}
  // UTF-8 identification text of at most maxBytes bytes; its length (> 0
  // when there is one).
  virtual int IdText(const void* /*params*/, uint8_t /*containerDetail*/, char* /*buffer*/, int /*maxBytes*/) {
    return 0;
  }
  // Label length, negative when there is none (out then holds an empty
  // text); ownLabel tells that the module's own label routine gave it.
  virtual int GetVolumeLabel(PartDevice& /*device*/, const void* /*params*/, int32_t /*changeSetId*/,
                             uint8_t& /*abort*/, bool& /*ownLabel*/, char16_t* out, int capacity) {
    if (out && capacity > 0) out[0] = 0;
    return -1;
  }
  virtual bool IsUsable(const void* /*params*/, bool /*throughContainer*/) { return true; }
  // Whether the bytes hold this file system's boot record or superblock, as
  // the primary structure or its backup copy; position is where the bytes
  // were read (a header offset past the volume start for a primary record);
  // params, when given, is filled from it.
  virtual bool ProbeBootRecord(const uint8_t* /*bytes*/, uint32_t /*count*/, void* /*params*/, VolumeProbe& probe,
                               int /*copySlot*/, uint32_t /*sectorSize*/, int64_t /*position*/,
                               DevStatus /*readStatus*/) {
    probe.bytesNeeded = 0;
    return false;
  }
  // Reads the volume's structures; v1 and v2 in and out. Other volumes the
  // structures show are added, when there is a sink.
  virtual bool VerifyParamsOnDevice(PartDevice& /*device*/, void* /*params*/, const VolumeAdder& /*addVolume*/,
                                    uint8_t& /*abort*/, int32_t /*changeSetId*/, CopyState& /*v1*/, CopyState& /*v2*/) {
    return false;
  }
  // Start guesses (modules whose boot record does not fix the volume's
  // start): the parameter record from a boot record as if the volume began
  // at start, false when the module makes no guesses; the record's total
  // sectors; a default geometry put in place.
  virtual bool GuessParamsFromBoot(const uint8_t* /*boot*/, uint32_t /*count*/, CopyState /*primary*/,
                                   CopyState /*backup*/, int64_t /*backupPosition*/, int64_t /*start*/,
                                   void* /*params*/) {
    return false;
  }
  virtual int64_t GuessTotalSectors(const void* /*params*/) { return 0; }
  virtual void GuessSetGeometry(void* /*params*/, const GuessGeometry& /*geometry*/) {}
  // The volumes inside a container, each added.
  virtual void ReportContainedVolumes(PartDevice& /*device*/, uint32_t /*sectorSize*/, int32_t /*changeSetId*/,
                                      uint8_t& /*abort*/, const VolumeAdder& /*addVolume*/, bool /*listed*/,
                                      int32_t /*record*/, void* /*params*/) {}
};

// The module registered for FsTypeCode 1..9, else null.
PartFsModule* FsModuleByType(FsTypeCode type);
// Registers (or with null removes) the module of a type; other types are
// ignored.
void FsModuleRegister(FsTypeCode type, PartFsModule* module);

}  // namespace zova
