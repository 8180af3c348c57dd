/*
 * Counts nested traces in the state, passes their texts to the installed hooks, and lets the scope
 * that brings the depth back to 0 close the progress.
 */
#include "fs/ntfs/scan/ntfs_trace_progress.h"

#include "fs/ntfs/scan/ntfs_scan_state.h"

namespace zova {
namespace {

const NtfsTraceProgressHooks* g_hooks = nullptr;

}  // namespace

void SetNtfsTraceProgressHooks(const NtfsTraceProgressHooks* hooks) { g_hooks = hooks; }

NtfsTraceProgressScope::NtfsTraceProgressScope(NtfsScanState& state) : state_(state) { ++state_.trace.depth; }

NtfsTraceProgressScope::~NtfsTraceProgressScope() {
  NtfsTraceShown& t = state_.trace;
  if (--t.depth > 0 || !t.shown) return;
  if (g_hooks) g_hooks->close(state_.progress, t.opened);
  t.shown = t.opened = false;
}

void NtfsTraceProgressShow(NtfsScanState& state, const char* format, const ArgRecord& args, int32_t percent) {
  if (!g_hooks || state.trace.depth <= 0) return;
  NtfsTraceShown& t = state.trace;
  // Noted before show, which fills a null progress and would hide who opened it.
  if (!state.progress) t.opened = true;
  g_hooks->show(state.progress, format, args, percent);
  t.shown = true;
}

}  // namespace zova
