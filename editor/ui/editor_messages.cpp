/*
 * Turns errors into message boxes, both those the editor reports directly and those the edit
 * buffer sends through the hook installed here.
 */
#include "editor/ui/editor_messages.h"

#include "editor/edit_buffer.h"
#include "ui/message_box.h"

namespace zova {
namespace {

constexpr uint32_t kErrorBox = kDlgOk | 0x2;

// owner arrives as an untyped pointer and has to be a View; args is null when the message takes no
// values.
void ShowBufferMessage(void* owner, TextArg message, const ArgRecord* args) {
  View* view = static_cast<View*>(owner);
  if (args)
    MsgBoxIdFmt(view, message, *args, kErrorBox);
  else
    MsgBoxId(view, message, kErrorBox);
}

}  // namespace

void EditorShowError(View* owner, TextArg message, const char16_t* fileName) {
  if (fileName)
    MsgBoxIdArg(owner, message, TextPtr(fileName), kErrorBox | kDlgArgumentWide);
  else
    MsgBoxId(owner, message, kErrorBox);
}

void InstallEditorMessages() { SetEditBufferMessageHook(ShowBufferMessage); }
void RemoveEditorMessages() { SetEditBufferMessageHook(nullptr); }

}  // namespace zova
