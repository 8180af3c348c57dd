/*
 * Holds the one global application pointer and three routes to it: an event handled at once, a
 * direct call of the command handler, and an event posted to the queue. While no application is
 * set, each route returns zero or false.
 */
#include "ui/app_commands.h"

#include "ui/events.h"
#include "ui/window.h"
#include "base/console_events.h"
#include "ui/screen_access.h"

namespace zova {
namespace {

Application* g_app = nullptr;

}  // namespace

Application* AppObject() { return g_app; }
void AppSetObject(Application* app) { g_app = app; }

void AppForgetView(const View* view) {
  if (g_app && static_cast<const View*>(g_app) == view) g_app = nullptr;
}

uintptr_t AppSendCommand(uint16_t command, uintptr_t info) {
  if (!g_app) return 0;
  UiEvent event = MessageEvent(kEventCommand, g_app, command, info);
  g_app->HandleEvent(event);
  // Only a handler that cleared the event gets its info returned as the answer; zero can therefore
  // also mean that nobody took the command.
  return event.kind == kEventNone ? event.info() : 0;
}

uintptr_t AppSendMessage(uint16_t command, uintptr_t info) {
  return g_app ? uintptr_t(g_app->HandleAppCommand(command, info)) : 0;
}

bool AppPostCommandArg(uint16_t command, uintptr_t info) {
  return g_app && UiPostEvent(g_app, kEventCommand, command, info);
}

bool UiPostQuit(uint16_t code) {
  // The event has no target, so quitting can be posted even when no application is set.
  UiEvent event = MessageEvent(kEventEndRun, nullptr, code, 0);
  return EventPost(event);
}

bool UiQuitPending() { return UiQueueHas(kEventEndRun, 0, 0); }

}  // namespace zova
