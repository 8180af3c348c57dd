/*
 * Shows the fragments window through one stored hook and answers false while none is set.
 */
#include "scan/fs/ntfs_mft_window.h"

namespace zova {

namespace {

MftFragmentsWindowHook g_hook = nullptr;

}  // namespace

void SetMftFragmentsWindowHook(MftFragmentsWindowHook hook) { g_hook = hook; }

bool ShowMftFragments(View* owner, MftFragmentsWindowData& data) { return g_hook && g_hook(owner, data); }

}  // namespace zova
