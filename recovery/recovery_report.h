#pragma once
// The recovery report (a header describing source, selection and
// destination, the log's rows, the totals) and the file list (the rows of
// what a selection would recover, then its description and estimate).
// Neither file replaces an existing one unless the user says so, and
// neither may lie on the source.
#include <cstdint>
#include <string>

#include "recovery/recovery_run.h"

namespace zova {

// Offered in the last-used directory.
constexpr char kDefaultReportName[] = "rreport.txt";
constexpr char kDefaultListName[] = "filelist.txt";

// The report's switches, kept while the program runs.
struct RecoveryReportParams {
  std::u16string path;
  bool csv = true;
  bool logDirectories = true;
  bool logActions = true;
  bool errorPositions = false;
  bool crc32 = false;
  bool md5 = false;
  bool sha1 = false;
  bool sha256 = false;
};
RecoveryReportParams& RecoveryReportParamsInForce();

// Creates the list file at the path: refused on the source device, and an
// existing file is replaced only when the user says so. The handle, or
// kNoRecoveryFile after telling the user.
uint16_t RecoverCreateListFile(RecoveryRun& run, const std::u16string& path, bool& refused);

// Dialog, file, log fields and header; false when the user cancelled.
bool RecoveryReportBegin(RecoveryRun& run);
// The last row, the totals, and the file closed.
void RecoveryReportEnd(RecoveryRun& run);
bool RecoveryReportHeader(RecoveryRun& run);
void RecoveryReportTotals(RecoveryRun& run);

// The file list's name asked, its log fields set and the file created.
bool RecoverFileListOpen(RecoveryRun& run);
void RecoveryFileListEnd(RecoveryRun& run);
void RecoveryListClose(RecoveryRun& run);

}  // namespace zova
