#pragma once
// The choices every walk over a volume's items makes without knowing the
// file system (recovery, Search for Files, the search in folders): the state
// filter over the display flags, the recovery item filter over size, date,
// number, name masks and raw verdicts, and the scope the walk starts from.
#include <cstdint>

#include "volume/volume_panel.h"

namespace zova {

// State mask bits (the options' state words).
constexpr uint32_t kStateMaskStates = 0xF;
constexpr uint32_t kStateMaskFixedFolders = 0x10;
constexpr uint32_t kStateMaskEntryBit26 = 0x20;
constexpr uint32_t kStateMaskMarkedOnly = 0x40;
constexpr uint32_t kStateMaskRawClasses = 0xF80;
constexpr uint32_t kStateMaskRawClassFirst = 0x80;
constexpr uint32_t kStateMaskVerdictFilter = 0x1000000;
constexpr int kStateUndecidedShift = 12;
constexpr int kStateConfirmedShift = 16;
constexpr int kStateRejectedShift = 20;

struct FilterResult {
  bool passes = false;
  bool skipSubtree = false;
  uint32_t displayFlags = 0;
};
// markKind -1: taken, with the inherited flags, from the item's node.
FilterResult VolumeItemPassesFilter(VolumePanel& volume, VfsItemId item, int32_t markKind, uint32_t stateMask,
                                    bool takeFolderEntries, bool takeContentKnown, uint32_t inheritedFlags);
// The item's state group moved to the verdict's position; the display flags
// get the verdict bits.
uint32_t VolumeVerdictStateBits(uint32_t& displayFlags, RawVerdict verdict);
bool VolumeRecoverItemFilter(VolumePanel& volume, VfsItemId item, intptr_t context, bool deep, ItemFileRecord& record,
                             RecoveryOptions& options, bool checkFolders, bool takeContentKnown);

// The scope kinds and their bits in the scope flags.
constexpr int32_t kScopeVolume = 0;
constexpr int32_t kScopeMarkedFolder = 1;
constexpr int32_t kScopeCurrentFolder = 2;
constexpr int32_t kScopeListFolder = 3;
constexpr int32_t kScopeListItems = 4;
constexpr uint32_t ScopeBit(int32_t kind) { return 1u << kind; }

struct ScopeChoice {
  uint32_t flags = 0;  // 0: the asked kind is not available
  VfsItemId item{kVfsVolumeNode, kNodeItself};
  FilePanel* resultPanel = nullptr;
  int32_t kind = kScopeVolume;
};
ScopeChoice VolumeScopeFlags(VolumePanel& volume, FilePanel* panel, bool markedOnly, int32_t kind, bool restoreKind,
                             bool search);
bool VolumePrepareScope(VolumePanel& volume, RecoveryOptions& options, FilePanel* panel, bool search,
                        bool markedOnly, bool restoreKind, int32_t kind);
bool VolumePrepareSearch(VolumePanel& volume, FilePanel* panel);

}  // namespace zova
