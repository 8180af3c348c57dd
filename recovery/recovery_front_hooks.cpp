/*
 * Both functions reach one pointer through Installed(): it is null until set, and the object
 * behind it is never deleted here.
 */
#include "recovery/recovery_front_hooks.h"

namespace zova {
namespace {

RecoveryFrontHooks*& Installed() {
  static RecoveryFrontHooks* hooks = nullptr;
  return hooks;
}

}  // namespace

void SetRecoveryFrontHooks(RecoveryFrontHooks* hooks) { Installed() = hooks; }

RecoveryFrontHooks* RecoveryFrontHooksInstalled() { return Installed(); }

}  // namespace zova
