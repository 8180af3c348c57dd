#pragma once
// One execution of the Recover command: the options, the destination and
// its paths, the log, the rename batch file, the item being copied, the
// walk and the counters. Made by the front end for each command and passed
// to every routine of the run.
#include <cstdint>
#include <string>
#include <vector>

#include "base/digest.h"
#include "base/sector_range_set.h"
#include "recovery/recovery_volume.h"
#include "volume/recovery_options.h"
#include "volume/vfs_item_file_record.h"
#include "volume/vfs_types.h"

namespace zova {

class RecoveryProgress;
struct RecoveryEventPolicy;

constexpr uint16_t kNoRecoveryFile = 0xFFFF;
constexpr int32_t kRecoveryPathUnits = 259;  // a path field for messages, without the NUL

// A read-error range of the log not yet written; kind 0 = none.
struct PendingErrorRange {
  int32_t kind = 0;
  int32_t status = 0;
  int64_t start = 0;
  int64_t length = 0;
};

// The report and file list writer's state.
struct RecoveryLogState {
  uint16_t listFile = kNoRecoveryFile;
  char16_t listPath[kRecoveryPathUnits + 1] = {};
  bool utf8Output = false;  // else UTF-16LE, no byte-order mark
  bool itemRows = false;
  bool logDirectories = false;
  bool logActions = false;
  bool csvMode = false;
  bool logErrorPositions = false;
  bool logBytes = false;
  int32_t logColumn = 0;  // the column the current line has reached
  bool columnFilled = false;
  bool fileRowOpen = false;
  bool lastRowDirectory = false;
  bool directoryRowFresh = false;
  bool writeFailing = false;  // the last write failed and the user was told
  PendingErrorRange pendingError;
};

// The digests of the stream being written.
struct RecoveryDigests {
  bool crc32 = false;
  bool md5 = false;
  bool sha1 = false;
  bool sha256 = false;
  uint32_t crcState = 0;
  HashContext md5State{};
  HashContext sha1State{};
  HashContext sha256State{};
};

// One form of the destination paths (OEM bytes for DOS, UTF-16 for
// messages): the root, the relative path of the current directory (ending
// with a backslash while one is entered) and the name appended behind it,
// which the relative length does not count.
template <class Char>
struct DestinationPath {
  std::basic_string<Char> root;  // ends with a backslash or ":"; empty: no destination
  std::basic_string<Char> rel;
  std::basic_string<Char> name;
  size_t created = 0;  // how much of rel is known to exist

  std::basic_string<Char> Directory() const { return root + rel; }
  std::basic_string<Char> Full() const { return root + rel + name; }
};

// The rename batch file of the destination root.
constexpr int32_t kLrenamePendingBytes = 1200;
struct LrenameBatState {
  std::string path;
  uint16_t handle = kNoRecoveryFile;
  std::string pending;  // the entry of the file being created
};

struct RecoveryRunTotals {
  int64_t bytesRecovered = 0;
  int32_t filesFailedOpen = 0;
  int32_t streamsFailedOpen = 0;
  int32_t badFilesRecovered = 0;
  int32_t badStreamsRecovered = 0;  // the streams counts hold the main data too
  int32_t filesSkipped = 0;
  int32_t streamsSkipped = 0;
  int32_t badFilesSkipped = 0;
  int32_t badStreamsSkipped = 0;
  int32_t incompleteDirectories = 0;
  int32_t directoriesSkipped = 0;
  int32_t filesProcessed = 0;
  int32_t streamsProcessed = 0;
  int64_t unreadRecords = 0;  // of the volume, named in the report
  // The walk's progress.
  int32_t filesDone = 0;
  int32_t directoriesDone = 0;
  int64_t bytesDone = 0;
};

// The counting walk's state.
struct RecoveryCountState {
  int32_t countLimit = 0;  // 0: none
  bool limitNeedsBytes = false;
  bool limitReached = false;
  VfsItemId currentParent{-1, -1};
  int32_t parents = 0;  // distinct parents of the counted files
  VfsItemId firstParent{-1, -1};
  RecoveryQuickCount quick;
  int32_t pollStep = 0;
};

// The sector list's options.
struct SectorListOptions {
  bool paths = false;
  bool virtualRuns = false;  // the unallocated stretches as comment lines
  bool inlineData = false;   // data kept inside the file system's records, as comment lines
  bool bytes = false;        // positions and lengths in bytes, else sectors
  SectorRangeSet ranges;     // when loaded, only runs touching them are listed
};

struct RecoveryRun {
  RecoveryOptions* options = nullptr;
  RecoveryVolume* volume = nullptr;
  RecoveryProgress* progress = nullptr;
  RecoveryEventPolicy* eventPolicy = nullptr;
  bool markedOnly = false;
  bool aborted = false;
  bool completed = false;
  bool listMode = false;  // a sector list instead of files
  bool fileListMode = false;
  SectorListOptions sectorList;
  bool counting = false;
  RecoveryPrecount precount;
  RecoveryRunTotals totals;
  RecoveryCountState count;

  // Naming: the run's remembered values and the destination's long names.
  bool substituteNames = false;
  bool utf8Names = true;
  bool longNameStyle = false;
  int64_t splitSize = 0;

  // Destination (recovery_destination.h).
  DestinationPath<char> narrow;
  DestinationPath<char16_t> wide;
  // The names of the directories of rel as the disk gave them, for the
  // rename batch file.
  std::vector<std::u16string> dirLongNames;
  bool pathValid = false;
  bool badFolderReady = false;
  bool changeDestRequested = false;
  uint8_t longNameCaps = 0;
  LrenameBatState lrename;

  RecoveryLogState log;

  // The item being copied (recovery_copy.h).
  uint32_t blockSize = 0;
  uint32_t chunkSize = 0;
  std::vector<uint8_t> copyBuffer;
  ItemFileRecord entry;
  int64_t copySize = 0;
  int64_t entrySize = 0;
  int32_t oversizeAnswer = 0;  // of the question about sizes far past the data (recovery_oversize.h); 0 not asked
  int32_t partNumber = 0;
  bool partNamed = false;
  bool errorDecided = false;
  bool hadErrors = false;
  bool isStream = false;
  bool setHidden = false;
  bool moveToBad = false;
  bool inBad = false;
  std::u16string hostName;  // the final name of the item's main data
  std::u16string outputName;
  RecoveryDigests digests;
  bool inFile = false;
  bool stopItem = false;
  bool stopItemBad = false;
  int32_t dirAbortLevel = 0;

  // The walk (recovery_walk.h).
  RecoveryWalkItem* walkItem = nullptr;
  RecoveryWalkFlags walkFlags;
  bool walkDone = false;
  VfsItemId walkItemId{-1, -1};
  int32_t depth = 0;
  int32_t shownPercent = -1;
  int32_t shownNumber = 0;
  char shownMark = ':';
};

}  // namespace zova
