#pragma once
// The opened NTFS volume: the plain view of NtfsVolumeBase, and the virtual
// file system that the MFT walk assembles from every FILE record of the
// Master File Table (deleted files and folders, alternate data streams,
// records whose folder is gone), the volume's commands and the recovery
// walk with its extra streams.
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "fs/ntfs/ntfs_found_choice.h"
#include "fs/ntfs/ntfs_volume_base.h"

namespace zova {

// Record selection of the assembly options.
constexpr int32_t kNtfsSelectInUse = 0;
constexpr int32_t kNtfsSelectFreeAndDirs = 1;
constexpr int32_t kNtfsSelectAll = 2;

struct NtfsVfsOptions {
  int32_t mftFirst = 0;  // 0: no lower bound
  int32_t mftEnd = 0;    // exclusive; 0: no upper bound
  int32_t recordSelection = kNtfsSelectAll;
  uint8_t advancedIndxMerging = 1;
  uint8_t releaseTableAfterWalk = 0;
  uint8_t indxProcessing = 1;
  uint8_t fullIndxProcessing = 0;
  uint8_t includeShifted = 0;
  uint8_t includeExtraFound = 0;
  uint8_t includeTechRecords = 0;
  uint8_t foundResults = 0;
  uint8_t scanCoversVolume = 0;  // the NTFS scan read the whole volume
  uint32_t chosenClasses = 0;     // fragment classes of the found fragments merged
  uint32_t availableClasses = 0;  // the classes the volume's found fragments have
  int32_t foundFragmentChoice = 0;  // the assembly mode last used
  uint8_t fragmentTableBuilt = 0;   // the found fragments were chosen for the classes
};
void NtfsVfsOptionsInit(NtfsVfsOptions& options);

// One run of consecutive MFT records that could not be read.
struct NtfsUnreadableRun {
  int64_t first = -1;
  int64_t length = 0;
  FsStatus status = kFsDamaged;  // of its first record
};

// A directory of the MFT whose $I30 entries the INDX merge reads: its node,
// record and the sequence its children's names carry for it.
struct NtfsIndexedDirectory {
  int32_t node = -1;
  uint32_t record = 0;
  int64_t position = -1;  // of a found record; -1 in the MFT
  uint16_t sequence = 0;
  bool inUse = false;
};

struct MftWalkState {
  int64_t recordsDone = 0;  // record slots visited; a walk resumes from here
  bool needIndx = false;
  NtfsUnreadableRun unreadable;
  int64_t fileItems = 0;
  int32_t unreadableRecords = 0;
  // Every unreadable record outside the reserved ones, in runs of one
  // status, for the recovery report.
  std::vector<NtfsUnreadableRun> unreadRuns;
  bool messagesOff = false;  // message 2134 was shown for this walk
  bool walkComplete = false;  // the tree's second built mark
  bool mftPhaseDone = false;  // the first built mark
  std::vector<NtfsIndexedDirectory> indexedDirectories;  // for the INDX merge
  size_t indxDone = 0;  // directories merged; a merge resumes from here
  // The extra passes of the MFT phase still to run, and the one running
  // (0 the first): each reads the MFT again into a key index of its own.
  int32_t extraPassesLeft = 0;
  int32_t extraPass = 0;
  // Found fragments: slots visited after the MFT's, and the slots passed
  // over because the MFT holds them.
  int64_t foundDone = 0;
  int32_t skippedRecords = 0;
  // Base records whose extension records lie in found fragments; a named
  // file among them is not whole in its record.
  std::vector<NtfsRecordPair> referenced;
  std::vector<uint8_t> restTaken;  // one per rest run: its records were read
};

// What the user answers to the walk's questions (the UI installs its own).
class NtfsVolumeQuestions {
 public:
  virtual ~NtfsVolumeQuestions() = default;
  // "Error reading MFT~#%l-%l" for records first .. last; true keeps the
  // message on for the rest of the walk. offerSilence: with the box that
  // turns it off.
  virtual bool UnreadableRecords(View* owner, int64_t first, int64_t last, bool offerSilence);
  // "Do you wish to continue assembling the last virtual FS?": the
  // answer of the box (kAnswerYes, kAnswerNo or kAnswerCancel).
  virtual int32_t ContinueAssembly(View* owner);
  // The assembly options dialog over the choice: the mode chosen (0
  // quick), -1 cancelled. The default takes the mode the choice offers.
  virtual int32_t AssemblyOptions(View* owner, NtfsVfsOptions& options, NtfsAssemblyChoice& choice, bool pureFs);
  // The custom mode's choice of found fragments of the classes into the
  // volume's fragment table (reset: asked anew); true when a choice was
  // made. The default chooses by the classes alone.
  virtual bool ChooseFragments(View* owner, NtfsVolume& volume, uint32_t classes, bool reset);
};
NtfsVolumeQuestions& NtfsQuestions();
void SetNtfsQuestions(NtfsVolumeQuestions* questions);

class NtfsVolume : public NtfsVolumeBase {
 public:
  explicit NtfsVolume(NtfsReader& reader);

  uintptr_t VfsHandleCommand(View* target, uint16_t command, uintptr_t info) override;
  // The reader's navigation and the write tools in the menus.
  void VfsEnableCommands(Menu* menu) override;
  void VfsClearTree() override;
  bool VolumeAssembleVfs(View* owner, uint32_t modeFlags) override;
  // The assembly's record: the volume's key for the scan results, its
  // scan kind and the view of its found records.
  void VolumeGetVfsOptions(VfsAssemblyOptions& options) override;
  bool VolumePanelCommand(View* owner, bool execute, uint16_t command, FilePanel* panel,
                          RecoveryOptions* request) override;
  bool FsVolumePrepareRecovery(RecoveryOptions& options, FilePanel* panel, bool fromExisting,
                               bool singleItem) override;
  bool FsVolumeNextExtraStream(RecoveryOptions& options, bool fromFirst, ItemFileRecord* entry) override;
  bool FsVolumeOpenExtraStream(RecoveryOptions& options) override;
  std::vector<UnreadItem> FsVolumeUnreadItems() override;
  // The next alternate stream of the file open in the options' FileRef;
  // out, when given, gets its name ("file:stream") and size.
  bool NtfsRecoverNextStream(RecoveryOptions& options, bool fromFirst, ItemFileRecord* out);

  // Takes one FILE record whose fixups are applied into the tree; number
  // -1 takes it from the header; position -1 for a record of the MFT.
  // checkOnly only names the node that gathers the record's items.
  void NtfsTakeRecord(std::span<uint8_t> record, int64_t number, bool checkOnly, int32_t index, int32_t source,
                      int64_t position);
  // The MFT walk; it stops at a user abort and resumes from recordsDone.
  void NtfsWalkMft(View* owner);
  // Reads MFT record n again into the tree (command 4815).
  void NtfsRetakeRecord(int64_t n);
  // After the MFT loop: the parentless nodes that gather a record's items
  // under its key are read again to find their name and folder. False
  // when the user aborted.
  bool NtfsRereadPlaceholders();
  // After the MFT phase: the subdirectories that the directories' $I30
  // entries name become nodes of the tree, so that folders whose records
  // could not be read still hold what the walk placed in them. False when
  // the user aborted.
  bool NtfsIndxMerge();

  // A tool's run is a held change set of the device: once one ran, any
  // later change of the device (the run undone, discarded or applied)
  // makes the reader load its MFT again before the volume reads on.
  void NtfsNoteDeviceSeen();
  // True when the device changed since and the MFT was loaded again.
  bool NtfsFollowDevice();
  void VolumeLoadChildren(int32_t node, intptr_t argument, FsStatus& status) override;
  // The listing on screen is made again from the MFT as it reads now.
  void VolumeDeviceChanged(FilePanel* panel) override;
  // The cluster map: the view's generic one, else the volume's own.
  bool FsViewHasClusterMap() override;
  IntervalList* FsViewClusterMap() override;
  ClusterOwnerResult FsViewClusterOwner(int32_t remainder, int32_t& cursor, int64_t cluster, OwnerOpen& open) override;
  bool VolumeBuildClusterMap(View* owner, uint16_t command) override;

  // The found fragments of the NTFS scan chosen for the volume (the
  // fragment table); foundRuns and restRuns take part in the walk.
  NtfsFoundFragments foundTable;
  bool foundTablePresent = false;

  NtfsVfsOptions vfsOptions;
  std::unique_ptr<IntervalList> ownClusterMap;  // from the fast build
  MftWalkState walk;

 private:
  void TidyTree();
  void TidyBracketFolder(int32_t node);
  void NtfsCopyStreamsUp(int32_t node, int32_t target);
  void NtfsBracketFolderUp(int32_t node);
  void CloseUnreadableRun(View* owner);
  void CloseUnreadableTail(View* owner);
  void NoteUnreadable(int64_t number, FsStatus status);
  bool NtfsPlaceholderNeedsRead(int32_t node);
  bool WalkMftPhase(View* owner);
  // A volume whose start is not known has no MFT to walk: the records the
  // scan found for it are taken where they lie. False when the user
  // aborted.
  bool WalkFoundRuns();
  // The mode of a fresh assembly (-1 cancelled), and the found fragments
  // it merges.
  int32_t ChooseAssemblyMode(View* owner, bool quick, bool pureFs);
  void ChooseCustomFragments(View* owner, NtfsAssemblyChoice& choice);
  void TakeFoundFragments(int32_t mode);
  // After the MFT: the records of the found fragments that the MFT does
  // not hold, and the rest fragments when they are all to be read. False
  // when the user aborted.
  bool WalkFoundFragments();
  bool WalkRestFragments();
  // The rest fragments near MFT records first .. first + count - 1 that
  // could not be read. False when the user aborted.
  bool NtfsReadRestRange(int64_t first, int64_t count);
  bool NtfsReadRestEntry(int32_t entry);
  // Whether found fragments are needed for MFT records first .. first +
  // length - 1 (length 0: the records past the MFT); on yes the table is
  // kept after the MFT phase of a quick assembly.
  bool NtfsFoundCoversRange(int64_t first, int64_t length);
  // After the MFT phase of a quick assembly that needed no found records:
  // the found fragments are dropped and the walk ends with the MFT.
  void ReleaseFoundTable();
  // The record at position is taken from a found source; false when the
  // user aborted.
  bool TakeFoundRecord(int64_t position, int64_t number, int32_t index, int32_t source, std::vector<uint8_t>& r);

  int32_t extraStream_ = -1;  // the stream NextExtraStream chose
  bool toolRan_ = false;
  int32_t seenChangeSeq_ = 0;
};

// The volume class of the registry.
std::unique_ptr<FsVolume> MakeNtfsVolume(FsReader& reader);

}  // namespace zova
