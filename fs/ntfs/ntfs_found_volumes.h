#pragma once
// The NTFS scanner's found volumes as the NTFS module reads them when a
// scan result is opened: the scanner implements the interface, the module
// asks it through the volume core's view of scan modules.
#include <compare>
#include <cstdint>
#include <vector>

#include "fs/ntfs/ntfs_facts.h"
#include "fs/ntfs/ntfs_params.h"

namespace zova {

struct DeviceObject;
class ScanModule;
class View;

struct NtfsFoundVolume {
  int64_t start = -1;  // byte position; -1 unknown
  int64_t size = 0;    // bytes; 0 unknown
  uint32_t clusterSize = 0;
  uint32_t recordSize = 0;
  uint32_t indexSize = 0;
  int64_t mftCluster = -1;   // of $MFT's first run; -1 unknown
  int64_t mirrCluster = -1;  // of $MFTMirr's
  bool mftIntact = false;    // record 0 of $MFT was found where mftCluster says
};

// A run of MFT records the scan found on the device.
struct NtfsFoundRun {
  int64_t position = 0;  // device byte position of its first record
  int32_t first = -1;    // number of its first record; -1 unknown
  int32_t count = 0;
};

// The device byte position where the runs that know their numbers hold
// record `number`, or -1.
int64_t NtfsFoundRecordPosition(const std::vector<NtfsFoundRun>& runs, uint32_t number, uint32_t recordSize);

// A record number with its sequence number.
struct NtfsRecordPair {
  int32_t number = 0;
  uint16_t sequence = 0;
  friend auto operator<=>(const NtfsRecordPair&, const NtfsRecordPair&) = default;
};

// Classes of found MFT fragments against a volume, one bit each.
constexpr uint32_t kNtfsFragDisabled = 0x01;
constexpr uint32_t kNtfsFragExtraneous = 0x02;
constexpr uint32_t kNtfsFragUnknown = 0x04;
constexpr uint32_t kNtfsFragCorrect = 0x08;
constexpr uint32_t kNtfsFragSmall = 0x10;  // records of no known number
constexpr uint32_t kNtfsFragRelated = 0x20;
constexpr uint32_t kNtfsFragBest = 0x200;
constexpr uint32_t kNtfsFragDefaultClasses = 0x22C;  // The best, Correct, Related, Unknown
constexpr uint32_t kNtfsFragAllClasses = 0x23E;

// Which of the scan's fragments a query takes.
enum class NtfsFoundPick : uint8_t {
  kClasses,  // those of the classes asked
  kMarked,   // those the user left marked in the FS Fragments dialog
  kChecked,  // those checked in the MFT Fragments window
};

// The volume of known start that found fragments are chosen for.
struct NtfsFoundQuery {
  int64_t start = 0;  // byte position
  int64_t size = 0;   // bytes; 0 unknown
  uint32_t clusterSize = 0;
  uint32_t recordSize = 0;
  uint32_t indexSize = 0;
  uint32_t classes = kNtfsFragDefaultClasses;
  NtfsFoundPick pick = NtfsFoundPick::kClasses;
};

// What the scan found for such a volume: the fragments of the classes asked
// that lie inside it, and the records of no known number beside them.
struct NtfsFoundFragments {
  std::vector<NtfsFoundRun> found;  // by position
  std::vector<NtfsFoundRun> rest;   // by position; first is -1
  // The base records whose extension records the found fragments hold:
  // such a record is not whole in the MFT alone. Sorted.
  std::vector<NtfsRecordPair> referenced;
  uint32_t available = 0;  // the classes that fragments of the volume have
};

class NtfsFoundVolumes {
 public:
  virtual ~NtfsFoundVolumes() = default;
  // Found volume n (a result's entry number); false when there is none.
  virtual bool FoundVolume(int32_t n, NtfsFoundVolume& out) const = 0;
  // The record runs found for the volume of that start (-1 unknown),
  // cluster and record size, by position; false when there is no such
  // volume.
  virtual bool FoundRuns(int64_t start, uint32_t clusterSize, uint32_t recordSize,
                         std::vector<NtfsFoundRun>& out) const = 0;
  // The found fragments for a volume of known start; false when the scan
  // found none of its record size.
  virtual bool FoundFragments(const NtfsFoundQuery& query, NtfsFoundFragments& out) = 0;
  // The MFT Fragments window over the scan's fragments, classified for the
  // volume, where the user checks those it takes: true when it closed with
  // OK. Cancelled, every mark is as it was before the window.
  virtual bool CheckInFragmentsWindow(View* owner, const NtfsFoundQuery& query) = 0;
};

// The record of found volume n: from its boot sector or, when that is
// gone, its backup; else from what the scan found, reading the MFT through
// $MFTMirr when $MFT's first records are lost; for a volume whose start is
// not known, the record of NtfsParamsOfUnknownStart. False (out unchanged)
// when the module finds no NTFS volumes or has no such one.
bool NtfsParamsFromScanResult(DeviceObject& device, ScanModule* scan, int32_t n, NtfsParams& out);
// The same for a found volume in hand (the NTFS Search's).
bool NtfsParamsFromFoundVolume(DeviceObject& device, const NtfsFoundVolume& v, NtfsParams& out);
// A volume known only by its found records: start kNtfsUnknownStart, no
// MFT, no size on the device.
NtfsParams NtfsParamsOfUnknownStart(const NtfsFoundVolume& v, uint32_t sectorBytes);

}  // namespace zova
