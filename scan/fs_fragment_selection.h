#pragma once
// FS-fragment selection: the view of one scanner's fragments (the records
// of its scan table) that a volume opened from a scan result carries:
// sorted, filtered, each fragment classed relative to one candidate volume,
// with the user's marks. The marks decide which fragments the volume
// assembly uses. Marks live in the scan table (bit 30 of the item words),
// so two selections on one table share them; a selection owns only its rows
// and its saved marks.
//
// Classes: 0x200 the best, 0x08 correct, 0x20 related, 0x04 unknown,
// 0x02 extraneous, 0x01 disabled, 0x10 small.
#include <cstdint>
#include <vector>

#include "volume/scan_results.h"

namespace zova {

class DeviceScanState;
class ScanModuleBase;
struct ScanCandidate;
struct ScanLinkRecord;
struct ScanTable;

constexpr uint32_t kFsClassBest = 0x200;
constexpr uint32_t kFsClassCorrect = 0x08;
constexpr uint32_t kFsClassRelated = 0x20;
constexpr uint32_t kFsClassUnknown = 0x04;
constexpr uint32_t kFsClassExtraneous = 0x02;
constexpr uint32_t kFsClassDisabled = 0x01;
constexpr uint32_t kFsClassSmall = 0x10;
constexpr uint32_t kFsClassesDefault = 0x22C;   // best, correct, related, unknown
constexpr uint32_t kFsClassesNoCandidate = 0x06;

// Data columns (sort codes) of the fragment rows.
enum FsFragmentColumn : int32_t {
  kFsColumnNone = -1,
  kFsColumnRecord = 0,
  kFsColumnPosition = 1,
  kFsColumnParameter = 2,
  kFsColumnCluster = 3,
  kFsColumnNumber = 4,
  kFsColumnLength = 5,
  kFsColumnMaxFiles = 6,
  kFsColumnMaxCluster = 7,
  kFsColumnReferences = 8,
  kFsColumnVolumeStart = 9,
  kFsColumnCheck = 10,
  kFsColumnLast = kFsColumnCheck,
};

struct FsFragmentCriteria {
  int32_t sortColumn = kFsColumnNone;
  bool descending = false;
  uint32_t markedClasses = 0;  // marked when a build resets the marks
  uint32_t shownClasses = 0;
  int32_t candidateIndex = -1;
  uint32_t clusterValue = 0;    // 0 any; else other set values are foreign
  uint32_t parameterValue = 0;  // likewise
  bool filterOn = false;
  // The filter's bounds, all inclusive; 0 for a maximum or a number: none.
  int32_t minLength = 0;
  int32_t maxLength = 0;
  int64_t minPosition = 0;  // bytes
  int64_t maxPosition = 0;
  int32_t lowNumber = 0;
  int32_t highNumber = 0;
  uint32_t clusterSize = 0;
};

// Values a link may carry to restore an earlier choice.
struct FsFragmentSavedCriteria {
  bool valid = false;
  uint32_t markedClasses = 0;
  uint32_t shownClasses = 0;
  uint32_t clusterValue = 0;
  uint32_t parameterValue = 0;
};

// Bit i: the mark of item i.
struct FsFragmentMarksBitmap {
  int32_t count = 0;
  std::vector<uint8_t> bits;
};

// A row: a record (sub-index kFsRowRecord, the reference is the record), or
// a group's k-th record (k = 0 its first): reference >= 0 a member index of
// the candidate, < 0 the one's complement of a group index.
constexpr uint16_t kFsRowRecord = 0xFFFF;
struct FsFragmentListRow {
  int32_t reference = 0;
  uint16_t subIndex = kFsRowRecord;
};

// What a scan result's link gives the selection.
struct FsFragmentLink {
  ScanModuleBase* scanner = nullptr;
  ScanTable* table = nullptr;
  uint8_t flag = 0;
  int32_t item = -1;
  int32_t candidate = -1;
  const char16_t* title = nullptr;  // null: none
  FsFragmentSavedCriteria saved;
  uint32_t classMask = 0;  // non-zero: the classes marked and shown
  bool flatList = false;   // the scanner's records carry their own class words
  bool smallPending = false;  // the small records are left out until asked for
};

// The FS Fragments link of a scanner's result link: its table, the result
// and the candidate volume the result stands for.
FsFragmentLink FsFragmentLinkOf(const ScanLinkRecord& record);

constexpr int32_t kFsSelectionTitleUnits = 256;

class ScanFragmentSelection : public FsFragmentSelection {
 public:
  // FsFragmentSelection.
  int32_t ItemCount() const override { return int32_t(rows.size()); }
  Item ItemLookup(int32_t item) const override;
  int32_t CellText(int32_t row, int32_t value, char16_t* out, int32_t capacity) const override;
  ScanModule* Module() const override;
  int32_t ViewMode() const override { return flatList ? 1 : 0; }
  void SaveMarks() override;
  void RestoreMarks() override;

  bool built = false;
  ScanModuleBase* scanner = nullptr;
  DeviceScanState* state = nullptr;
  uint8_t linkFlag = 0;
  bool hasTitle = false;
  int32_t itemIndex = -1;
  char16_t title[kFsSelectionTitleUnits] = {};
  ScanTable* table = nullptr;
  int32_t candidateIndex = -1;
  ScanCandidate* candidate = nullptr;
  std::vector<FsFragmentListRow> rows;
  FsFragmentCriteria criteria;
  FsFragmentSavedCriteria saved;
  bool flatList = false;
  bool smallPending = false;
  FsFragmentMarksBitmap savedMarks;
};

// Fills an empty selection from the link and collects its rows; non-zero
// cluster or parameter values replace the criteria's. presence, when
// given: [0] the classes of marked rows, [1] the classes that exist.
void FsFragmentSelectionBuild(ScanFragmentSelection& selection, const FsFragmentLink& link, uint32_t clusterValue,
                              uint32_t parameterValue, bool resetMarks, uint32_t* presence);
void FsFragmentSelectionFree(ScanFragmentSelection& selection);

struct FsFragmentItem {
  int32_t record = -1;
  bool marked = false;
  bool hasReference = false;
  uint32_t referenceValue = 0;
};
FsFragmentItem FsFragmentItemLookup(const ScanFragmentSelection& selection, const FsFragmentListRow& row);

void FsFragmentSelectionSaveMarks(ScanFragmentSelection& selection);
void FsFragmentSelectionRestoreMarks(ScanFragmentSelection& selection);
// Unmarks every item (the marked count follows).
void FsFragmentSelectionClearMarks(ScanTable& table);
void FsFragmentMarksToBitmap(const ScanTable* table, FsFragmentMarksBitmap& bitmap);
// Only when the item count is the bitmap's; the marked count is recounted.
void FsFragmentMarksFromBitmap(ScanTable* table, const FsFragmentMarksBitmap& bitmap);
void FsFragmentMarksBitmapFree(FsFragmentMarksBitmap& bitmap);

void FsFragmentCriteriaInit(FsFragmentCriteria& criteria, const FsFragmentSavedCriteria* saved,
                            const ScanTable* table, int32_t candidateIndex);

// The row builder. unmark: classes whose rows lose their marks; presence as
// for the build.
struct FsFragmentCollect {
  ScanModuleBase* scanner = nullptr;
  ScanTable* table = nullptr;
  const ScanCandidate* candidate = nullptr;
  int32_t candidateIndex = -1;
  const FsFragmentCriteria* criteria = nullptr;
  bool resetMarks = false;
  bool onlyMarked = false;
  bool flatList = false;
  uint32_t unmarkClasses = 0;
  uint32_t* presence = nullptr;
};
void FsFragmentSelectionCollect(const FsFragmentCollect& collect, std::vector<FsFragmentListRow>& rows);

int32_t FsFragmentRowRecord(const ScanTable& table, const ScanCandidate* candidate, const FsFragmentListRow& row);
// Mode 0 set, 1 clear, 2 toggle; true when the mark changed. Records
// without an item word (small records) cannot be marked.
bool FsFragmentRowSetMark(ScanTable& table, const ScanCandidate* candidate, const FsFragmentListRow& row,
                          int32_t mode);
int32_t FsFragmentRowCellText(const ScanFragmentSelection& selection, int32_t row, int32_t column, char16_t* out,
                              int32_t capacity);
// A row < 0: the record alone.
int32_t FsFragmentSelectionCellText(const ScanFragmentSelection& selection, int32_t row, int32_t record,
                                    int32_t column, char16_t* out, int32_t capacity);
bool FsFragmentRecordPassesFilter(const FsFragmentCriteria& criteria, const ScanTable& table, int32_t record);

}  // namespace zova
