#pragma once
// Search in Folders: a depth-first walk of a volume's folders from one start
// folder that offers every item to the recovery item filter and marks what
// passes in the tree or adds it to a search-result panel. It runs in short
// slices from the application's idle work, one item per step, so the panels
// stay usable meanwhile; its whole state is this record in the volume.
#include <array>
#include <cstdint>
#include <memory>

#include "base/message_ids.h"
#include "volume/listing_cursor.h"
#include "volume/vfs_iter.h"

namespace zova {

class FilePanel;
class VolumePanel;
struct RecoveryOptions;

constexpr int32_t kFolderSearchMaxDepth = 1024;
constexpr int32_t kFolderSearchPathUnits = 1024;
constexpr int32_t kFolderSearchStatusPathChars = 60;
constexpr uint32_t kFolderSearchRefreshMs = 500;

// Status-line texts.

struct FolderSearchLevel {
  // Owned unless it is the result panel's own cursor.
  ListingCursor* cursor = nullptr;
  std::unique_ptr<ListingCursor> owned;
  VfsIterator iterator;
  uint32_t stateMask = 0;
  int32_t pathLength = 0;
};

struct FolderSearch {
  VolumePanel* volume = nullptr;
  FilePanel* panel = nullptr;  // null: the results are marked in the tree
  bool running = false;
  int32_t startNode = -1;
  std::array<FolderSearchLevel, kFolderSearchMaxDepth> levels;
  int32_t depth = 0;
  char16_t path[kFolderSearchPathUnits + 1] = {};
  int32_t pathLength = 0;
  int32_t found = 0;
  int32_t filesFound = 0;
  int32_t examined = 0;
  uint32_t statusStamp = 0;
  uint32_t refreshStamp = 0;
  int32_t foundMarkSummary = 0;
  int32_t fileMarkSummary = 0;
  bool summaryChanged = false;
  bool abortRequested = false;
  bool resultsAdded = false;
  bool refreshDue = false;
  bool answersHeld = false;
  uint32_t savedAnswers = 0;
  RecoveryOptions* options = nullptr;
  bool resultsInPanel = false;
  int32_t markMode = 0;
};

void FolderSearchInit(FolderSearch& search);
bool VolumeStartFolderSearch(VolumePanel& volume, void* owner, FilePanel* panel);
void FolderSearchStart(FolderSearch& search, int32_t startNode, RecoveryOptions& options);
// Running, with the start folder pending or a level open.
bool FolderSearchActive(const FolderSearch& search);
// One slice and the result panel's refresh; whether the search still runs.
bool FolderSearchIdleStep(FolderSearch& search);
void FolderSearchRun(FolderSearch& search);
void FolderSearchStep(FolderSearch& search, bool inlineCall);
bool FolderSearchEnter(FolderSearch& search, int32_t node);
bool FolderSearchPushLevel(FolderSearch& search, int32_t node, bool inlineCall);
// False when the search is to end.
bool FolderSearchItemFound(FolderSearch& search, VfsItemId item);
bool FolderSearchPopLevel(FolderSearch& search, bool aborted);
// True when the search was stopped (or none ran).
bool SearchStopPrompt(FolderSearch& search, void* owner, bool ask);
// Stops without asking and lets the result panel go.
void SearchStop(FolderSearch& search);

}  // namespace zova
