#pragma once
// The base of every scanner of a device scan: the raw signature search, the
// file-system scanners and the RAID calculation. A module belongs to one
// DeviceScanState, sits in one of its slots, receives the blocks the
// full-scan loop reads, keeps its findings as result items on up to three
// pages and publishes them to the merged results list. The volumes see it
// through the ScanModule interface of the volume core.
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "base/msgtext.h"
#include "scan/scan_block.h"
#include "scan/scan_state.h"
#include "scan/scan_table.h"
#include "volume/scan_results.h"

namespace zova {


// The display names by kind: a file system's scanner goes by the file
// system's name; "" for a kind nobody registered.
const char* ScanModuleKindName(int32_t kind);

constexpr int32_t kScanItemDataBytes = 28;
constexpr uint16_t kScanQualityNone = 1001;
constexpr int32_t kScanResultPages = 3;
constexpr int32_t kScanPageHidden = 3;
constexpr int32_t kScanHeaderRecords = 3;
constexpr int32_t kScanResultStep = 4096;
// More results than any scanner's tables can produce; an item number beyond
// it is refused rather than allocated for.
constexpr int32_t kScanMaxResultItems = 1 << 20;
constexpr int32_t kScanStatusUnits = 64;
// A progress line's arguments: a name pointer (a 64-bit slot) and twelve
// numbers at most.
constexpr int32_t kScanProgressArgBytes = 56;

// A scanner's result record, shared with the merged results list.
struct ScanResultItem {
  bool header = false;  // one of the three page headers of the display list
  uint8_t flag = 0;
  ScanModuleBase* owner = nullptr;
  int32_t itemNumber = 0;
  int32_t page = 0;  // 0 main, 1 additional, 2 rest, 3 hidden
  bool changed = false;
  bool listed = false;  // owned by the merged results list
  int64_t start = 0;    // a header's title message id
  int32_t pageCount = 0;  // a header's item count, kept by the merged list
  int64_t size = 0;
  int64_t checks = 0;
  int64_t files = 0;
  std::array<uint16_t, 4> quality = {};  // quality1..quality4, per mille; 1001 none
  bool updated = false;
  std::array<uint8_t, kScanItemDataBytes> data = {};
  bool operator==(const ScanResultItem&) const = default;
};

// The values a scanner gives one result.
struct ScanItemValues {
  int64_t start = 0;
  int64_t size = 0;
  int64_t checks = 0;
  int64_t files = 0;
  const uint8_t* data = nullptr;
  int32_t dataLength = 0;  // at most kScanItemDataBytes; 0 keeps the old data
  std::array<int32_t, 4> quality = {-1, -1, -1, -1};  // quality1..quality4; negative: none
};

// The page word of ScanModuleSetResultItem: bits 0-1 the page, bit 2 the
// flag; negative keeps both.
constexpr int32_t kScanPageWordFlag = 0x04;

// GetResultLink without a key.
constexpr int64_t kScanNoKey = -1;

// What a volume opened from a result keeps of it.
constexpr int32_t kScanLinkSubNone = -1;
constexpr int32_t kScanLinkSubWholeList = -10;
struct ScanLinkRecord {
  ScanModuleBase* module = nullptr;
  int32_t item = -1;
  int32_t value = 0;
  ScanTable* table = nullptr;
  int32_t subIndex = kScanLinkSubNone;
  std::array<uint8_t, 32> subclassArea = {};
};

// One fragment of a row of the FS Fragments list.
struct FsFragmentPiece {
  int64_t position = 0;  // bytes
  int32_t first = 0;     // the pair (first, second - first) is shown
  int32_t second = 0;
  int32_t extra = 0;
};
// A row of the FS Fragments list as the cell texts read it.
struct FsFragmentRow {
  int32_t entry = -1;  // the scan-table entry the row belongs to
  int32_t count = 0;
  int64_t total = 0;
  int32_t first = 0;
  int32_t second = 0;
  const FsFragmentPiece* fragments = nullptr;
  int32_t fragmentCount = 0;
};

// A menu item a scanner offers; the user interface adds it to its menu.
struct ScanMenuItem {
  TextArg text = 0;
  uint16_t command = 0;
  bool enabled = true;
};

class ScanFragmentSelection;

// What the FS Fragments dialog hands its scanner with a command of its menu.
struct FragmentListContext {
  ScanFragmentSelection* selection = nullptr;  // the dialog's rows, table and candidate
  // kCmdFragScannerItems: the dialog's own items the scanner enables, and
  // its own items, added at the end of the menu.
  std::vector<uint16_t> enable;
  std::vector<ScanMenuItem> items;
};

// A parameter block of the Scan Parameters dialog for one module.
class ScanParamBlock {
 public:
  virtual ~ScanParamBlock() = default;
};

// ItemField codes of the base.
constexpr int32_t kItemFieldEntry = 0;
constexpr int32_t kItemFieldPosition = 1;
constexpr int32_t kItemFieldParameter = 2;
constexpr int32_t kItemFieldCluster = 3;
constexpr int32_t kItemFieldNumber = 4;
constexpr int32_t kItemFieldLength = 5;
constexpr int32_t kItemFieldSize = 12;
constexpr int32_t kItemFieldEnd = 14;

// Where a module examines the next block of data.
enum class BlockExamination {
  kLoopThread,  // it may read the device, publish results or touch what others share
  kSideBySide,  // only its own state, the block's bytes (read-only) and the settings;
                // the rest waits for FinishBlockExamination
};

// The part of a block a side-by-side examination left for
// FinishBlockExamination: the block's bytes, its valid and filled bytes,
// the device position of its first byte and the sector size.
struct HeldScanBlock {
  const uint8_t* data = nullptr;
  uint32_t valid = 0;
  uint32_t filled = 0;
  int64_t position = 0;
  uint32_t sectorBytes = 0;
};

class ScanModuleBase : public ScanModule {
 public:
  ScanModuleBase(DeviceScanState& state, int32_t kind);
  ScanModuleBase(const ScanModuleBase&) = delete;
  ScanModuleBase& operator=(const ScanModuleBase&) = delete;
  // Unregisters from its slot and frees the result lists and the attached
  // view.
  ~ScanModuleBase() override;

  // The operations of a scanner, with what the base does.
  virtual int64_t MemoryUsage(bool /*quick*/) { return 0; }
  // Items of the result menu; itemSelected: the menu belongs to a row.
  virtual void AddResultMenuItems(std::vector<ScanMenuItem>& /*items*/, bool /*itemSelected*/) {}
  // Empty text.
  virtual int32_t GetName(char16_t* buffer, int32_t capacity) const;
  // The name, a space and the number; without name only the number.
  virtual int32_t FormatItemName(int32_t item, char16_t* buffer, bool withName, int32_t capacity) const;
  // Column 0 the item's name, others empty.
  virtual int32_t FormatColumn(const ScanResultItem& item, int32_t column, char16_t* buffer, int32_t capacity) const;
  // Whether the module writes the size cell of a result of size 0.
  virtual bool FormatsZeroSize() const { return false; }
  virtual int32_t FormatProgress(int32_t item, uint32_t flags, char16_t* buffer, int32_t capacity) const;
  // A header: handled, false; otherwise not handled, true.
  virtual bool OpenResult(int32_t item, bool header, bool& handled);
  virtual void CalculateResults() {}
  virtual bool TakeParams(bool /*apply*/, std::unique_ptr<ScanParamBlock>& /*block*/) { return true; }
  // Resets for a new calculation; the length of the status text.
  virtual int32_t InitResults();
  virtual void ClearChanged() {}
  virtual int64_t Refresh(bool /*force1*/, bool /*force2*/, int64_t argument) { return argument; }
  virtual bool HandleCommand(int32_t /*context*/, int32_t /*command*/, bool /*flag*/) { return false; }
  // The next block does not continue the previous one.
  virtual void PositionJumped() {}
  virtual void BeginRange() {}
  virtual void PrepareResults() {}
  // A block of bytes or a call between blocks; the block's bytes are the
  // module's to read until it returns (or, examined side by side, until
  // FinishBlockExamination). True: the module has more to do before the
  // next block.
  virtual bool ProcessBlock(const ScanBlock& /*block*/) { return false; }
  // Asked before each block of data is handed over; kSideBySide lets
  // ProcessBlock for it run on a worker thread beside other modules'.
  virtual BlockExamination NextBlockExamination() const { return BlockExamination::kLoopThread; }
  // On the loop thread once every module examined the block, for each that
  // examined it side by side: what its examination left for this thread
  // (device reads, results), over the same block's bytes. The two together
  // give what ProcessBlock alone gives.
  virtual void FinishBlockExamination() {}
  virtual void EnsureCalculated(bool /*flag*/, Progress* /*progress*/) {}
  virtual int64_t FoundCount() { return 0; }
  virtual bool SaveSection(uint16_t /*handle*/) { return false; }
  virtual bool LoadSection(char* /*line*/, int32_t /*context*/) { return false; }
  virtual int32_t FindItemByKey(int64_t /*key*/) { return -1; }
  virtual bool GetResultLink(int32_t item, int64_t key, int32_t value, bool include, ScanLinkRecord& link);
  // Result bit 0: the marks changed, the rows are built again; bit 1: the
  // class boxes are set anew.
  virtual int64_t FragmentListCommand(View* /*dialog*/, int32_t /*command*/, FragmentListContext& /*context*/) {
    return 0;
  }
  virtual void FragmentListRowCount(View* /*dialog*/, int32_t& /*count*/) {}
  // After the FS Fragments dialog ended with "Load...": the fragments of
  // the selection's volume replaced by ones the user loads from a file,
  // into a table of the volume's own. True when the user chose them.
  virtual bool LoadVolumeFragments(View* /*owner*/, const ScanFragmentSelection& /*selection*/) { return false; }
  virtual int64_t ItemField(const ScanTable& table, int32_t entry, int32_t code);
  virtual int32_t FragmentCellText(const ScanTable& table, int32_t entry, int32_t column, const FsFragmentRow* row,
                                   int32_t mode, int32_t subIndex, char16_t* buffer, int32_t capacity);

  // The volume core's view.
  int32_t Kind() const override { return kind; }
  // A result's fragments come from the scan table its result link names.
  bool ResultLink(int32_t resultIndex, ScanResultLink& link) override;
  int32_t FindResult(int64_t key) override { return FindItemByKey(key); }
  int64_t ItemField(int32_t /*item*/, int32_t /*field*/) const override { return 0; }
  bool TakesUnmarked() const override { return false; }
  std::unique_ptr<FsFragmentSelection> BuildSelection(const ScanResultLink& link, bool unmarked) override;
  void ClearFragmentMarks() override;

  bool active = false;
  // Set by the full-scan loop while ProcessBlock runs beside others' and
  // FinishBlockExamination follows it.
  bool examiningAside = false;
  int32_t kind = 0;
  int32_t fsType = 0;
  uint32_t calcCapabilities = 0;  // kCalcOptFsStructures, kCalcOptRawSignatures
  DeviceScanState* ownerState = nullptr;
  bool calcPending = false;
  bool calcUrgent = false;
  int64_t calculatedBytes = 0;
  int64_t partialCalcBytes = 0;
  int64_t calcItemCount = 0;
  uint16_t progressPhase = 0;
  std::array<uint8_t, kScanProgressArgBytes> progressText = {};
  int32_t progressValue = -1;
  uint32_t progressTickAt = 0;
  int32_t progressTick = 0;
  bool progressChanged = false;
  char16_t statusText[kScanStatusUnits] = {};
  bool ownCoverage = false;
  bool ownCoverageActive = false;
  int64_t ownPositionBytes = 0, ownStepBytes = 0, ownBlockBytes = 0;
  ScanModuleTrack moduleTrack;
  uint32_t pendingModuleTrackFlags = 0;
  uint32_t dataVersion = 0;
  uint32_t sectionVersion = 0;
  uint32_t overlapNeed = 0;
  ScanResultItem* resultItems = nullptr;  // base/mem blocks
  int32_t resultCapacity = 0;
  int32_t resultCount = 0;
  bool resultListChanged = false;
  ScanResultItem* displayItems = nullptr;  // headers at 2 - page, item n at n + 3
  int32_t displayCapacity = 0;             // records, headers included
  int32_t displayCount = 0;
  uint16_t openPages = 0;
  std::array<uint8_t, 32> subclassArea = {};
  std::unique_ptr<View, void (*)(View*)> attachedView{nullptr, nullptr};
  using ScanModule::ItemField;
};

// Registers a new module in the first free slot of its state. Null (the
// module destroyed) when the kind is not 0-9, when a module of the kind is
// registered or when the ten slots are taken.
ScanModuleBase* ScanModuleInit(std::unique_ptr<ScanModuleBase> module);
// Unregisters and frees.
void ScanModuleDone(ScanModuleBase* module);

// The item's number, or -1 when nothing changed, the module has no pages,
// the data is longer than 28 bytes, the number is out of bounds or the list
// could not grow (the state then notes memoryShort). A size reaching past
// the device's end is cut there.
int32_t ScanModuleSetResultItem(ScanModuleBase& module, int32_t item, const ScanItemValues& values, int32_t pageWord);
// Hides the items first .. first + count - 1 (count 0: to the end).
bool ScanModuleFinishResults(ScanModuleBase& module, int32_t first, int32_t count);
// Records null: moves the items to the hidden page.
bool ScanItemsUpdate(ScanModuleBase& module, int32_t first, const ScanResultItem* records, int32_t count);
// Copies the changed results of every module into its display list.
void ScanStatePublishResults(DeviceScanState& state);
void ScanModuleAddResultPage(ScanModuleBase& module, int32_t page, uint16_t title);
void ScanModuleMarkPages(ScanModuleBase& module);
int32_t ScanModuleResetStatus(ScanModuleBase& module);
void ScanModuleProgressTick(ScanModuleBase& module, int32_t textId, const uint8_t* args, int32_t percent,
                            int32_t argLength);
void ScanModuleCompleteProgress(ScanModuleBase* module, DeviceScanState& state);

// The base of GetResultLink: an empty link to the item (found by key when
// item is negative); false.
bool ScanModuleGetResultLink(ScanModuleBase& module, int32_t item, int64_t key, int32_t value, ScanLinkRecord& link);
int64_t ScanModuleItemField(ScanModuleBase& module, const ScanTable& table, int32_t entry, int32_t code);
int32_t ScanModuleFragmentCellText(ScanModuleBase& module, const ScanTable& table, int32_t entry, int32_t column,
                                   const FsFragmentRow* row, int32_t mode, int32_t subIndex, char16_t* buffer,
                                   int32_t capacity);

// The calculation options box; command word kCalcOptionsChosen with the
// chosen kinds, 0 on Cancel or when no calculation can be offered.
constexpr uint32_t kCalcOptionsChosen = 0x10;
constexpr uint32_t kCalcOptionLong = 0x08;
bool ScanOptionsMenu(View* owner, ScanModuleBase& module, uint32_t& command);

}  // namespace zova
