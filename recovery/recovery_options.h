#pragma once
// The options dialogs' data records and their exchange with the options
// record, and the texts and tests of the record's source that the recovery
// engine and its dialogs share.
#include <cstdint>

#include "volume/recovery_options.h"

namespace zova {

// A date of the dialogs; year, month and day 0 = none.
struct RecoverDate {
  int32_t year = 0;
  uint16_t month = 0;
  uint16_t day = 0;
};

// The dialogs' data records, in the order of their controls.
struct RecoverSelectionData {
  int32_t markedOnly = 0;
  uint32_t selection = 0;  // the category control's bits
  int32_t alternateStreams = 0;
};

struct RecoverFilterData {
  int32_t nameOn = 0;
  char16_t* nameText = nullptr;  // the options' nameMasks
  int32_t sizeOn = 0;
  int64_t minSize = 0;
  int64_t maxSize = 0;
  int32_t dateOn = 0;
  RecoverDate from;
  RecoverDate to;
  int32_t idOn = 0;
  int64_t minId = 0;
  int64_t maxId = 0;
};

// Search for Files' list choice.
constexpr int32_t kRecoverListOnPanel = 0;
constexpr int32_t kRecoverMark = 1;
constexpr int32_t kRecoverUnmark = 2;

// The Recover dialog's record.
struct RecoverRecoverData {
  RecoverSelectionData selection;
  char16_t* destination = nullptr;
  RecoverFilterData filter;
  int32_t onlyDirectoriesWithFiles = 0;
  int32_t keepMarksOfExcluded = 0;
  int32_t createReport = 0;
  int32_t substituteNames = 0;
  int32_t utf8Names = 0;
  int32_t splitOn = 0;
  int64_t splitSize = 0;
  int32_t efsIndex = 0;
  int32_t calcInAdvance = 0;
  uint8_t alternateStreamsAvailable = 0;
};

void RecoverOptionsToData(const RecoveryOptions& options, RecoverSelectionData& selection, int32_t& listChoice,
                          RecoverFilterData& filter);
// The volume's listing takes the filters from the record when it applies
// them.
void RecoverDataToOptions(const RecoverSelectionData& selection, const RecoverFilterData& filter,
                          RecoveryOptions& options);
void RecoverOptionsToRecoverData(RecoveryOptions& options, char16_t* destination, RecoverRecoverData& data);
void RecoverRecoverDataToOptions(const RecoverRecoverData& data, RecoveryOptions& options);

// An empty date gives 0 and is valid; the end of the day is its last
// 100-ns unit.
bool RecoverDateToFileTime(const RecoverDate& date, bool endOfDay, int64_t& fileTime);
RecoverDate RecoverFileTimeToDate(int64_t fileTime);

// A single item is processed: the source is a file, or the scope is the
// focused directory or volume itself.
bool RecoverSourceFlags(const RecoveryOptions& options);
// The source is a directory walked as a tree.
bool RecoverDirectoryWalk(const RecoveryOptions& options);
// The text of the scope, at most maxUnits units; the units written.
int32_t RecoverScopeText(const RecoveryOptions& options, char16_t* buffer, int32_t maxUnits);

}  // namespace zova
