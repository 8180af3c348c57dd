/*
 * Builds the parameter dialog as three tab pages over a bottom row of buttons and runs it as one
 * instance kept in g_dialog. The constructor creates the controls once, and each run binds them to
 * a new request before the modal loop starts. While the dialog is open, OnEvent turns change
 * notices from the controls into handler calls and a refresh of what is enabled. EndModal stands
 * between the closing command and the base class: an accepting command must first pass Gather, the
 * script question and Store, in that order, and a failure at one of them leaves the dialog open.
 */
#include "device/ui/params_dialog.h"

#include "base/command_ids.h"
#include "base/message_ids.h"
#include "device/ui/params_dialog_view.h"
#include "device/ui/script_editor.h"
#include "ui/button.h"
#include "ui/cluster.h"
#include "ui/combo_box.h"
#include "ui/control_wrappers.h"
#include "ui/dialog_page.h"
#include "ui/dialog_run.h"
#include "ui/events.h"
#include "ui/input_line.h"
#include "ui/static_text.h"

namespace zova {
namespace {

constexpr int32_t kWidth = 74;
constexpr int32_t kHeight = 22;
constexpr int32_t kValueColumn = 52;
constexpr int32_t kPatternChars = 8;

const char kFormatLong[] = "%l";
const char kFormatUnsigned[] = "%lu";
const char kFormatHuge[] = "%I";
const char kFormatShort[] = "%hu";
const char kFormatPattern[] = "%08X";
// Entries are separated by NUL. Each piece carries its own \0, and the literal's implicit
// terminator adds a second one at the end, so the list closes with an empty entry. A new piece
// without its \0 would merge with the one after it.
const char kBytesPerSectorList[] = "512\0" "1024\0" "2048\0" "4096\0";
const char kBadPatternList[] = "00000000\0" "FFFFFFFF\0" "20444142\0";
const char kSkipPatternList[] = "00000000\0" "FFFFFFFF\0" "50494B53\0";
const char kAtaTimeoutText[] = "ATA timeout, msec";
const char kAtapiTimeoutText[] = "ATAPI timeout, msec";
const char kRwAccessText[] = "RW Access";
const char kSmartText[] = "SMART";
const char kScsiAtaIdentText[] = "SCSI-ATA Ident";

DevParamsDialog* g_dialog = nullptr;

// The controls take the format as an integer, so this passes the address and not the text. The
// arrays above have static storage and therefore outlive the kept dialog.
intptr_t Format(const char* format) { return reinterpret_cast<intptr_t>(format); }

// The label ends one cell before the value column and the field is two cells wider than its text:
// 4 characters give columns 52 to 58. The size is that of the edited value in bytes and has to
// agree with the format.
InputLine* AddNumber(Dialog* page, int32_t y, TextArg label, const char* format, int32_t size, int32_t chars) {
  DlgAddStaticText(page, MakeRect(0, y, kValueColumn - 1, y + 1), label);
  return DlgAddInputLine(page, MakeRect(kValueColumn, y, kValueColumn + chars + 2, y + 1), size, Format(format),
                         chars, 0);
}

// Eight hex digits cover the whole uint32_t. No label is added here, because the bad sector
// pattern has a check box in that place and the skip pattern a plain text.
ComboBox* AddPattern(Dialog* page, int32_t y, const char* list) {
  return DlgAddComboBox(page, MakeRect(kValueColumn, y, kValueColumn + kPatternChars + 3, y + 1), TextPtr(list),
                        Format(kFormatPattern), kPatternChars, sizeof(uint32_t), 3, false);
}

// The value of the cluster is a bit mask with bit 0 for the first item, so a two-item box ranges
// from 0 to 3.
Cluster* AddCheck(Dialog* page, const Rect& rect, TextArg text, int32_t count) {
  return DlgAddCluster(page, rect, kClusterCheckBoxes, count, text);
}

}  // namespace

DevParamsDialog::DevParamsDialog() : Dialog(MakeRect(0, 0, kWidth, kHeight), kMsgParamsDialogTitle, 0) {
  options2 |= kOpt2CentreX | kOpt2CentreY;
  const int32_t w = kWidth - 2, h = kHeight - 2;
  Rect area;
  // The tab bar has to come first: it yields the area in which the pages are then created.
  pages = DlgAddTabBar(this, MakeRect(0, 0, w, h - 1), area, 0, kMsgPageTitles);
  DialogPage* page[3];
  for (DialogPage*& p : page) p = DialogPageInit(DialogClientToOwn(this, area), this);
  BuildInterfacePage(page[kDevParamsPageInterface]);
  BuildErrorsPage(page[kDevParamsPageErrors]);
  BuildAdditionalPage(page[kDevParamsPageAdditional]);
  // Pages are added in array order, so the kDevParamsPage constants serve both as array index and
  // as tab index. EndModal relies on this when it selects the page of a bad value.
  for (DialogPage* p : page) DialogAddPage(pages, p);
  hexEditor = AddCheck(this, MakeRect(0, h - 1, 20, h), kMsgHexEditor, 1);
  ok = DlgAddButtonDefault(this, MakeRect(w - 28, h - 1, w - 14, h), kMsgOk, kCmdOk);
  DlgAddButton(this, MakeRect(w - 13, h - 1, w, h), kMsgCancel, 0, kCmdCancel);
}

void DevParamsDialog::BuildInterfacePage(DialogPage* page) {
  const int32_t w = kWidth - 4;
  deviceName = DlgAddStaticTextW(page, MakeRect(0, 0, w, 1), nameText_);
  const TextArg methods[kAccessClusterCount] = {kMsgAtaMethods, kMsgBiosMethods, kMsgDosMethods};
  const int32_t counts[kAccessClusterCount] = {2, 2, 3};
  // The three clusters start at the same cell, 2, 2 and 3 rows high, so they overlap and are meant
  // to be shown one at a time. Titles, counts and the access array share one index order.
  for (int32_t i = 0; i < kAccessClusterCount; ++i)
    access[i] = DlgAddCluster(page, MakeRect(0, 2, 32, 2 + counts[i]), 0, counts[i], methods[i]);
  options = AddCheck(page, MakeRect(34, 2, w, 5), kMsgParamsDialogOptions, 3);
  // Takes the same place as the options cluster above it; for an image file this box is visible
  // and the options are hidden.
  rwAccess = AddCheck(page, MakeRect(34, 2, w, 3), TextPtr(kRwAccessText), 1);
  allowWrite = AddCheck(page, MakeRect(0, 6, 32, 7), kMsgAllowWrite, 1);
  DlgAddStaticText(page, MakeRect(0, 8, 10, 9), kMsgBytesPerSector);
  bytesPerSector = DlgAddComboBox(page, MakeRect(10, 8, 20, 9), TextPtr(kBytesPerSectorList),
                                  Format(kFormatUnsigned), 6, sizeof(uint32_t), 4, false);
  DlgAddStaticText(page, MakeRect(22, 8, 32, 9), kMsgLbaSize);
  lbaSize = DlgAddInputLine(page, MakeRect(32, 8, 50, 9), sizeof(int64_t), Format(kFormatHuge), 16, 0);
  DlgAddStaticText(page, MakeRect(0, 10, 10, 11), TextPtr("C:H:S"));
  cylinders = DlgAddInputLine(page, MakeRect(10, 10, 32, 11), sizeof(int64_t), Format(kFormatHuge), 20, 0);
  heads = DlgAddInputLine(page, MakeRect(33, 10, 38, 11), sizeof(uint16_t), Format(kFormatShort), 3, 0);
  sectorsPerTrack = DlgAddInputLine(page, MakeRect(39, 10, 43, 11), sizeof(uint16_t), Format(kFormatShort), 2, 0);
  descriptorLine = DlgAddStaticTextW(page, MakeRect(0, 12, w, 14), lineText_);
}

void DevParamsDialog::BuildErrorsPage(DialogPage* page) {
  DlgAddStaticText(page, MakeRect(0, 0, kValueColumn - 1, 1), kMsgIgnoreErrors);
  // Bit 0 is "always" and bit 1 is "now"; the box below uses the same layout.
  ignoreErrors = AddCheck(page, MakeRect(kValueColumn, 0, kValueColumn + 14, 2), kMsgAlwaysNow, 2);
  DlgAddStaticText(page, MakeRect(0, 2, kValueColumn - 1, 3), kMsgNoWaitNotReady);
  noWaitNotReady = AddCheck(page, MakeRect(kValueColumn, 2, kValueColumn + 14, 4), kMsgAlwaysNow, 2);
  retries = AddNumber(page, 5, kMsgCrcRetries, kFormatLong, sizeof(int32_t), 4);
  seekRetries = AddNumber(page, 6, kMsgSeekRetries, kFormatLong, sizeof(int32_t), 4);
  badFillerOn = AddCheck(page, MakeRect(0, 8, kValueColumn - 1, 9), kMsgBadPattern, 1);
  badFiller = AddPattern(page, 8, kBadPatternList);
  jumpSectors = AddNumber(page, 10, kMsgJumpSectors, kFormatLong, sizeof(int32_t), 10);
  jumpReturn = AddCheck(page, MakeRect(0, 11, kValueColumn - 1, 12), kMsgJumpReturn, 1);
  DlgAddStaticText(page, MakeRect(0, 13, kValueColumn - 1, 14), kMsgSkipPattern);
  skipFiller = AddPattern(page, 13, kSkipPatternList);
}

void DevParamsDialog::BuildAdditionalPage(DialogPage* page) {
  script = DlgAddButton(page, MakeRect(0, 0, 14, 2), kMsgScript, 0, kCmdScript);
  bufferSectors = AddNumber(page, 3, kMsgBufferSectors, kFormatLong, sizeof(int32_t), 5);
  ataTimeout = AddNumber(page, 5, TextPtr(kAtaTimeoutText), kFormatLong, sizeof(int32_t), 5);
  atapiTimeout = AddNumber(page, 6, TextPtr(kAtapiTimeoutText), kFormatLong, sizeof(int32_t), 5);
  resetIfBusy = AddCheck(page, MakeRect(0, 8, kValueColumn - 1, 9), kMsgResetIfBusy, 1);
  resetTimeout = DlgAddInputLine(page, MakeRect(kValueColumn, 8, kValueColumn + 7, 9), sizeof(int32_t),
                                 Format(kFormatLong), 5, 0);
  smart = DlgAddButton(page, MakeRect(0, 10, 10, 12), TextPtr(kSmartText), 0, kCmdSmart);
  smartState = DlgAddStaticTextW(page, MakeRect(11, 10, 30, 11), smartText_);
  scsiAtaIdent = DlgAddButton(page, MakeRect(31, 10, 50, 12), TextPtr(kScsiAtaIdentText), 0, kCmdScsiAtaIdent);
}

namespace {

// The editor works on the record's script, made when there is none; an
// empty script is none.
void EditScript(IoParams& params) {
  if (!params.script) params.script = new DevIoScript;
  DevIoScriptEditorRun(*params.script);
  // This also covers a script that had lines before: deleting them all in the editor removes it
  // from the record.
  if (params.script->lines.empty()) IoParamsFreeScript(params);
}

}  // namespace

void DevParamsDialog::OnEvent(UiEvent& event) {
  // Notices that arrive while showing_ is set run no handler and leave the enabling alone.
  if (event.kind == kEventCommand && !showing_ &&
      (event.code() == kCmdValueChanged || event.code() == kCmdTextChanged)) {
    const View* from = NoticeSender(event);
    if (from == AccessCluster() || from == options || from == rwAccess)
      AccessChanged();
    else if (from == allowWrite)
      WriteToggled();
    else if (from == bytesPerSector)
      BytesPerSectorChanged();
    // Runs for notices from the other controls too: typing 0 as jump sectors has to disable the
    // read-back box at once. The event is not cleared, so the base class still gets it.
    UpdateEnabling();
  }
  // The editor changes *params_ when the button is pressed, not when the dialog ends.
  if (event.kind == kEventCommand && event.code() == kCmdScript && params_) {
    EditScript(*params_);
    UiEventClear(event, this);
    return;
  }
  if (event.kind == kEventCommand && (event.code() == kCmdSmart || event.code() == kCmdScsiAtaIdent)) {
    SmartCommandChosen(event.code() == kCmdSmart);
    UiEventClear(event, this);
    return;
  }
  Dialog::OnEvent(event);
}

void DevParamsDialog::EndModal(uint16_t command) {
  // Zero, Cancel and codes with the top bit set, which are negative as int16_t, close without
  // storing anything. 0xFFFF, for example, becomes -1.
  const bool ending = command != 0 && command != kCmdCancel && int16_t(command) > 0;
  if (ending) {
    Values values;
    // Gather fills a local record, so a bad field found late leaves the target untouched. Its
    // result is the page of the bad field, or negative when all is well.
    const int32_t bad = Gather(values);
    if (bad >= 0) {
      TabBarSelect(pages, bad);
      // Returning without the base call is what keeps the modal loop running.
      return;
    }
    // A changed script that was not saved goes on only when the user agrees.
    if (params_ && !IoParamsConfirmScript(*params_)) return;
    if (!Store(values)) return;
  }
  Dialog::EndModal(command);
}

// Null before the first run and again after DevParamsDialogFree.
DevParamsDialog* DevParamsDialogInstance() { return g_dialog; }

int32_t DevParamsDialogRun(View* owner, DevParamsRequest& request) {
  // A request with neither target is answered with 0 before a dialog is created.
  if (!request.device && !request.descriptor) return 0;
  if (!g_dialog) g_dialog = new DevParamsDialog();
  g_dialog->Bind(request);
  return DialogExecute(owner, g_dialog, nullptr, 0);
}

int32_t DevParamsDialogFor(View* owner, DeviceObject* device) {
  DevParamsRequest request;
  request.device = device;
  return DevParamsDialogRun(owner, request);
}

// Resetting the pointer lets a later run build a new dialog and makes a second call harmless.
void DevParamsDialogFree() {
  delete g_dialog;
  g_dialog = nullptr;
}

}  // namespace zova
