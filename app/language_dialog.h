#pragma once
// The language choice: a list of the languages by name and, on its
// Settings page, the switches that decide how a language's code pages are
// applied. Its texts are English: it runs before a language is chosen.
#include <cstdint>
#include <vector>

#include "base/command_ids.h"
#include "ui/dialog.h"

namespace zova {

class Cluster;
class LinkLabel;
class ListBox;

constexpr int32_t kLanguageListRowsMax = 22;

// The data record, in control order; without the Settings page only the
// row is bound, without the message-id option the last value is not.
struct SelectLanguageRecord {
  int32_t row = -1;
  int32_t applyCodepages = 0;
  int32_t translit = 0;
  int32_t rightToLeft = 0;
  int32_t messageIds = 0;
};

class SelectLanguageDialog : public Dialog {
 public:
  SelectLanguageDialog(const Rect& bounds, const int32_t* order, int32_t count, bool settingsPage);

  intptr_t HandleCommand(uint16_t command, uintptr_t info) override;
  // The record size the dialog binds.
  uint32_t RecordSize() const;
  // The RTL box follows the focused language and the other switches.
  void UpdateRightToLeftBox();

  std::vector<const void*> names;  // a wide text list for the list box
  std::vector<int32_t> order;      // language index of each row
  bool settingsPage = false;
  bool messageIdOption = false;
  ListBox* list = nullptr;
  Cluster* applyBox = nullptr;
  Cluster* translitBox = nullptr;
  Cluster* rightToLeftBox = nullptr;
  Cluster* messageIdBox = nullptr;
  LinkLabel* settingsLink = nullptr;
};

// order: the language index of each row, in the order shown.
SelectLanguageDialog* SelectLanguageDialogCreate(const int32_t* order, int32_t count, bool settingsPage);
// The language indexes sorted by display name (case-insensitive; equal
// names keep their order).
std::vector<int32_t> LanguagesByName();
// Lets the user choose and applies the choice; false when cancelled. The
// dialog is the same at start and from the Language command. preselected
// -1: the current language. settingsPage out: the Settings page was shown.
bool FirstStartDialog(View* owner, bool atStart, int32_t preselected, bool* settingsPage);

}  // namespace zova
