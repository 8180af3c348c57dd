#pragma once
// Which found MFT fragments of the NTFS scan take part in the virtual file
// system of a volume whose start is known: the assembly's choice record
// with its fewer/more steps over the fragment classes and the level shown
// beside them, the scan-results query, the choice of the fragments by
// their classes, and the list of those the walk reads.
#include <cstdint>

#include "fs/ntfs/ntfs_found_volumes.h"

namespace zova {

class NtfsReader;
class NtfsVolume;
class View;
struct NtfsVfsOptions;

// The assembly modes.
constexpr int32_t kNtfsModeQuick = 0;    // the MFT alone
constexpr int32_t kNtfsModeDefault = 1;  // with the found fragments of the default classes
constexpr int32_t kNtfsModeCustom = 2;   // with the fragments of the classes chosen
constexpr int32_t kNtfsModeScan = 3;     // no assembly: the full scan instead

// Option bits of the choice record.
constexpr uint32_t kNtfsOptAdvancedMerge = 0x01;
constexpr uint32_t kNtfsOptAutoIndx = 0x02;
constexpr uint32_t kNtfsOptFullIndx = 0x04;
constexpr uint32_t kNtfsOptShifted = 0x08;
constexpr uint32_t kNtfsOptExtraFound = 0x10;
constexpr uint32_t kNtfsOptTechRecords = 0x20;

// What the options dialog edits.
struct NtfsAssemblyChoice {
  uint32_t availableModes = 0;  // bit k: mode k offered
  int32_t mode = -1;
  int32_t level[3] = {};  // percentages of the level area
  bool levelKnown = false;
  bool levelPartial = false;
  uint32_t classes = 0;         // the fragment classes being edited
  uint32_t availableClasses = 0;  // 0: all
  bool foundResults = false;    // found results exist, or the volume came from a scan result
  bool mftHasRecords = false;
  bool tableBuilt = true;        // cleared by every class change
  uint32_t enabledOptions = 0;  // option bits that may be changed
  uint32_t values = 0;          // option bits
  bool acceptedWithOk = false;  // the dialog ended with OK, not by its mode choice or fragments button
};

// The assembly options as option bits, and back.
uint32_t NtfsOptionBits(const NtfsVfsOptions& options);
void NtfsStoreOptionBits(NtfsVfsOptions& options, uint32_t values);

// Fewer (1281) and more (1282) fragments over the classes, or a mode chosen
// directly (0 or 1, command 0).
void NtfsChoiceMoreLess(NtfsAssemblyChoice& choice, int32_t command, int32_t directMode);
// The three level values of the choice's classes.
void NtfsChoiceLevel(NtfsAssemblyChoice& choice);

struct NtfsScanResultsAnswer {
  bool otherResults = false;  // the scan has results besides this volume's
  bool canContinue = false;   // a scan of the device can be continued
  int64_t firstLba = 0;       // the volume's range to scan
  int64_t endLba = 0;
};
// Sets the volume's found-results and scan-covers-volume bytes.
NtfsScanResultsAnswer NtfsScanResultsFor(NtfsVolume& volume);

// Chooses the found fragments of the classes (0: the volume's chosen ones)
// into the volume's fragment table; with reset the table is asked anew;
// another pick takes the fragments the user marked or checked instead.
// True when a choice was made.
bool NtfsChooseFoundFragments(NtfsVolume& volume, uint32_t classes, bool reset,
                              NtfsFoundPick pick = NtfsFoundPick::kClasses);
// The found fragments checked in the MFT Fragments window over the scan's
// fragments: true when the user closed it with OK, and the volume then
// takes those checked there (none when nothing is). Without a scan of the
// device, or cancelled, nothing changes.
bool NtfsCheckFoundFragments(NtfsVolume& volume, View* owner, uint32_t classes);
// The found fragments the walk reads: those of the table that the MFT does
// not wholly hold, and the rest fragments when they are to be read.
void NtfsBuildFoundList(NtfsVolume& volume);

// Whether the MFT holds record slots from position on (record index of a
// fragment whose first number is first, -1 unknown): held is set when the
// MFT maps the slot to the same record; the result is how many slots that
// answer holds for, at least 1 and at most left.
int64_t NtfsMftHeldStretch(NtfsReader& reader, int64_t position, int64_t first, int64_t index, int64_t left,
                           bool& held);

}  // namespace zova
