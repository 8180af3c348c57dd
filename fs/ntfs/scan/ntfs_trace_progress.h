#pragma once
// How far a trace of MFT fragments got, in the progress the NTFS search
// state holds: the full scan lends its status line; a state without one
// opens a window with the first text, which the outermost trace closes.
// The user interface installs the hooks; without them nothing is shown.
#include <cstdint>

#include "base/format.h"

namespace zova {

class Progress;
struct NtfsScanState;

struct NtfsTraceProgressHooks {
  // Opens the progress when it is null, then shows the formatted text.
  void (*show)(Progress*& progress, const char* format, const ArgRecord& args, int32_t percent);
  // Ends a progress the trace opened (owned), or clears the text of one it
  // was lent.
  void (*close)(Progress*& progress, bool owned);
};
void SetNtfsTraceProgressHooks(const NtfsTraceProgressHooks* hooks);

// Held by every trace call; the outermost one closes what its texts opened.
class NtfsTraceProgressScope {
 public:
  explicit NtfsTraceProgressScope(NtfsScanState& state);
  ~NtfsTraceProgressScope();
  NtfsTraceProgressScope(const NtfsTraceProgressScope&) = delete;
  NtfsTraceProgressScope& operator=(const NtfsTraceProgressScope&) = delete;

 private:
  NtfsScanState& state_;
};

// percent -1: the text alone.
void NtfsTraceProgressShow(NtfsScanState& state, const char* format, const ArgRecord& args, int32_t percent);

}  // namespace zova
