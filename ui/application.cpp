/*
 * Runs the main loop: each pass flushes drawing, brings the application back to an enabled,
 * selected state, may do idle work, then takes one event, previews it and routes it. The loop
 * follows the global application pointer, which the constructor sets and the destructor clears, so
 * it ends when that pointer is null or an end-of-run event arrives.
 */
#include "ui/app_commands.h"
#include "ui/canvas.h"
#include "ui/events.h"
#include "ui/menu_view.h"
#include "ui/modal.h"
#include "ui/screen_view.h"
#include "ui/view_draw.h"
#include "ui/view_state.h"
#include "ui/window.h"

namespace zova {
namespace {

CrashHook g_crashHook = nullptr;

Rect DesktopClient() {
  Rect r;
  ScreenRoot()->GetClientRect(r);
  return r;
}

// Clears the busy flag however the idle work ends.
class BusyGuard {
 public:
  explicit BusyGuard(Application* app) : app_(app) { app_->busy = true; }
  ~BusyGuard() { app_->busy = false; }
  BusyGuard(const BusyGuard&) = delete;
  BusyGuard& operator=(const BusyGuard&) = delete;

 private:
  Application* app_;
};

// One pass of the main loop; true when an end-of-run event ended the loop.
bool RunPass(Application* app, uint16_t* code) {
  CanvasFlushAll();
  if (app->state & kStateDisabled) app->SetEnabled(true);
  if (!(app->state & kStateSelected)) ViewBringToFront(app);
  UiSetTopWindow(kTopWindowAny, app);
  app->ResetPass();
  if (!UiDispatchMessages()) {
    bool done = false;
    AppIdleWork(&done);
  }
  // Dispatching or idle work may have destroyed or replaced the application, so app must not be
  // used again in this pass; the main loop reads the pointer afresh.
  if (AppObject() != app) return false;
  UiEvent event;
  if (!UiGetEvent(event, true)) return false;
  app->PreviewEvent(event);
  if (event.kind == kEventNone) return false;
  // Tested after the preview, so the application can cancel the end of the run by clearing the
  // event.
  if (event.kind == kEventEndRun) {
    *code = event.code();
    return true;
  }
  UiRouteEvent(event);
  return false;
}

}  // namespace

Application::Application(TextArg text) : Window(DesktopClient(), text, 0, 0) {
  tag = 0;
  options2 |= kOpt2TopOnSelect;
  AppSetObject(this);
}

Application::~Application() {
  if (AppObject() == this) AppSetObject(nullptr);
  if (UiGetTopWindow() == this) UiSetTopWindow(kTopWindowAny, nullptr);
}

void Application::IdleWork(bool, View*, bool* done) { *done = true; }
void Application::ResetPass() { disableCount = 0; }
void Application::PreviewEvent(UiEvent&) {}
intptr_t Application::HandleAppCommand(uint16_t, uintptr_t) { return 0; }

void AppSetMenuBar(Menu* menu) {
  Application* app = AppObject();
  if (!app) return;
  app->InstallMenuBar(menu);
  ViewInvalidatePart(app, kPartMenuRow);
}

void AppIdleWork(bool* done) {
  Application* app = AppObject();
  // An idle step that gets back here through a nested loop is turned away, and done is left as the
  // caller set it.
  if (!app || app->busy) return;
  BusyGuard guard(app);
  app->IdleWork(true, app, done);  // the application is the caller of its own idle step
}

bool AppIdleCanContinue() {
  const Application* app = AppObject();
  // True only during idle work and while UiDispatchMessages returns false, so a long step can poll
  // this to learn when to yield.
  return app && app->busy && !UiDispatchMessages();
}

void AppSetCrashHook(CrashHook hook) { g_crashHook = hook; }

uint16_t AppRunMainLoop() {
  uint16_t code = 0;
  while (Application* app = AppObject()) {
    try {
      if (RunPass(app, &code)) return code;
    } catch (...) {
      // Without a hook the exception leaves the loop; with one it is handed over and the loop goes
      // on with a new pass.
      if (!g_crashHook) throw;
      g_crashHook(std::current_exception());
    }
  }
  return 0;
}

}  // namespace zova
