/*
 * Shows the languages in a modal loop and applies the chosen one. The dialog has two layouts, a
 * list with a settings link and a list with switches. Following the link or changing the translit
 * switch ends the run with kCmdLanguageSettings, and FirstStartDialog then builds a new dialog.
 * One SelectLanguageRecord carries the row and switch values from run to run. Its row is a
 * position in the name-sorted order, not a language index.
 */
#include "app/language_dialog.h"

#include <algorithm>

#include "app/language.h"
#include "app/language_select.h"
#include "app/main_state.h"
#include "base/codepage.h"
#include "base/codepage_case.h"
#include "base/codepage_tables.h"
#include "base/text_layout.h"
#include "ui/button.h"
#include "ui/cluster.h"
#include "ui/control_wrappers.h"
#include "ui/dialog_run.h"
#include "ui/events.h"
#include "ui/list_box.h"
#include "ui/screen_view.h"

namespace zova {
namespace {

constexpr char kTitle[] = "Select Language";
constexpr char kApplyText[] = "A&pply codepages\0";
constexpr char kTranslitText[] = "&Translit\0";
constexpr char kRightToLeftText[] = "&RTL\0";
constexpr char kMessageIdText[] = "&#=\0";
constexpr char kSettingsText[] = "Settings";
constexpr char kOkText[] = "&OK";
constexpr char kCancelText[] = "&Cancel";
constexpr int32_t kDialogWidth = 44;
constexpr int32_t kMargin = 2;
constexpr int32_t kClientRowsMax = 23;
constexpr int32_t kButtonWidth = 12;
constexpr int32_t kButtonRows = 2;
constexpr int32_t kLinkWidth = 10;

// Must match the rows SelectLanguageDialogCreate really adds, because the dialog's height is
// computed from it: one for the link, otherwise three or four switches.
int32_t SwitchRows(bool settingsPage, bool messageIds) { return settingsPage ? 3 + (messageIds ? 1 : 0) : 1; }

bool RightToLeftLanguage(int32_t index) { return (LanguageRecordFlag(index) & kLanguageFlagRightToLeft) != 0; }

Cluster* AddSwitch(Dialog* dialog, int32_t y, const char* text) {
  return DlgAddCluster(dialog, MakeRect(kMargin, y, kDialogWidth - kMargin, y + 1), kClusterCheckBoxes, 1,
                       TextPtr(text));
}

}  // namespace

SelectLanguageDialog::SelectLanguageDialog(const Rect& bounds, const int32_t* rows, int32_t count, bool page)
    : Dialog(bounds, TextPtr(kTitle), 0),
      order(rows, rows + count),
      settingsPage(page),
      messageIdOption(page && MsgIdDisplayAllowed) {
  // The mark in front and the null at the end frame the list. Only pointers are kept, so the
  // language table must not be released while the dialog lives.
  names.push_back(reinterpret_cast<const void*>(uintptr_t(kTextListMarkWide)));
  for (int32_t index : order) names.push_back(LanguageDisplayName(index));
  names.push_back(nullptr);
}

// The size must fit the controls present: the plain layout exchanges the row alone, and without
// the message-id box the last int32_t is left out.
uint32_t SelectLanguageDialog::RecordSize() const {
  if (!settingsPage) return sizeof(int32_t);
  return messageIdOption ? sizeof(SelectLanguageRecord) : sizeof(SelectLanguageRecord) - sizeof(int32_t);
}

// The box is offered only for a right-to-left language with codepages applied and translit off.
// Each update also sets its value, so a hidden box reads 0 and a shown one starts ticked.
void SelectLanguageDialog::UpdateRightToLeftBox() {
  if (!rightToLeftBox) return;
  const MainState* m = Main();
  const bool apply = applyBox ? ControlGetValue(applyBox) != 0 : m && m->applyLanguageCodepage;
  const int32_t row = list ? list->focused : -1;
  const bool shown =
      !ViewTranslit && apply && row >= 0 && row < int32_t(order.size()) && RightToLeftLanguage(order[size_t(row)]);
  ControlSetVisible(shown, rightToLeftBox);
  ControlSetEnabled(shown, rightToLeftBox);
  ControlSetValue(shown ? 1 : 0, rightToLeftBox);
}

intptr_t SelectLanguageDialog::HandleCommand(uint16_t command, uintptr_t info) {
  const bool fromApply = command == kCmdValueChanged && applyBox && PayloadOf<kCmdValueChanged>(info) == applyBox;
  // These commands still go on to the base class; only the translit change is consumed here.
  if (command == kCmdListFocusChanged || command == kCmdDataLoaded || fromApply) UpdateRightToLeftBox();
  if (command == kCmdValueChanged && translitBox && PayloadOf<kCmdValueChanged>(info) == translitBox) {
    // The preview needs the whole screen redrawn: the run ends and starts again.
    EndModal(kCmdLanguageSettings);
    return 1;
  }
  return Dialog::HandleCommand(command, info);
}

SelectLanguageDialog* SelectLanguageDialogCreate(const int32_t* order, int32_t count, bool settingsPage) {
  const bool messageIds = settingsPage && MsgIdDisplayAllowed;
  // The plain layout needs 6 fixed rows, leaving at most 17 of the 23 for the list; the settings
  // page with message ids needs 9, leaving 14. An empty list still gets one row.
  const int32_t fixedRows = 1 + 1 + SwitchRows(settingsPage, messageIds) + 1 + kButtonRows;
  const int32_t listRows = std::max(1, std::min({count, kLanguageListRowsMax, kClientRowsMax - fixedRows}));
  const int32_t height = fixedRows + listRows;
  auto* dialog = new SelectLanguageDialog(MakeRect(0, 0, kDialogWidth, height), order, count, settingsPage);
  dialog->list = DlgAddListBox(dialog, MakeRect(kMargin, 1, kDialogWidth - kMargin, 1 + listRows),
                               TextPtr(dialog->names.data()), count, false, false);
  // One blank row follows the list. With 5 languages in the plain layout the link is on row 7 and
  // the buttons start on row 9, filling the height of 11.
  int32_t y = listRows + 2;
  if (settingsPage) {
    dialog->applyBox = AddSwitch(dialog, y++, kApplyText);
    dialog->translitBox = AddSwitch(dialog, y++, kTranslitText);
    dialog->rightToLeftBox = AddSwitch(dialog, y++, kRightToLeftText);
    if (messageIds) dialog->messageIdBox = AddSwitch(dialog, y++, kMessageIdText);
  } else {
    dialog->settingsLink = DlgAddLinkLabel(dialog, MakeRect(kMargin, y, kMargin + kLinkWidth, y + 1),
                                           TextPtr(kSettingsText), 0, kCmdLanguageSettings);
    ++y;
  }
  ++y;
  // Centres the pair: (44 - 24 - 2) / 2 gives 9, so the buttons span columns 9 to 21 and 23 to 35.
  const int32_t left = (kDialogWidth - 2 * kButtonWidth - kMargin) / 2;
  DlgAddButton(dialog, MakeRect(left, y, left + kButtonWidth, y + kButtonRows), TextPtr(kOkText), kButtonDefaultStyle,
               kCmdOk);
  DlgAddButton(dialog, MakeRect(left + kButtonWidth + kMargin, y, left + 2 * kButtonWidth + kMargin, y + kButtonRows),
               TextPtr(kCancelText), 0, kCmdCancel);
  DialogSetInitialFocus(dialog, dialog->list);
  return dialog;
}

std::vector<int32_t> LanguagesByName() {
  std::vector<int32_t> sorted;
  for (int32_t i = 0; i < LanguageCount(); ++i) {
    const char16_t* name = LanguageDisplayName(i);
    // Inserting before the first greater name keeps equal names in index order.
    auto at = std::find_if(sorted.begin(), sorted.end(), [name](int32_t other) {
      return WideCompareCollate(LanguageDisplayName(other), name, -1, -1) > 0;
    });
    sorted.insert(at, i);
  }
  return sorted;
}

// Returns true only once ApplyLanguage has succeeded. Without a main state it returns false and
// leaves settingsPage unwritten.
bool FirstStartDialog(View* owner, bool, int32_t preselected, bool* settingsPage) {
  MainState* m = Main();
  if (!m) return false;
  for (int32_t i = 0; i < LanguageCount(); ++i) RegisterLanguageCodepages(i);
  CodepageTablesRebuild();
  const std::vector<int32_t> order = LanguagesByName();
  const int32_t wanted = preselected >= 0 ? preselected : int32_t(CurrentLanguageId());
  SelectLanguageRecord record;
  const auto found = std::find(order.begin(), order.end(), wanted);
  // A language not in the list gives -1, no row selected.
  record.row = found == order.end() ? -1 : int32_t(found - order.begin());
  bool page = false;
  const bool savedTranslit = ViewTranslit;
  const bool savedRightToLeft = RtlMode;
  // Right-to-left mode is off while the dialog runs; cancelling puts it back.
  RtlMode = false;
  ScreenRefreshAll();
  for (;;) {
    SelectLanguageDialog* dialog = SelectLanguageDialogCreate(order.data(), int32_t(order.size()), page);
    const int32_t result = DialogExecute(owner, dialog, &record, dialog->RecordSize());
    delete dialog;
    if (result == kCmdLanguageSettings) {
      // On the settings page this command comes from the translit switch, so the new value is
      // previewed at once. From the plain layout it comes from the link, and the switch fields are
      // filled from the current settings, as no control has set them yet.
      if (page) {
        ViewTranslit = record.translit != 0;
      } else {
        page = true;
        record.applyCodepages = m->applyLanguageCodepage;
        record.translit = ViewTranslit;
        record.rightToLeft = m->rightToLeftOn;
        record.messageIds = MsgIdDisplay;
      }
      ScreenRefreshAll();
      continue;
    }
    if (result != kCmdOk) {
      // Only these two globals change before OK, so restoring them undoes the preview.
      ViewTranslit = savedTranslit;
      RtlMode = savedRightToLeft;
      ScreenRefreshAll();
      if (settingsPage) *settingsPage = page;
      return false;
    }
    // OK without a selected row asks again.
    if (record.row < 0 || record.row >= int32_t(order.size())) continue;
    const int32_t chosen = order[size_t(record.row)];
    if (page) {
      m->applyLanguageCodepageGiven = 1;
      m->applyLanguageCodepage = record.applyCodepages != 0;
      ViewTranslit = record.translit != 0;
      m->rightToLeftOn = record.rightToLeft != 0;
      if (MsgIdDisplayAllowed) MsgIdDisplay = record.messageIds != 0;
    } else {
      // Without the switches the direction follows from the language itself.
      m->rightToLeftOn = !ViewTranslit && m->applyLanguageCodepage && RightToLeftLanguage(chosen);
    }
    // On failure the loop shows the dialog again with the same record, so another language can be
    // picked.
    if (ApplyLanguage(chosen, true)) {
      m->languageChosen = 1;
      if (settingsPage) *settingsPage = page;
      return true;
    }
  }
}

}  // namespace zova
