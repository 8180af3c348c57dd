/*
 * Moves the recovery options between the options record and the dialogs' data records, and
 * classifies the record's source. RecoverOptionsToRecoverData fills the Recover dialog's record,
 * building on RecoverOptionsToData; RecoverRecoverDataToOptions takes the edited record back
 * through RecoverDataToOptions. The name masks are not copied: dialog and options share one
 * buffer, and a pointer to it or null says whether the filter is on. The source tests at the end
 * combine the directory attribute with the scope.
 */
#include "recovery/recovery_options.h"

#include <string>

#include "base/codepage_case.h"
#include "base/datetime.h"
#include "base/dos_system.h"
#include "base/msgtext.h"
#include "base/strings.h"
#include "recovery/recovery_messages.h"

namespace zova {
namespace {

constexpr uint32_t kKindContainer = 0x10;           // sourceEntry attributes: a directory
constexpr uint32_t kDisplayVolume = 0x2000000;      // the focused item is the volume
constexpr uint32_t kDisplayNoMarkedNote = 0xC0000000;
constexpr int32_t kMessageUnits = 256;

void AppendText(std::u16string& out, uint16_t message) {
  char16_t text[kMessageUnits];
  const int32_t n = TextCopyWide(text, message, kMessageUnits - 1);
  out.append(text, size_t(n));
}

bool IsDirectorySource(const RecoveryOptions& o) { return o.sourceEntry.attributes & kKindContainer; }
bool MarkedOnly(const RecoveryOptions& o) { return o.selection & kRecoveryMarkedOnly; }

}  // namespace

// The end of a day is computed as hour 24, the next midnight, less one 100-ns unit: 5 March gives
// 23:59:59.9999999 of 5 March. A conversion that yields 0 counts as failed; fileTime is then 0 as
// for an empty date, and only the return value tells the two apart.
bool RecoverDateToFileTime(const RecoverDate& date, bool endOfDay, int64_t& fileTime) {
  fileTime = 0;
  if (date.year == 0 && date.month == 0 && date.day == 0) return true;
  DateTimeRec rec;
  rec.year = uint16_t(date.year);
  rec.month = date.month;
  rec.day = date.day;
  rec.hour = endOfDay ? 24 : 0;
  uint64_t t = DateTimeToFileTime(rec);
  if (endOfDay && t != 0) --t;
  fileTime = int64_t(t);
  return t != 0;
}

// The time of day is dropped, so an end-of-day limit comes back as the same date it was made from.
RecoverDate RecoverFileTimeToDate(int64_t fileTime) {
  if (fileTime == 0) return RecoverDate{};
  DateTimeRec rec;
  FileTimeToDateTime(&rec, uint64_t(fileTime));
  return RecoverDate{rec.year, rec.month, rec.day};
}

void RecoverOptionsToData(const RecoveryOptions& o, RecoverSelectionData& selection, int32_t& listChoice,
                          RecoverFilterData& filter) {
  selection = RecoverSelectionData{};
  filter = RecoverFilterData{};
  selection.markedOnly = MarkedOnly(o);
  selection.selection = o.selection;
  selection.alternateStreams = (o.selection & kRecoveryAlternateStreams) != 0;
  // Listing on the panel wins over unmark, which matters only when the panel is not chosen.
  listChoice = o.listOnPanel ? kRecoverListOnPanel : o.unmark == 0 ? kRecoverMark : kRecoverUnmark;
  filter.nameOn = o.nameFilter == o.nameMasks;
  // The dialog edits the options' own buffer, so o must outlive the data record.
  filter.nameText = const_cast<char16_t*>(o.nameMasks);
  filter.sizeOn = o.sizeFilterOn;
  filter.minSize = o.minSize;
  filter.maxSize = o.maxSize;
  filter.dateOn = o.dateFilterOn;
  filter.idOn = o.idFilterOn;
  filter.minId = o.minId;
  filter.maxId = o.maxId;
  // With no date filter and no stored limits the dialog is offered 1 January of this year to
  // today, while dateOn stays off. If the date cannot be read, both dates stay empty.
  if (!o.dateFilterOn && o.modifiedFrom == 0 && o.modifiedTo == 0) {
    uint16_t year = 0, month = 0, day = 0;
    if (DosGetDate(&year, &month, &day)) {
      filter.from = RecoverDate{year, 1, 1};
      filter.to = RecoverDate{year, month, day};
    }
  } else {
    filter.from = RecoverFileTimeToDate(o.modifiedFrom);
    filter.to = RecoverFileTimeToDate(o.modifiedTo);
  }
}

void RecoverDataToOptions(const RecoverSelectionData& selection, const RecoverFilterData& filter,
                          RecoveryOptions& o) {
  o.nameFilter = filter.nameOn ? o.nameMasks : nullptr;
  o.sizeFilterOn = filter.sizeOn != 0;
  o.minSize = filter.minSize;
  o.maxSize = filter.maxSize;
  o.dateFilterOn = filter.dateOn != 0;
  RecoverDateToFileTime(filter.from, false, o.modifiedFrom);
  RecoverDateToFileTime(filter.to, true, o.modifiedTo);
  o.idFilterOn = filter.idOn != 0;
  o.minId = filter.minId;
  o.maxId = filter.maxId;
  if (o.nameFilter) WideUpcaseInPlace(o.nameMasks, WStrLenMax(o.nameMasks, kRecoveryNameMaskUnits - 1));
  o.fileRef = nullptr;
  // Only kRecoveryMarkedOnly can survive this step: in recover mode the record's own, otherwise
  // the dialog's. The category bits are added below.
  if (o.recoverMode) {
    o.selection &= kRecoveryMarkedOnly;
  } else {
    o.selection = selection.markedOnly ? kRecoveryMarkedOnly : 0;
  }
  o.directoryWalk = RecoverDirectoryWalk(o);
  o.selection |= selection.selection;
  // The category bits may still carry the old streams bit, so it is cleared before the separate
  // check box sets it.
  o.selection &= ~kRecoveryAlternateStreams;
  if (selection.alternateStreams) o.selection |= kRecoveryAlternateStreams;
}

void RecoverOptionsToRecoverData(RecoveryOptions& o, char16_t* destination, RecoverRecoverData& d) {
  int32_t listChoice = 0;
  d = RecoverRecoverData{};
  RecoverOptionsToData(o, d.selection, listChoice, d.filter);
  // Makes the later RecoverDataToOptions keep the record's marked-only bit.
  o.recoverMode = 1;
  // This field and the next have the opposite sense in the options; RecoverRecoverDataToOptions
  // inverts them again.
  d.onlyDirectoriesWithFiles = !o.dirsWithoutFiles;
  d.keepMarksOfExcluded = !o.clearExcludedMarks;
  d.destination = destination;
  d.createReport = o.createReport;
  d.substituteNames = o.substituteNames;
  d.utf8Names = o.utf8Names;
  d.splitOn = o.splitSize > 0;
  d.splitSize = o.splitSize;
  d.efsIndex = o.efsMode;
  d.calcInAdvance = o.calcInAdvance;
  d.alternateStreamsAvailable = (o.present & kRecoveryAlternateStreams) != 0;
}

void RecoverRecoverDataToOptions(const RecoverRecoverData& d, RecoveryOptions& o) {
  RecoverDataToOptions(d.selection, d.filter, o);
  o.dirsWithoutFiles = !d.onlyDirectoriesWithFiles;
  o.clearExcludedMarks = !d.keepMarksOfExcluded;
  // Has to follow RecoverDataToOptions, which sets the bit from the check box alone.
  if (!d.alternateStreamsAvailable) o.selection &= ~kRecoveryAlternateStreams;
  o.createReport = d.createReport != 0;
  o.substituteNames = d.substituteNames != 0;
  o.utf8Names = d.utf8Names != 0;
  // A split size of 0 stands for no splitting, so switching it off also forgets the size.
  o.splitSize = d.splitOn ? d.splitSize : 0;
  o.efsMode = d.efsIndex;
  o.calcInAdvance = d.calcInAdvance != 0;
}

bool RecoverSourceFlags(const RecoveryOptions& o) {
  return !IsDirectorySource(o) || o.scope == kRecoveryScopeDirectory || o.scope == kRecoveryScopeDirectoryOrVolume;
}

// Not the opposite of RecoverSourceFlags: a directory with scope kRecoveryScopeDirectory satisfies
// both.
bool RecoverDirectoryWalk(const RecoveryOptions& o) {
  return IsDirectorySource(o) && o.scope != kRecoveryScopePanelFiles;
}

int32_t RecoverScopeText(const RecoveryOptions& o, char16_t* buffer, int32_t maxUnits) {
  std::u16string text;
  const uint32_t display = o.sourceEntry.displayFlags;
  if (!IsDirectorySource(o)) {
    AppendText(text, kMsgScopeFile);
  } else if (o.scope == kRecoveryScopeDirectory || o.scope == kRecoveryScopeDirectoryOrVolume) {
    AppendText(text, (display & kDisplayVolume) ? kMsgScopeVolume : kMsgScopeDirectory);
    // The note is left out only when both bits of the mask are set; one alone still adds it.
    if (MarkedOnly(o) && (display & kDisplayNoMarkedNote) != kDisplayNoMarkedNote) AppendText(text, kMsgScopeMarked);
  } else if (o.scope == kRecoveryScopePanelFiles) {
    AppendText(text, kMsgScopePanelFiles);
    if (MarkedOnly(o)) AppendText(text, kMsgScopeMarked);
  } else {
    AppendText(text, MarkedOnly(o) ? kMsgScopeAllMarkedFrom : kMsgScopeAllFrom);
  }
  return WStrLCopy(buffer, text.c_str(), maxUnits);
}

}  // namespace zova
