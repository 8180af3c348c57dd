/*
 * Hands the tracer a pair of hooks, one showing a formatted text with a percentage, the other
 * ending that display.
 */
#include "fs/ntfs/scan/ui/trace_progress_ui.h"

#include "fs/ntfs/scan/ntfs_trace_progress.h"
#include "ui/progress.h"

namespace zova {
namespace {

void Show(Progress*& progress, const char* format, const ArgRecord& args, int32_t percent) {
  ProgressEnsure(progress);
  if (progress) ProgressSetTextFmt(progress, TextPtr(format), args, percent);
}

// A progress that is not owned stays open for its holder, with only its text reset.
void Close(Progress*& progress, bool owned) {
  if (owned)
    ProgressClose(progress);
  else if (progress)
    ProgressSetText(progress, 0, -1);
}

// Static storage, since the installer passes on its address.
constexpr NtfsTraceProgressHooks kHooks = {Show, Close};

}  // namespace

void InstallNtfsTraceProgressUi() { SetNtfsTraceProgressHooks(&kHooks); }

}  // namespace zova
