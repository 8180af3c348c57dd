#pragma once
// The NTFS scanner of the full scan (kind 1). It recognises nothing itself:
// every block goes through the record hook of its NtfsScanState, which
// traces MFT fragments and votes for volume starts; the volume candidates
// built from the fragments are its results ("NTFS" and the number), placed
// on the three result pages by how well their start is confirmed. The state
// travels in the "[ntfsscan3.1]" section of a scan log.
#include <cstdint>
#include <memory>

#include "fs/ntfs/ntfs_found_volumes.h"
#include "fs/ntfs/scan/ntfs_scan_calc.h"
#include "fs/ntfs/scan/ntfs_scan_state.h"
#include "scan/scan_module.h"

namespace zova {

constexpr uint32_t kNtfsScanSectionVersion = kNtfsScanVersion;
// Bytes of a result's inline data: cluster size, FILE record size and the
// analysis candidate + 1, 32 bits each.
constexpr int32_t kNtfsResultDataBytes = 12;

class NtfsScanModule : public ScanModuleBase, public NtfsFoundVolumes {
 public:
  explicit NtfsScanModule(DeviceScanState& state);
  ~NtfsScanModule() override;

  int64_t MemoryUsage(bool quick) override;
  int32_t GetName(char16_t* buffer, int32_t capacity) const override;
  int32_t FormatColumn(const ScanResultItem& item, int32_t column, char16_t* buffer, int32_t capacity) const override;
  int32_t FormatProgress(int32_t item, uint32_t flags, char16_t* buffer, int32_t capacity) const override;
  bool OpenResult(int32_t item, bool header, bool& handled) override;
  void CalculateResults() override;
  int32_t InitResults() override;
  void ClearChanged() override;
  // With either flag: the volumes evaluated in full, their rows refreshed.
  int64_t Refresh(bool force1, bool force2, int64_t argument) override;
  // The record search forgets what it carried from the previous block.
  void PositionJumped() override;
  // The starts of volumes whose start is unknown are resolved, and the next
  // idle call evaluates the volumes.
  void BeginRange() override;
  bool ProcessBlock(const ScanBlock& block) override;
  // Beside other scanners it searches the block up to the first record
  // word; the records, which may read on or trace on the device, wait for
  // the loop thread.
  BlockExamination NextBlockExamination() const override {
    return ntfsState ? BlockExamination::kSideBySide : BlockExamination::kLoopThread;
  }
  void FinishBlockExamination() override;
  void EnsureCalculated(bool flag, Progress* progress) override;
  int64_t FoundCount() override;
  bool SaveSection(uint16_t handle) override;
  bool LoadSection(char* line, int32_t context) override;
  // The first volume starting at key (a byte position), or -1.
  int32_t FindItemByKey(int64_t key) override;
  // The MFT fragments window (all, or of the focused volume) and the
  // volume calculation's commands.
  bool HandleCommand(int32_t context, int32_t command, bool flag) override;
  // With "master=": the MFT fragments window's items.
  void AddResultMenuItems(std::vector<ScanMenuItem>& items, bool itemSelected) override;
  // The structure table with the fragments (and the pseudo fragments when
  // include), and the analysis candidate of the item's volume.
  bool GetResultLink(int32_t item, int64_t key, int32_t value, bool include, ScanLinkRecord& link) override;
  // The MFT tools of the FS Fragments dialog on its marks and candidate.
  int64_t FragmentListCommand(View* dialog, int32_t command, FragmentListContext& context) override;
  // "Load...": an MFT-run file loaded through the MFT Fragments window
  // into a table of the volume's own; the scan's table stays as it is.
  bool LoadVolumeFragments(View* owner, const ScanFragmentSelection& selection) override;
  // The fragments loaded for the volume of that start, cluster and record
  // size, or null.
  const MftFragTable* OwnFragmentsFor(int64_t start, uint32_t clusterSize, uint32_t recordSize) const;
  MftFragTable* OwnFragmentsFor(int64_t start, uint32_t clusterSize, uint32_t recordSize);

  bool FoundVolume(int32_t n, NtfsFoundVolume& out) const override;
  bool FoundRuns(int64_t start, uint32_t clusterSize, uint32_t recordSize,
                 std::vector<NtfsFoundRun>& out) const override;
  bool FoundFragments(const NtfsFoundQuery& query, NtfsFoundFragments& out) override;
  // Over the table loaded for the volume, else over the scan's own.
  bool CheckInFragmentsWindow(View* owner, const NtfsFoundQuery& query) override;
  // The fields and the length cell of the MFT fragments and pseudo
  // fragments of the structure table.
  using ScanModuleBase::ItemField;
  int64_t ItemField(const ScanTable& table, int32_t entry, int32_t code) override;
  int32_t FragmentCellText(const ScanTable& table, int32_t entry, int32_t column, const FsFragmentRow* row,
                           int32_t mode, int32_t subIndex, char16_t* buffer, int32_t capacity) override;

  NtfsScanState* State() { return ntfsState.get(); }
  const NtfsScanState* State() const { return ntfsState.get(); }
  // Copies the device scan's values into the state before it works.
  void Attach();
  // Replaces the state (a loaded log); results are published anew.
  void TakeState(std::unique_ptr<NtfsScanState> state);

  std::unique_ptr<NtfsScanState> ntfsState;
  uint32_t bytesPerSector = 0;
  NtfsCalcJob calcJob;  // the volume calculation under way
  int32_t structureRows = 0;  // fragments with an item in the structure table, as the last link filled it
  // The calculated position and the structure groups at the last re-check
  // of the groups' $MFT runs.
  int64_t calcPosSeen = 0;
  int32_t calcGroupsSeen = 0;
  // Tables loaded for single volumes, one per volume.
  struct OwnFragments {
    NtfsVolCandidate volume;
    MftFragTable table;
  };
  std::vector<OwnFragments> ownFragments;

 private:
  // Where the search of a block stands: the FILE and BAAD words from at
  // (the next one found already when wordKnown), then the INDX words from
  // indexAt.
  struct BlockSearch {
    const uint8_t* data = nullptr;
    uint32_t valid = 0;
    uint32_t available = 0;
    int64_t bufferSector = 0;
    uint32_t at = 0;
    uint32_t nextWord = 0;
    bool wordKnown = false;
    bool inIndex = false;
    uint32_t indexAt = 0;
    bool left = false;  // stopped at a record for the loop thread
  };
  // Searches on; with hold it stops before the first record it meets.
  void SearchRecords(BlockSearch& search, bool hold);
  BlockSearch held_;
  void Evaluate(bool complete);
  void FinishScan();
  // The $MFT runs of the structure groups walked: all of them when the
  // calculation went on since the last time, else the new groups.
  void RecheckFragmentGroups();
  bool recheckHeld_ = false;  // due once a block examined aside is finished
  // Steps the volume calculation, or starts a pass that is due; true
  // while it runs.
  bool Calculate();
  void SetResultItem(int32_t n);
  // The focused result row is one of this module's.
  bool FocusIsOwn() const;
  void ShowFragments(bool ofVolume);
  void OfferFragmentItems(const ScanFragmentSelection& selection, FragmentListContext& context) const;
  bool finished_ = false;
};

// Candidate n of the state as the NTFS volume reads a found volume.
bool NtfsFoundVolumeOf(const NtfsScanState& state, int32_t n, NtfsFoundVolume& out);
// What a scan state's own fragment table holds for a volume (the
// NtfsFoundVolumes answers without a table the user loaded): the runs of
// its volume, the fragments of the classes or marks asked, the MFT
// Fragments window over the table.
bool NtfsStateFoundRuns(const NtfsScanState& state, int64_t start, uint32_t clusterSize, uint32_t recordSize,
                        std::vector<NtfsFoundRun>& out);
bool NtfsStateFoundFragments(NtfsScanState& state, const NtfsFoundQuery& query, NtfsFoundFragments& out);
bool NtfsStateCheckInWindow(View* owner, NtfsScanState& state, MftFragTable& table, const NtfsFoundQuery& query,
                            uint32_t bytesPerSector);

// The maker of the scanner table and the section test.
ScanModuleBase* MakeNtfsScanModule(DeviceScanState& state);

}  // namespace zova
