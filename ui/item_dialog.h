#pragma once
// Item dialogs: the caller fills an array of ItemRecords (one per row
// element), points a data record at the values and runs them; the engine
// measures the texts, lays the items out in rows, creates the controls,
// binds the record in item order, runs the dialog and frees what it made.
#include <cstdint>

#include "base/format.h"
#include "base/msgtext.h"
#include "ui/dialog.h"

namespace zova {

class Button;
class TabBar;
class DialogPage;
struct ItemRecord;

using ItemHook = void (*)(Dialog* dialog, UiEvent& event, ItemRecord* items);

// Special texts of an item.
constexpr TextArg kItemContinuesRow = 0;
constexpr TextArg kItemNoLabel = 1;
constexpr TextArg kItemNoLabelKeepColumn = 2;
constexpr TextArg kItemBlankLabel = 3;

// Item types (input items also name their value format this way: 1, -3,
// -2, or a format string pointer).
constexpr intptr_t kItemLabel = 0;
constexpr intptr_t kItemNumber = 1;
constexpr intptr_t kItemTextWide = -3;
constexpr intptr_t kItemTextNarrow = -2;
constexpr intptr_t kItemPage = 2;
constexpr intptr_t kItemComboSimple = 3;
constexpr intptr_t kItemComboText = 4;
constexpr intptr_t kItemCluster = 5;
constexpr intptr_t kItemStaticText = 7;
constexpr intptr_t kItemOpenFile = 8;
constexpr intptr_t kItemCreateFile = 9;
constexpr intptr_t kItemFolder = 10;
constexpr intptr_t kItemButton = 11;
constexpr intptr_t kItemLink = 12;
constexpr intptr_t kItemCustomArea = 13;
constexpr intptr_t kItemHeader = 14;
constexpr intptr_t kItemDescription = 15;
constexpr intptr_t kItemCaptions = 16;
constexpr intptr_t kItemSpacer = 17;
constexpr intptr_t kItemFormatPointerMin = 0x10000;

// Item flags.
constexpr uint32_t kItemFlagCheckBoxes = 0x01;  // clusters; UTF-16 text for types 4 and 7
constexpr uint32_t kItemFlagDisplayOnly = 0x01;  // input lines
constexpr uint32_t kItemFlagReadOnly = 0x02;     // input lines
constexpr uint32_t kItemFlagSecondLine = 0x40;   // buttons; numbered entries for clusters
constexpr uint32_t kItemFlagNumbered = 0x400;    // buttons
constexpr uint32_t kItemFlagOwnMark = 0x80;

// DialogFlags.
constexpr uint32_t kDlgKindMask = 0xF;
constexpr uint32_t kDlgNegativeDefault = 0x10;
constexpr uint32_t kDlgFocusDefault = 0x80;
constexpr uint32_t kDlgYes = 0x100;
constexpr uint32_t kDlgNo = 0x200;
constexpr uint32_t kDlgOk = 0x400;
constexpr uint32_t kDlgCancel = 0x800;
constexpr uint32_t kDlgButtonMask = 0xF00;
constexpr uint32_t kDlgClusterEnablesDefault = 0x1000;
constexpr uint32_t kDlgClusterEnds = 0x4000;
constexpr uint32_t kDlgRepeatOnCancel = 0x8000;
constexpr uint32_t kDlgArgumentWide = 0x20000;
constexpr uint32_t kDlgMessageWide = 0x40000;
constexpr uint32_t kDlgButtonColumn = 0x200000;
constexpr uint32_t kDlgLabelsOwnRow = 0x400000;
constexpr uint32_t kDlgMessageBoxLayout = 0x800000;
constexpr uint32_t kDlgModeless = 0x8000000;
constexpr uint32_t kDlgDefaultFlags = kDlgOk | kDlgCancel;

// Item buttons end the dialog with this plus their index.
constexpr uint16_t kItemCommandBase = 1024;
// The command of the button at item index i.
constexpr uint16_t ItemCommand(int32_t i) { return uint16_t(kItemCommandBase + i); }
constexpr int kItemTextMax = 1023;

struct ItemRecord {
  TextArg text = 0;
  bool textWide = false;
  const ArgRecord* args = nullptr;
  intptr_t type = kItemLabel;
  int32_t width = 0;
  int32_t rows = 0;
  int32_t maxLength = 0;
  int32_t dataSize = 0;
  TextArg texts = 0;  // list entries, caption, file masks, or the header's captions
  int32_t entryCount = 0;
  uint32_t enabledMask = 0;
  uint32_t activationMask = 0;
  uint32_t flags = 0;    // item flags; the header's DialogFlags
  uint16_t command = 0;  // the header's help id
  TextArg secondLine = 0;
  // Work fields of the engine.
  int32_t rowsTaken = 0;
  int32_t reserved = 0;
  int32_t controlWidth = 0;
  int32_t labelWidth = 0;
  int32_t pageWidth = 0;
  bool textOwned = false;
  char16_t* resolved = nullptr;
  char16_t* nameBuffer = nullptr;
  ItemHook hook = nullptr;  // first item only
  uintptr_t hookData = 0;   // first item only
  int32_t index = 0;        // page index; the header's focus item
  Rect placement;           // the header's placement; a custom area's rectangle
  View* control = nullptr;
  View* label = nullptr;
  bool labelOwnRow = false;
  bool nameChosen = false;
  int16_t fileHandle = -1;
};

class ItemDialog : public Dialog {
 public:
  ItemDialog(const Rect& bounds, TextArg title, uint32_t flags);
  void BindData(void* record, uint32_t size) override;

  uint32_t dialogFlags = 0;
  int32_t itemCount = 0;
  ItemRecord* items = nullptr;
  View* firstCluster = nullptr;
  Button* defaultButton = nullptr;
  Button* negativeButton = nullptr;
  Button* noButton = nullptr;
  uint16_t defaultCommand = 0;
  ItemHook headerHook = nullptr;
  TabBar* tabBar = nullptr;
  int32_t firstPageIndex = -1;
  View* focusControl = nullptr;
  Dialog* focusPage = nullptr;
  View* fallbackFocus = nullptr;
  bool placementGiven = false;
};

int32_t ItemDialogRun(View* owner, ItemRecord* items, int32_t count, void* record, uint32_t size);
int32_t ItemDialogRunEx(View* owner, uint32_t defaultFlags, ItemRecord* items, int32_t count, void* record,
                        uint32_t size);
void ItemsFree(ItemRecord* items, int32_t count);
int32_t ItemPageIndex(ItemRecord* item, int32_t index);
int32_t ItemsSetPage(ItemRecord* items, int32_t count, int32_t index);

// Rows and widest row of a text wrapped at wrap columns.
void TextMeasure(const void* text, bool wide, bool hotKeys, int32_t& rows, int32_t& width, int32_t wrap);
int32_t TextWidth(const void* text, bool wide, bool hotKeys);
// Wraps at 70 columns, then narrower while the row count stays (50, and
// for texts that are not control labels 40 and 32), never below minWidth.
void ItemTextWrap(const char16_t* text, bool isControl, int32_t& rows, int32_t& width, int32_t minWidth);
int32_t ItemClusterRows(const ItemRecord& item);
bool ItemTypeIsLayout(intptr_t type);

// The event hook of item dialogs.
void ItemDialogHook(Dialog* dialog, UiEvent& event);

}  // namespace zova
