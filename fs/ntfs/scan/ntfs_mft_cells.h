#pragma once
// What the rows of the MFT fragments list show: the cell texts of a
// listed fragment or pseudo fragment, its mark prefix, and the hand
// marking of rows. The list's columns are named by the sort type they
// sort by (kFragSortTable for "#") and the columns that sort by none.
#include <cstdint>

#include "fs/ntfs/scan/ntfs_mft_classify.h"
#include "fs/ntfs/scan/ntfs_scan_state.h"

namespace zova {

enum class MftFragColumn {
  kIndex,      // "#", expert mode
  kNumber,     // FILE#
  kLength,
  kStart,      // MFT Start
  kRunEnd,     // expert mode
  kRecordZero, // MFT#0, expert mode
  kMftCluster, // MFT Clus, expert mode
  kCluster,    // CLUS
  kFile,
  kIndx,
  kMod,
  kVolStart,   // Vol.Start#1
  kCheck,
  kVolStarts,  // Vol.Start#2
};
constexpr int32_t kMftFragColumnCount = 14;
constexpr int32_t kMftFragPlainColumns = 10;
// The columns shown, in display order.
MftFragColumn MftFragDisplayColumn(int32_t display, bool expert);
int32_t MftFragColumnCount(bool expert);

struct MftFragListView {
  const MftFragTable* table = nullptr;
  const NtfsVolCandidate* candidate = nullptr;
  uint32_t bytesPerSector = 512;
  bool haveState = false;
  bool modeC = false;  // the state's third mode byte: no votes while tracing
  bool expert = false;
};

// The cell's text; its length.
int32_t MftFragListCellText(const MftFragListView& view, int32_t ref, MftFragColumn column, char16_t* buffer,
                            int32_t capacity);
// "+" marked, "-" disabled, " " otherwise.
char MftFragListMarkPrefix(const MftFragListView& view, int32_t ref);

enum class MftMarkMode { kSet = 0, kClear = 1, kToggle = 2 };
// Pseudo and disabled fragments are left alone; true when the mark changed.
bool MftFragmentsSetMark(MftFragTable& table, int32_t ref, MftMarkMode mode);
// Every listed fragment checked when it is not Disabled, or unchecked.
void MftFragListMarkAll(MftFragTable& table, const FragIndexList& list, bool mark);

// "Vol. files: %l (%l) of %l, MFT fragments: %l (%l)" of the stats.
int32_t MftFragmentsStatusText(const MftFragStats& stats, char16_t* buffer, int32_t capacity);

}  // namespace zova
