#pragma once
// The "MFT Fragments" window as the engines reach it: what it is shown
// over, and the hook through which the user interface shows it (without
// one nothing is shown).
#include <cstdint>

#include "fs/ntfs/scan/ntfs_mft_classify.h"
#include "fs/ntfs/scan/ntfs_scan_runs.h"
#include "fs/ntfs/scan/ntfs_scan_state.h"

namespace zova {

class View;
struct DeviceObject;

struct MftFragmentsWindowData {
  NtfsVolCandidate* candidate = nullptr;  // null: none
  const MftMapView* volume = nullptr;     // the opened volume whose MFT runs are known
  DeviceObject* device = nullptr;
  uint32_t bytesPerSector = 512;
  NtfsScanState* state = nullptr;
  // What the window works on, in place. "Load..." (offered with an opened
  // volume) replaces its contents: a volume passes its own copy, never the
  // scan state's table, whose fragments other tables name by number.
  MftFragTable* table = nullptr;
  bool reclassify = false;
  bool loadOnOpen = false;
};

// True when the window closed with OK (Close).
using MftFragmentsWindowHook = bool (*)(View* owner, MftFragmentsWindowData& data);
void SetMftFragmentsWindowHook(MftFragmentsWindowHook hook);
bool ShowMftFragments(View* owner, MftFragmentsWindowData& data);

// The expert tools' menu texts, in the window and in the FS Fragments
// dialog alike; they are not translated.
inline constexpr char kMftDataAttrItem[] = "Create $DATA attribute...";
inline constexpr char kMftDumpPseudoItem[] = "Dump pseudo MFT fragments...";
inline constexpr char kMftDumpPositionItem[] = "Dump MFT fragments (by position)...";
inline constexpr char kMftDumpNumbersItem[] = "Dump MFT fragments (by numbers)...";

// A tool on chosen fragments that asks the user where its output goes.
enum class MftTool : uint8_t {
  kSaveRuns,  // the MFT runs of the checked fragments for the candidate, to an mftruns.ini
  kDataAttr,  // the $DATA attribute of $MFT rebuilt from the listed fragments, to a dataattr.dat
  kDump,      // the listed fragments dumped to a virtual RAID
};
struct MftToolRequest {
  MftTool tool = MftTool::kSaveRuns;
  DeviceObject* device = nullptr;
  const MftFragTable* table = nullptr;
  const FragIndexList* list = nullptr;          // the data attribute and dumps
  const NtfsVolCandidate* candidate = nullptr;  // the runs and the data attribute
  bool pseudo = false;                          // a dump
  bool byNumbers = false;
};
// Without a hook nothing runs.
using MftToolHook = void (*)(View* owner, const MftToolRequest& request);
void SetMftToolHook(MftToolHook hook);
void RunMftTool(View* owner, const MftToolRequest& request);

}  // namespace zova
