/*
 * Answers the questions of a recovery run with message boxes and item dialogs, and passes its
 * progress texts and abort requests to the progress window. InstallRecoveryUi registers the asker
 * and the front hooks together, and RemoveRecoveryUi clears both. The asker holds no state: every
 * answer goes back through a return value or the caller's variables. The dialogs that take several
 * fields describe them with item records and pass a block whose members must follow the order of
 * those records.
 */
#include "recovery/ui/recovery_ui.h"

#include <cstring>
#include <string>
#include <vector>

#include "base/utf.h"
#include "device/ui/params_dialog.h"
#include "recovery/recovery_asker.h"
#include "recovery/recovery_front_hooks.h"
#include "recovery/recovery_messages.h"
#include "recovery/ui/event_handler_dialog.h"
#include "recovery/ui/recovery_front_ui.h"
#include "ui/dialog.h"
#include "ui/folder_dialog.h"
#include "ui/input_box.h"
#include "ui/item_dialog.h"
#include "ui/message_box.h"
#include "ui/progress.h"

namespace zova {
namespace {

constexpr uint32_t kQuestionKind = 3;
constexpr uint32_t kErrorKind = 2;
constexpr uint32_t kNegativeDefaultQuestion = kDlgYes | kDlgNo | kDlgNegativeDefault | 1;
constexpr uint32_t kContinueToFlags = 0x800000 | kDlgOk | kDlgCancel;
// As many digits as the largest int32_t, 2147483647, has.
constexpr int32_t kThresholdDigits = 10;
// The siblings of "&OK" in the language: Cancel, Yes, No, Cancel beside No.
constexpr uint16_t kYesCaption = kMsgOk + 2;
// These captions are found by their distance from kMsgOk, so the message ids have to stay
// consecutive; inserting one between them would put wrong words on the buttons.
constexpr uint16_t kNoCaption = kMsgOk + 3;
constexpr uint16_t kCancelBesideNoCaption = kMsgOk + 4;

// The description of a message box is a UTF-8 text.
std::string Utf8Of(const char16_t* text) {
  // The first call has no output buffer and only measures; the second fills a string of that size.
  const int n = WideToUtf8Core(text, nullptr, -1, 0);
  std::string out(size_t(n), '\0');
  WideToUtf8(text, out.data(), -1, n);
  return out;
}

// A marked list of message ids.
std::vector<TextArg> IdList(const uint16_t* ids, int32_t count) {
  // The mark comes first and a 0 ends the list, so two ids give four entries: mark, id, id, 0. The
  // count passed to the boxes leaves out the mark and the 0.
  std::vector<TextArg> list = {kTextListMarkUtf8};
  for (int32_t i = 0; i < count; ++i) list.push_back(ids[i]);
  list.push_back(0);
  return list;
}

// The standard captions, in the dialogs' order (Yes, No, OK, Cancel, Cancel
// beside No), with "Action..." in place of Cancel: that button, like Esc,
// is the way to the action menu.
const TextArg* ActionCaptions() {
  // Static, because callers hand on only a pointer to it. The position decides which button a
  // caption belongs to, so entries must not be reordered.
  static const TextArg captions[] = {kTextListMarkUtf8, kYesCaption, kNoCaption, kMsgOk, kMsgActionButton,
                                     kCancelBesideNoCaption, 0};
  return captions;
}

uint32_t ButtonFlags(RecoveryButtons buttons) {
  switch (buttons) {
    case RecoveryButtons::kOk: return kDlgOk | kErrorKind;
    case RecoveryButtons::kOkCancel: return kDlgOk | kDlgCancel | kErrorKind;
    case RecoveryButtons::kYesNo: return kNegativeDefaultQuestion;
  }
  // Reached only by a value outside the three cases.
  return kDlgOk;
}

ItemRecord Header(TextArg title, uint32_t flags) {
  ItemRecord r;
  r.type = kItemHeader;
  r.text = title;
  r.flags = flags;
  return r;
}

// The data size is that of a pointer, since a text field's value is a pointer to its buffer. An
// item without a value must set it back to 0.
ItemRecord WideText(TextArg label, intptr_t type, int32_t maxLength, uint32_t flags) {
  ItemRecord r;
  r.text = label;
  r.type = type;
  r.maxLength = maxLength;
  r.dataSize = sizeof(void*);
  r.flags = flags;
  return r;
}

class UiAsker : public RecoveryAsker {
 public:
  RecoveryBoxEnd Choose(RecoveryChoiceBox& box) override {
    // The list and the cause text below are named locals because the box receives only pointers to
    // them, which must hold until it returns.
    const std::vector<TextArg> lines = IdList(box.lines, box.count);
    // The box works on a copy, so box.chosen changes only on OK. Every other end, the action
    // button included, is reported as kOther.
    int32_t chosen = box.chosen;
    const uint32_t flags = kDlgOk | kDlgCancel | kQuestionKind | (box.detail ? kDlgArgumentWide : 0);
    const std::string cause = box.cause ? Utf8Of(box.cause) : std::string();
    const int32_t end = MsgBoxChoice(nullptr, 0, box.message, box.detail ? TextPtr(box.detail) : 0,
                                     cause.empty() ? 0 : TextPtr(cause.c_str()), flags, 0, TextPtr(lines.data()),
                                     box.count, box.enabled, 0, box.actionButton ? TextPtr(ActionCaptions()) : 0,
                                     &chosen);
    if (end != kCmdOk) return RecoveryBoxEnd::kOther;
    box.chosen = chosen;
    return RecoveryBoxEnd::kOk;
  }
  int32_t Message(uint16_t message, const char16_t* argument, RecoveryButtons buttons) override {
    // The argument counts as UTF-16 whenever there is one; the flag is set even without an
    // argument.
    return MsgBoxIdArg(nullptr, message, argument ? TextPtr(argument) : 0, ButtonFlags(buttons) | kDlgArgumentWide);
  }
  int32_t Question(uint16_t message, const char16_t* argument, uint16_t explanation) override {
    return MsgBoxFmt2(nullptr, message, TextPtr(argument), explanation,
                      kDlgYes | kDlgNo | kDlgNegativeDefault | kDlgArgumentWide | 1, 0);
  }
  bool Options(uint16_t message, const uint16_t* ids, int32_t count, int32_t& chosen) override {
    const std::vector<TextArg> lines = IdList(ids, count);
    // The choice is written straight to the caller's variable, so the result tells whether it was
    // confirmed.
    return MsgBoxOptions(nullptr, 0, message, 0, 0, kDlgOk | kDlgCancel, 0, TextPtr(lines.data()), count, 0, 0, 0,
                         &chosen) == kCmdOk;
  }
  bool RenameDialog(uint16_t prompt, const char16_t* oldName, char16_t* name, int32_t capacity) override {
    // The prompt, the old name for reading only, and the new name to edit. The capacity includes
    // the terminating NUL, hence the limit of capacity - 1.
    ItemRecord items[] = {
        Header(kMsgRecovery, kDlgOk | kDlgCancel),
        WideText(prompt, kItemLabel, 0, 0),
        WideText(kItemNoLabel, kItemTextWide, int32_t(std::char_traits<char16_t>::length(oldName)), kItemFlagReadOnly),
        WideText(kItemNoLabel, kItemTextWide, capacity - 1, 0),
    };
    // The prompt has no value. With the pointer size left in place the items would claim three
    // pointers, while the record below holds two, and the names would no longer line up.
    items[1].dataSize = 0;
    struct {
      const char16_t* old;
      char16_t* name;
    } record{oldName, name};
    return ItemDialogRun(nullptr, items, 4, &record, sizeof record) == kCmdOk;
  }
  bool ThresholdDialog(uint16_t label, int32_t& value) override {
    return InputItemDialog(nullptr, 0, kMsgRenameThreshold, label, reinterpret_cast<intptr_t>("%l"),
                           kThresholdDigits, sizeof value, 0, &value, 0);
  }
  bool ContinueToDialog(char16_t* path, int32_t capacity, bool& substitute) override {
    const TextArg checks[] = {kTextListMarkUtf8, kMsgSubstituteNames, 0};
    ItemRecord items[3] = {Header(kMsgRecovery, kContinueToFlags), WideText(kMsgContinueTo, kItemFolder, capacity - 1, 0),
                           ItemRecord{}};
    items[2].text = kItemNoLabel;
    items[2].type = kItemCluster;
    items[2].flags = kItemFlagCheckBoxes;
    items[2].texts = TextPtr(checks);
    items[2].dataSize = sizeof(int32_t);
    // Matches the two items that carry data: a pointer for the folder line, then a 32-bit word for
    // the check box. The path is edited in the caller's buffer, while the check box comes back
    // through the word.
    struct {
      char16_t* path;
      int32_t boxes;
    } record{path, substitute ? 1 : 0};
    if (ItemDialogRun(nullptr, items, 3, &record, sizeof record) != kCmdOk) return false;
    // There is one check box, so only bit 0 counts; substitute keeps its value when the dialog is
    // cancelled.
    substitute = record.boxes & 1;
    return true;
  }
  bool ChooseDirectory(char16_t* path, int32_t) override {
    return SelectDirectoryDialog(nullptr, path, kMsgSelectDestination, kMsgSelectPrompt, 0);
  }
  void EventHandlerDialog(RecoveryEventPolicy& policy) override { EventHandlerDialogRun(nullptr, policy); }
  void DeviceParamsDialog(DeviceObject* device, bool ioRequest) override {
    // Without a device there are no parameters to show, and the call returns without opening a
    // dialog.
    if (!device) return;
    DevParamsRequest request;
    request.device = device;
    request.scriptFlag = ioRequest;
    DevParamsDialogRun(nullptr, request);
  }
};

// A static object, so the pointer given to SetRecoveryAsker stays valid after InstallRecoveryUi
// returns.
UiAsker& Asker() {
  static UiAsker asker;
  return asker;
}

}  // namespace

void InstallRecoveryUi() {
  SetRecoveryAsker(&Asker());
  SetRecoveryFrontHooks(&RecoveryFrontUi());
}

// Both pointers are cleared, but the objects behind them are static and are not destroyed, so
// InstallRecoveryUi can register them again.
void RemoveRecoveryUi() {
  SetRecoveryAsker(nullptr);
  SetRecoveryFrontHooks(nullptr);
}

// Forwards to the window given at construction. RunGuarded opens and closes that window, so this
// object must not be called once it is closed.
void RecoveryProgressWindow::SetText(uint16_t message, const ArgRecord& args, int32_t percent) {
  ProgressSetTextFmt(progress_, message, args, percent);
}

bool RecoveryProgressWindow::QueryAbort() { return ProgressQueryAbort(progress_); }

void RecoveryProgressWindow::RequestAbort() { ProgressRequestAbortSimple(progress_); }

}  // namespace zova
