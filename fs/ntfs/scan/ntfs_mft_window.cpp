/*
 * Holds one process-wide pointer per hook and forwards calls to it; while a pointer is null, as at
 * the start, showing returns false and running a tool does nothing.
 */
#include "fs/ntfs/scan/ntfs_mft_window.h"

namespace zova {

namespace {

MftFragmentsWindowHook g_hook = nullptr;
MftToolHook g_toolHook = nullptr;

}  // namespace

void SetMftFragmentsWindowHook(MftFragmentsWindowHook hook) { g_hook = hook; }

bool ShowMftFragments(View* owner, MftFragmentsWindowData& data) { return g_hook && g_hook(owner, data); }

void SetMftToolHook(MftToolHook hook) { g_toolHook = hook; }

void RunMftTool(View* owner, const MftToolRequest& request) {
  if (g_toolHook) g_toolHook(owner, request);
}

}  // namespace zova
