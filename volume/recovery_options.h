#pragma once
// One request to process a selection of an opened volume: the source item and
// its scope, the file categories, the name, size, date and ID filters, and
// how the output is written. The volume fills the source part, the options
// dialog edits the rest, the recovery engine and Search for Files read it.
#include <cstdint>
#include <vector>

#include "volume/vfs_item_file_record.h"
#include "volume/vfs_types.h"

namespace zova {

class FilePanel;
class FsVolume;
class ItemRefList;
struct FileRef;
struct RecoveryOptions;

constexpr int32_t kRecoveryNameMaskUnits = 259;  // with the NUL

// Scope modes.
constexpr int32_t kRecoveryScopeAllFrom = 0;
constexpr int32_t kRecoveryScopeDirectory = 1;
constexpr int32_t kRecoveryScopeDirectoryOrVolume = 2;
constexpr int32_t kRecoveryScopeCurrentDirectory = 3;
constexpr int32_t kRecoveryScopePanelFiles = 4;

// Selection word.
constexpr uint32_t kRecoveryBaseCategories = 0x0F;
constexpr uint32_t kRecoverySpecialDirectories = 0x10;
constexpr uint32_t kRecoveryAlternateStreams = 0x20;
constexpr uint32_t kRecoveryMarkedOnly = 0x40;
constexpr uint32_t kRecoveryExtendedCategories = 0xF80;
constexpr uint32_t kRecoveryExtendedViews = 0xFFF000;
// Present word: the volume offers extended category views.
constexpr uint32_t kRecoveryPresentExtendedViews = 0x1000000;

// The walks call it for every excluded item.
using RecoveryItemHook = void (*)(RecoveryOptions& options, VfsItemId item, bool failedToOpen, bool wasRead);

struct RecoveryPrecount {
  int64_t totalBytes = 0;
  int32_t files = 0;
  int32_t directories = 0;
  int32_t further = 0;  // only cleared by the front end
  uint8_t countIncomplete = 0;
  uint8_t valid = 0;
};

struct ExcludedCounters {
  int32_t dirsRead = 0;
  int32_t dirs = 0;
  int32_t dirsFailed = 0;
  int32_t filesRead = 0;
  int32_t files = 0;
  int32_t filesFailed = 0;
};

struct RecoveryOptions {
  FsVolume* volume = nullptr;
  ItemRefList* listing = nullptr;  // the panel's listing the source belongs to
  FilePanel* panel = nullptr;
  FilePanel* resultPanel = nullptr;  // the list the scope was taken from; a search's result panel
  uint8_t valid = 0;  // the record is bound to its volume
  uint8_t recoverMode = 0;  // 1 in the Recover dialog, 0 for Search for Files
  const char16_t* nameFilter = nullptr;  // nameMasks when the name filter is on
  int32_t scope = kRecoveryScopeAllFrom;
  uint32_t scopesAvailable = 0;  // bit k: scope mode k offered
  uint8_t directoryWalk = 0;  // the source is a directory walked as a tree
  uint32_t selection = 0;
  uint32_t present = 0;  // what the source contains, in the selection's bits
  uint8_t sourceSet = 0;  // nothing is processed while 0
  intptr_t itemContext = 0;  // passed to the entry reads of the scope item
  int32_t currentNode = 0;  // an item picked from the cluster map
  VfsItemId sourceItem;
  ItemFileRecord sourceEntry;
  FileRef* fileRef = nullptr;
  // Set by the volume per item: bit 0, an encrypted file comes in its
  // backup layout.
  uint32_t streamFormat = 0;
  int32_t openMode = 0;  // handed unchanged to the volume's open-item operation
  int32_t readMode = 0;  // passed to the entry reads of the walks
  uint8_t skipDestinationCheck = 0;
  char16_t nameMasks[kRecoveryNameMaskUnits] = {};  // upper-cased when stored
  uint8_t sizeFilterOn = 0;
  int64_t minSize = 0;
  int64_t maxSize = 0;
  uint8_t dateFilterOn = 0;
  int64_t modifiedFrom = 0;  // FILETIME; 0 open end
  int64_t modifiedTo = 0;  // the last 100 ns of its day; 0 open end
  uint8_t idFilterOn = 0;
  int64_t minId = 0;
  int64_t maxId = 0;
  uint8_t includeDirNames = 0;
  uint8_t listOnPanel = 0;
  int32_t unmark = 0;  // 0 marks matching items, 1 unmarks them, 2 toggles them
  RecoveryItemHook excludedHook = nullptr;
  uint8_t filterCheck = 0;  // the walks apply the state filter
  int32_t efsMode = 0;  // 0 separate streams, 1 portable (Backup), 2 NTFS encrypted
  std::vector<uint8_t> prepared;  // the volume's preparation's
  uint8_t copiedFromPrevious = 0;
  uint8_t dirsWithoutFiles = 0;
  uint8_t clearExcludedMarks = 0;
  uint8_t createReport = 0;
  uint8_t substituteNames = 0;
  uint8_t utf8Names = 0;
  int64_t splitSize = 0;  // 0 no splitting
  uint8_t calcInAdvance = 0;
  uint8_t streamsVolume = 0;
  uint8_t encryptedOutput = 0;
  RecoveryPrecount precount;
  ExcludedCounters excluded;
};

}  // namespace zova
