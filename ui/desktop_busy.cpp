/*
 * Finds out whether a window's panels are idle and keeps at most one command for later when they
 * are not. DesktopIdleOrDefer asks through DesktopQueryBusy and may store the command with its
 * target; DesktopRunDeferred, which Desktop::IdleWork reaches by way of RunDeferred, takes it out
 * and runs it. A separate counter, raised and lowered together with the tab bar's busy state,
 * marks longer busy stretches. Guard flags in the desktop stop the query and the deferred run from
 * re-entering themselves.
 */
#include "ui/desktop.h"
#include "ui/multi_panel.h"
#include "ui/panel_window.h"
#include "ui/tab_bar.h"
#include "ui/view_state.h"

namespace zova {
namespace {

constexpr uintptr_t kBusyActiveOnly = 1;
constexpr uintptr_t kBusyFlag = 2;

// What the deferral waits for: the panel's content, else the panel.
View* PanelBinding(PanelWindow* panel) {
  if (auto* view = dynamic_cast<ViewPanelWindow*>(panel); view && view->content) return view->content;
  return panel;
}

// Clears a guard however the guarded call ends.
class GuardFlag {
 public:
  explicit GuardFlag(bool& flag) : flag_(flag) { flag_ = true; }
  // Sets false and does not restore an earlier value, so a guard may only be made on a flag found
  // clear; the users below test theirs first.
  ~GuardFlag() { flag_ = false; }
  GuardFlag(const GuardFlag&) = delete;
  GuardFlag& operator=(const GuardFlag&) = delete;

 private:
  bool& flag_;
};

}  // namespace

bool DesktopQueryBusy(Desktop* desktop, bool activeOnly, bool flag, View** content) {
  if (content) *content = nullptr;
  bool& guard = desktop->queryGuard[activeOnly ? 1 : 0];
  // A query that comes back into the same form while it runs is answered as idle, which ends the
  // recursion. The two forms have separate guards, so one may run inside the other.
  if (guard) return true;
  GuardFlag running(guard);
  MultiPanelWindow* window = activeOnly ? desktop->activeWindow : DesktopActiveWindowEx(desktop, false);
  if (!window || DesktopIndexOf(desktop, window) < 0) return true;
  // The two bits combine: DesktopIdleOrDefer sends 3, DesktopIdleCheck 1 and DesktopPanelsIdle 0.
  const uintptr_t info = (activeOnly ? kBusyActiveOnly : 0) | (flag ? kBusyFlag : 0);
  for (PanelWindow* panel : window->slots) {
    // A non-zero answer means busy. The first such panel ends the walk, so later slots are not
    // asked.
    if (!panel || panel->HandleCommand(kCmdBusyQuery, info) == 0) continue;
    if (content) *content = PanelBinding(panel);
    return false;
  }
  return true;
}

bool DesktopPanelsIdle(Desktop* desktop) { return DesktopQueryBusy(desktop, false, false, nullptr); }

bool DesktopIdleOrDefer(Desktop* desktop, View* target, uint16_t command, uintptr_t info) {
  // Read before the query, because a panel may disable the desktop while answering; only a desktop
  // disabled in that way gets the command stored.
  const bool wasEnabled = ViewIsEnabled(desktop);
  View* content = nullptr;
  if (DesktopQueryBusy(desktop, true, true, &content)) return true;
  const bool disabledByQuery = wasEnabled && !ViewIsEnabled(desktop);
  // There is one slot: a command already waiting is kept and the new one is not stored. The result
  // is false in either case, so it does not tell whether the command was kept.
  if (disabledByQuery && desktop->deferralAllowed && desktop->deferredCommand == 0 && command != 0) {
    desktop->deferredTarget = target;
    desktop->deferredCommand = command;
    desktop->deferredInfo = info;
    desktop->deferredWaitsFor = content;
  }
  return false;
}

bool DesktopIdleCheck(Desktop* desktop) { return DesktopQueryBusy(desktop, true, false, nullptr); }

bool DesktopIsDeferredFor(const Desktop* desktop, const View* content) {
  // The test of content keeps a null argument from matching a deferral that recorded no content.
  return desktop->deferredCommand != 0 && content && desktop->deferredWaitsFor == content;
}

bool DesktopRunDeferred(Desktop* desktop) {
  if (desktop->deferredGuard) return false;
  GuardFlag running(desktop->deferredGuard);
  MultiPanelWindow* active = DesktopActiveWindowEx(desktop, false);
  const bool worked = active && active->IdleStep();
  if (desktop->deferredCommand != 0 && desktop->deferredTarget && !desktop->runningDeferred) {
    GuardFlag deferred(desktop->runningDeferred);
    const uint16_t command = desktop->deferredCommand;
    View* target = desktop->deferredTarget;
    // The slot is emptied before the command runs, so that the command can itself defer another
    // one.
    desktop->deferredCommand = 0;
    desktop->deferredWaitsFor = nullptr;
    // If the target is not enabled at this moment, the command is dropped, as its slot is already
    // empty.
    if (ViewIsEnabledChain(target)) target->HandleCommand(command, desktop->deferredInfo);
    // A command deferred again while it ran keeps its own target.
    if (desktop->deferredCommand == 0) desktop->deferredTarget = nullptr;
  }
  // Reports the window's idle step alone; running a deferred command does not count as work.
  return worked;
}

void DesktopBusyEnter(Desktop* desktop, bool enter) {
  if (enter) {
    ++desktop->busyCounter;
    DesktopTabBarBusy(desktop->tabBar, true);
  } else if (desktop->busyCounter > 0) {
    --desktop->busyCounter;
    DesktopTabBarBusy(desktop->tabBar, false);
  }
}

void DesktopResetBusy(Desktop* desktop) {
  desktop->busyCounter = 0;
  desktop->closing = false;
  desktop->closingReactivate = false;
  while (desktop->tabBar->busyDepth > 0) DesktopTabBarBusy(desktop->tabBar, false);
}

bool DesktopIsBusy(const Desktop* desktop) { return desktop->busyCounter > 0; }

// A deferred command that still waits survives the reset: the reset runs
// before every idle pass, which is where it is run.
void DesktopResetState(Desktop* desktop) {
  // The busy counter is not touched here; DesktopResetBusy clears that.
  desktop->switchingTo = nullptr;
  desktop->switchRedraw = false;
  desktop->menuActive = false;
  desktop->runningDeferred = false;
  desktop->deferredGuard = false;
}

bool DesktopIdleCanContinue() { return CurrentDesktop() && AppIdleCanContinue(); }

Window* WindowEmbeddedOwner(View* view) {
  // The view must not be null. A linked window whose tag is 0 counts as no owner.
  auto* window = dynamic_cast<Window*>(view->linkedWindow);
  return window && window->tag != 0 ? window : nullptr;
}

MultiPanelWindow* DesktopCurrentActiveWindow() {
  Desktop* desktop = CurrentDesktop();
  return desktop ? DesktopActiveWindow(desktop) : nullptr;
}

bool DesktopCurrentIdleOrDefer(View* target, uint16_t command, uintptr_t info) {
  Desktop* desktop = CurrentDesktop();
  // Without a desktop there is nothing to wait for: the answer is true and the command is not
  // stored.
  return !desktop || DesktopIdleOrDefer(desktop, target, command, info);
}

bool DesktopCurrentIdleCheck() {
  Desktop* desktop = CurrentDesktop();
  return !desktop || DesktopIdleCheck(desktop);
}

bool DesktopCurrentIsDeferredFor(const View* content) {
  Desktop* desktop = CurrentDesktop();
  return desktop && DesktopIsDeferredFor(desktop, content);
}

bool DesktopPanelsIdleCurrent() {
  Desktop* desktop = CurrentDesktop();
  // Answers false without a desktop, where DesktopCurrentIdleCheck answers true.
  return desktop && DesktopPanelsIdle(desktop);
}

}  // namespace zova
