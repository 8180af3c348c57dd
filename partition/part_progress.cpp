#include "partition/part_progress.h"

namespace zova {
namespace {

const PartProgressHooks* g_hooks = nullptr;

}  // namespace

void SetPartProgressHooks(const PartProgressHooks* hooks) { g_hooks = hooks; }

const PartProgressHooks* PartProgress() { return g_hooks; }

}  // namespace zova
