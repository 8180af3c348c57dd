#pragma once
// Commands to the application object: posted (handled by the main loop),
// sent (delivered at once as an event) or passed straight to its command
// handler; and the end of the main loop.
#include <cstdint>

#include "base/command_payload.h"
#include "ui/view.h"

namespace zova {

class Application;

// The current application object, null before it exists and after it is gone.
Application* AppObject();
void AppSetObject(Application* app);
// Clears the application global when it names view.
void AppForgetView(const View* view);

uintptr_t AppSendCommand(uint16_t command, uintptr_t info);
uintptr_t AppSendMessage(uint16_t command, uintptr_t info);
bool AppPostCommandArg(uint16_t command, uintptr_t info);
inline bool AppPostCommand(uint16_t command) { return AppPostCommandArg(command, 0); }
// The same with a payload bound to the command (base/command_payload.h).
template <uint16_t Command>
uintptr_t AppSendCommand(PayloadType<Command>* payload) {
  return AppSendCommand(Command, PayloadInfo<Command>(payload));
}
template <uint16_t Command>
uintptr_t AppSendMessage(PayloadType<Command>* payload) {
  return AppSendMessage(Command, PayloadInfo<Command>(payload));
}
template <uint16_t Command>
bool AppPostCommandArg(PayloadType<Command>* payload) {
  return AppPostCommandArg(Command, PayloadInfo<Command>(payload));
}
// An end-of-run event with the code; the main loop returns it.
bool UiPostQuit(uint16_t code);
bool UiQuitPending();

using UiProc = intptr_t (*)(void* data, bool flag);
inline intptr_t UiCallProc(UiProc proc, void* data, bool flag) { return proc(data, flag); }
inline intptr_t UiCallWithFlag(UiProc proc, void* data) { return UiCallProc(proc, data, true); }

}  // namespace zova
