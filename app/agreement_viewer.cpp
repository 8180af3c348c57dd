/*
 * Finds, reads and shows the licence agreement in a dialog with a text viewer and a Close button.
 * AgreementTextLoad picks the file, the language's own or the default, and keeps the pick in one
 * shared choice. BindData consults that choice again, to decide whether the text needs recoding
 * and which file name the failure message gives, so the load has to come before the bind.
 * ShowAgreementDialog keeps that order and owns the text buffer throughout.
 */
#include "app/agreement_viewer.h"

#include <cstring>

#include "app/app_paths.h"
#include "app/language.h"
#include "app/program_info.h"
#include "base/codepage.h"
#include "base/codepage_convert.h"
#include "base/dos_file.h"
#include "base/dos_open.h"
#include "base/dos_wide.h"
#include "base/mem.h"
#include "base/message_ids.h"
#include "base/translit.h"
#include "ui/button.h"
#include "ui/control_wrappers.h"
#include "ui/dialog_run.h"
#include "ui/events.h"
#include "ui/op_stack.h"
#include "ui/scroll_bar.h"
#include "ui/text_viewer.h"

namespace zova {
namespace {

constexpr uint32_t kOpShowAgreement = 1552;
constexpr uint32_t kOpBindAgreement = 1568;
constexpr uint64_t kStepLoaded = 0x20;
constexpr uint64_t kStepCreated = 0x50;
constexpr uint64_t kStepRun = 0x60;
constexpr uint64_t kStepDestroyed = 0x70;

constexpr int kTitleTextUnits = 64;
constexpr int kTitleUnits = 127;
constexpr int kNameUnits = 259;
constexpr int kDialogWidth = 78;
constexpr int kDialogHeight = 22;
constexpr int kControlRows = 2;
constexpr int kButtonWidth = 12;
constexpr uint16_t kViewerOptions = kScrollerVBar | kBarPostKeys | kTextViewerLayoutFlag;
constexpr uint16_t kDosReadOnly = 0;
constexpr char kUnmapped = '.';

struct AgreementChoice {
  bool lookedFor = false;
  bool useDefault = false;
};

AgreementChoice& Choice() {
  static AgreementChoice choice;
  return choice;
}

int ChosenFileName(char16_t* name) {
  return LanguageFileName(Choice().useDefault, kLangAgreementFile, name, kNameUnits);
}

// The whole file (at most kAgreementMaxBytes) with a NUL after it; null
// when it cannot be opened or read, or holds nothing.
char* ReadWholeFile(const char16_t* path) {
  const int handle = DosOpenWide(path, kDosReadOnly);
  if (handle == kDosNoHandle) return nullptr;
  const uint16_t h = uint16_t(handle);
  const int64_t size = DosFileSizeHandle(h);
  char* text = nullptr;
  if (size > 0) {
    // A longer file is cut at the limit, not refused. The extra byte is for the NUL, which goes
    // after the bytes really read (got) and not after wanted.
    const uint32_t wanted = size > int64_t(kAgreementMaxBytes) ? kAgreementMaxBytes : uint32_t(size);
    text = static_cast<char*>(MemAlloc(size_t(wanted) + 1));
    uint32_t got = 0;
    if (text && (!DosReadHandle(h, text, wanted, &got) || got == 0)) MemFreeAndNil(text);
    if (text) text[got] = 0;
  }
  DosCloseHandle(h);
  return text;
}

char* ReadChosenFile() {
  char16_t name[kNameUnits + 1];
  if (ChosenFileName(name) == 0) return nullptr;
  return ReadWholeFile(name);
}

// A text from the language's own file is in that language's code page.
void ConvertLanguageText(char* text) {
  const int row = CodepageIndexOf(uint32_t(LanguageNumber(CurrentLanguageId(), kLangCodepage)));
  const int length = int(std::strlen(text));
  // Both steps work in place on the same length. Transliteration comes first because it is told
  // that the bytes are in row's code page, which recoding would change. With 1252 as the
  // language's page and 850 current, E9h becomes 82h. A negative row skips the recoding.
  if (ViewTranslit) CodepageBytesTranslit(text, text, length, kUnmapped, row, length);
  if (row >= 0 && row != CurrentCodepage) CodepageRecode(text, text, row, kUnmapped, length);
}

}  // namespace

char* AgreementTextLoad() {
  AgreementChoice& choice = Choice();
  // Later calls read the chosen file again without choosing again, so a language's own file that
  // appears after a fallback goes unnoticed until ResetAgreementChoice.
  if (choice.lookedFor) return ReadChosenFile();
  const int current = CurrentLanguageId();
  choice.useDefault = current == 0 || !LanguageHasText(current, kLangAgreementFile);
  choice.lookedFor = true;
  char* text = ReadChosenFile();
  if (!text && !choice.useDefault) {
    // Set before the read, which takes its file name from it. It stays set if the default file
    // fails too, so the message then names the default file.
    choice.useDefault = true;
    text = ReadChosenFile();
  }
  return text;
}

void ResetAgreementChoice() { Choice() = AgreementChoice(); }

AgreementDialog::AgreementDialog(const Rect& bounds, const char16_t* title)
    : Dialog(bounds, TextPtr(title), kDialogTitleWide) {
  helpId = kAgreementHelpId;
}

intptr_t AgreementDialog::HandleCommand(uint16_t command, uintptr_t info) {
  if (command == kCmdValueChanged) return 1;
  return Dialog::HandleCommand(command, info);
}

void AgreementDialog::BindData(void* data, uint32_t size) {
  OpStackPush(kOpBindAgreement, true, 0);
  Dialog::BindData(nullptr, 0);
  DialogSetInitialFocus(this, viewer);
  // A missing or too short record counts as no text and leads to the message.
  char* text = data && size >= sizeof(AgreementTextRecord) ? static_cast<AgreementTextRecord*>(data)->text : nullptr;
  if (!text) {
    char16_t name[kNameUnits + 1];
    ChosenFileName(name);
    ArgRecord args;
    args.ptr(name);
    TextFormatIdWide(messageText, kMsgAgreementViewerNotFound, args, kAgreementMessageUnits - 1);
    viewer->SetText(TextPtr(messageText), true);
  } else {
    // The conversion overwrites the caller's buffer, so a loaded text may be bound only once: a
    // second bind would recode bytes already in the current code page. The default file's text is
    // passed on as it is.
    if (!Choice().useDefault) ConvertLanguageText(text);
    viewer->SetText(TextPtr(text), false);
  }
  OpStackPush(kOpBindAgreement, false, 0);
}

AgreementDialog* AgreementDialogCreate() {
  char16_t title[kTitleUnits + 1];
  int length = TextCopyWide(title, kMsgAgreementViewerTitle, kTitleTextUnits);
  ArgRecord args;
  args.ptr(kProgramName).ptr(kProgramVersion);
  // Continues where the title text ended and gets only the units left, which keeps the last one
  // for the NUL.
  FormatWide(title + length, " - %s8 %s8", args, kTitleUnits - length);
  auto* dialog = new AgreementDialog(MakeRect(0, 0, kDialogWidth, kDialogHeight), title);
  const Rect inside = MakeRect(1, 1, kDialogWidth - 1, kDialogHeight - 1);
  dialog->viewer =
      new TextViewer(DialogClientToOwn(dialog, MakeRect(inside.a.x, inside.a.y, inside.b.x, inside.b.y - kControlRows)),
                     kViewerOptions);
  DialogInsertControl(dialog, dialog->viewer);
  DialogSetInitialFocus(dialog, dialog->viewer);
  // Gives (79 - 13) / 2 = 33, which leaves 33 columns on each side of the 12-column button.
  const int left = (kDialogWidth + 1 - (kButtonWidth + 1)) / 2;
  dialog->closeButton = DlgAddButton(dialog, MakeRect(left, inside.b.y - 1, left + kButtonWidth, inside.b.y + 1),
                                     kMsgClose, kButtonDefaultStyle, kCmdCancel);
  return dialog;
}

int32_t ShowAgreementDialog(View* owner) {
  OpStackPush(kOpShowAgreement, true, 0);
  char* text = AgreementTextLoad();
  OpStackSetProgress(kStepLoaded, 0);
  AgreementDialog* dialog = AgreementDialogCreate();
  OpStackSetProgress(kStepCreated, 0);
  AgreementTextRecord record{text};
  const int32_t command = int16_t(DialogExecute(owner, dialog, &record, sizeof record));
  OpStackSetProgress(kStepRun, 0);
  // The viewer was given this buffer, so the dialog goes first and the text after it.
  delete dialog;
  MemFreeAndNil(text);
  OpStackSetProgress(kStepDestroyed, 0);
  OpStackPush(kOpShowAgreement, false, 0);
  return command;
}

}  // namespace zova
