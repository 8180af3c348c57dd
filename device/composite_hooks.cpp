/*
 * Keeps one pointer to the installed composite hooks, null until set, for later lookup.
 */
#include "device/composite_hooks.h"

namespace zova {
namespace {

const CompositeHooks* g_compositeHooks = nullptr;

}  // namespace

void SetCompositeHooks(const CompositeHooks* hooks) { g_compositeHooks = hooks; }

const CompositeHooks* GetCompositeHooks() { return g_compositeHooks; }

}  // namespace zova
