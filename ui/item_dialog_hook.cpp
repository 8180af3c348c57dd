/*
 * Gives item dialogs their behaviour while they run. ItemDialogHook handles the commands of item
 * buttons and browse buttons itself, then offers the event to the caller's header hook, and acts
 * on what is left: data loaded, a cluster value changed, or the dialog about to end. Files of
 * create-file items are made at the ending step, where a failure clears the event and so keeps the
 * dialog open. The nameChosen mark links browsing, editing and file creation.
 */
#include <algorithm>
#include <vector>

#include "base/dos_call.h"
#include "base/dos_file.h"
#include "base/dos_open.h"
#include "base/dos_wide.h"
#include "base/mem.h"
#include "base/strings.h"
#include "ui/button.h"
#include "ui/cluster.h"
#include "ui/dialog_page.h"
#include "ui/events.h"
#include "ui/file_dialog.h"
#include "ui/folder_dialog.h"
#include "ui/input_line.h"
#include "ui/item_dialog_plan.h"
#include "ui/message_box.h"
#include "ui/standard_texts.h"

namespace zova {
namespace {

constexpr uint32_t kDosErrFileExists = 80;
constexpr uint32_t kOverwriteQuestion = 0x20311;
constexpr uint32_t kCreateFailed = 0x20002;
constexpr uint32_t kNothingChosen = 0xFFFFFFFF;
constexpr int kBitsInMask = 32;

ItemDialog* Of(Dialog* dialog) { return static_cast<ItemDialog*>(dialog); }

// A zero argument would match the first item without a control, so callers must also check the
// item's type.
int32_t ItemOfControl(ItemDialog* d, uintptr_t control) {
  for (int32_t i = 0; i < d->itemCount; ++i)
    if (reinterpret_cast<uintptr_t>(d->items[i].control) == control) return i;
  return -1;
}

bool ClusterHolds(const Cluster* cluster, uint32_t mask) {
  const uint32_t value = ClusterGetValue(cluster);
  // Check boxes hold a bit set, so one shared bit is enough. Other clusters hold an index: with
  // mask 6, value 2 tests bit 4 and matches, while value 3 tests bit 8 and does not. The range
  // test keeps the shift defined and rejects the value for no choice.
  if (cluster->checkBoxes) return value & mask;
  return value < uint32_t(kBitsInMask) && (mask & (1u << value));
}

bool EndsByItemCommand(ItemDialog* d, UiEvent& event) {
  const int32_t i = int32_t(event.code()) - kItemCommandBase;
  if (i < 0 || i >= d->itemCount) return false;
  const ItemRecord& item = d->items[i];
  // The item's command must equal its own index code, so a button given a different command does
  // not end the dialog here.
  if ((item.type != kItemButton && item.type != kItemLink) || item.command != event.code()) return false;
  const uint16_t command = event.code();
  UiEventClear(event, d);
  d->EndModal(command);
  return true;
}

// Opens the file dialog for a browse field and writes the choice back.
void Browse(ItemDialog* d, ItemRecord& item) {
  auto* line = static_cast<InputLine*>(item.control);
  // The buffer is read as UTF-16 below, so a narrow line cannot be browsed.
  if (!line || !line->buffer || !line->wide) return;
  const int32_t units = std::max(item.maxLength, kFilePathMax) + 1;
  // Allocated on first use and kept in the item; later calls only refill it from the line, so the
  // dialog starts from what is typed now.
  if (!item.nameBuffer) item.nameBuffer = static_cast<char16_t*>(MemAllocZero(sizeof(char16_t) * size_t(units)));
  if (!item.nameBuffer) return;
  WStrLCopy(item.nameBuffer, static_cast<const char16_t*>(line->buffer), units - 1);
  const bool save = item.type == kItemCreateFile;
  const auto* masks = reinterpret_cast<const char*>(item.texts);
  const bool chosen =
      item.type == kItemFolder
          ? SelectDirectoryDialog(d, item.nameBuffer, StdSelectFolderTitle, StdSelectFolderPrompt, 0)
          : FileDialogRun(d, item.nameBuffer, masks, TextPtr(item.resolved), kFileDlgTitleWide | (save ? kFileDlgSave : 0));
  if (!chosen) return;
  line->SetText(TextPtr(item.nameBuffer), true);
  // Set after SetText, because a text change reported for this line clears the mark in
  // ItemDialogHook.
  if (save) item.nameChosen = true;
}

bool BrowsesByItemCommand(ItemDialog* d, UiEvent& event) {
  const int32_t i = int32_t(event.code()) - kItemCommandBase;
  if (i < 0 || i >= d->itemCount || !ItemIsBrowse(d->items[i].type)) return false;
  UiEventClear(event, d);
  Browse(d, d->items[i]);
  return true;
}

// The name of a file item's input line, into its name buffer.
const char16_t* ItemName(ItemRecord& item) {
  // Returns the input line's own buffer, so the name follows later edits. Null means there is no
  // wide text to read.
  auto* line = static_cast<InputLine*>(item.control);
  if (!line || !line->buffer || !line->wide) return nullptr;
  return static_cast<const char16_t*>(line->buffer);
}

// A pass that keeps the dialog open leaves nothing behind: the files it
// created are closed again, and those it made anew are removed, so that a
// later OK asks nothing about them and Cancel leaves no file.
void UndoCreatedFiles(ItemDialog* d, const std::vector<uint8_t>& madeNew) {
  for (int32_t i = 0; i < d->itemCount; ++i) {
    ItemRecord& item = d->items[i];
    if (item.type != kItemCreateFile || item.fileHandle < 0) continue;
    // Closed before the deletion, since an open file may refuse to be deleted.
    DosCloseHandle(uint16_t(item.fileHandle));
    item.fileHandle = -1;
    // A file that was already there stays on disk, even though it has been overwritten.
    if (madeNew[size_t(i)]) DeleteFileWide(ItemName(item));
  }
}

// The file of one type-9 item; false keeps the dialog open. madeNew tells
// whether the file did not exist before.
bool CreateItemFile(ItemDialog* d, ItemRecord& item, uint8_t& madeNew) {
  const char16_t* name = ItemName(item);
  // An empty name is no error: the item simply gets no file and its handle stays -1.
  if (!name || !name[0]) return true;
  int handle = kDosNoHandle;
  // A name picked in the file dialog and not edited since skips the attempt to create a new file,
  // and with it the overwrite question.
  if (!item.nameChosen) {
    handle = DosCreateNewWide(name, 0);
    madeNew = handle != kDosNoHandle;
    // Only an existing file leads to the question. After other errors the plain create below is
    // tried, and its failure is what gets reported.
    if (handle == kDosNoHandle && DosLastError == kDosErrFileExists &&
        MsgBoxIdArg(d, StdFileExistsText, TextPtr(name), kOverwriteQuestion) != kCmdYes)
      return false;
  }
  if (handle == kDosNoHandle) handle = DosCreateWide(name, 0);
  if (handle == kDosNoHandle) {
    MsgBoxIdArg(d, StdCouldNotCreateText, TextPtr(name), kCreateFailed);
    return false;
  }
  item.fileHandle = int16_t(handle);
  return true;
}

// Creates the files of type-9 items; false keeps the dialog open.
bool CreateFiles(ItemDialog* d) {
  // Runs parallel to the items, so UndoCreatedFiles can tell by index which files to delete.
  std::vector<uint8_t> madeNew(size_t(d->itemCount), 0);
  for (int32_t i = 0; i < d->itemCount; ++i) {
    ItemRecord& item = d->items[i];
    if (item.type != kItemCreateFile || CreateItemFile(d, item, madeNew[size_t(i)])) continue;
    // All or nothing: if the third file fails, the first two are undone as well.
    UndoCreatedFiles(d, madeNew);
    return false;
  }
  return true;
}

void WatchedCluster(ItemDialog* d, uintptr_t sender) {
  const int32_t i = ItemOfControl(d, sender);
  if (i < 0 || d->items[i].type != kItemCluster || !d->items[i].activationMask) return;
  const ItemRecord& item = d->items[i];
  if (!ClusterHolds(static_cast<Cluster*>(item.control), item.activationMask)) return;
  // The item's own command comes first, then the dialog's default, then OK.
  d->EndModal(item.command ? item.command : d->defaultCommand ? d->defaultCommand : kCmdOk);
}

void FollowFirstCluster(ItemDialog* d, bool loaded) {
  const auto* cluster = static_cast<const Cluster*>(d->firstCluster);
  // With check boxes only the first box counts: value 2 disables the button and value 3 enables
  // it. Otherwise any choice will do, including entry 0.
  const bool holds = cluster->checkBoxes ? (ClusterGetValue(cluster) & 1) : ClusterGetValue(cluster) != kNothingChosen;
  d->defaultButton->SetEnabled(holds);
  // Only on loading can the focus sit on a button that has just been disabled here, so it moves to
  // the negative button if there is one.
  if (loaded && !holds && d->focusControl == d->defaultButton && d->negativeButton) {
    d->focusControl = d->negativeButton;
    DialogFocusControl(d, d->negativeButton);
  }
}

void DataLoaded(ItemDialog* d) {
  if (d->tabBar && d->firstPageIndex >= 0) {
    const int32_t page = d->items[d->firstPageIndex].index;
    // The page is selected before its control is focused. An index out of range, such as 5 with
    // three tabs, opens the first page.
    TabBarSelect(d->tabBar, page >= 0 && page < d->tabBar->count ? page : 0);
  }
  if (d->focusPage && d->focusPage != d) DialogSetInitialFocus(d->focusPage, d->focusControl);
  DialogFocusControl(d, d->focusControl);
}

}  // namespace

void ItemDialogHook(Dialog* dialog, UiEvent& event) {
  ItemDialog* d = Of(dialog);
  if (event.kind == kEventCommand) {
    // These commands are consumed before the header hook, which never sees them.
    if (EndsByItemCommand(d, event) || BrowsesByItemCommand(d, event)) return;
    if (event.code() == kCmdTextChanged) {
      // Typing over a picked name makes it count as unconfirmed again. The event is not cleared
      // and goes on to the header hook.
      const int32_t i = ItemOfControl(d, event.info());
      if (i >= 0 && d->items[i].type == kItemCreateFile) d->items[i].nameChosen = false;
    }
  }
  if (d->headerHook) {
    d->headerHook(d, event, d->items);
    if (event.kind == kEventNone) return;
  }
  if (event.kind != kEventCommand) return;
  // Read again here, because the header hook may have changed the event.
  const uint16_t command = event.code();
  if (command == kCmdEnding) {
    const auto ending = uint16_t(event.info());
    if (ending != kCmdCancel && d->tabBar && d->firstPageIndex >= 0)
      ItemPageIndex(&d->items[d->firstPageIndex], d->tabBar->current);
    // Endings with other commands, such as an item button's, create no files.
    if ((ending == kCmdOk || ending == kCmdYes || ending == kCmdNo) && !CreateFiles(d)) UiEventClear(event, d);
    return;
  }
  if (command == kCmdValueChanged && (d->dialogFlags & kDlgClusterEnds)) WatchedCluster(d, event.info());
  // Must come before FollowFirstCluster, which may move the focus set here off a disabled default
  // button.
  if (command == kCmdDataLoaded) DataLoaded(d);
  const bool firstClusterChanged = command == kCmdValueChanged && event.info() == uintptr_t(d->firstCluster);
  if (d->firstCluster && d->defaultButton && (command == kCmdDataLoaded || firstClusterChanged))
    FollowFirstCluster(d, command == kCmdDataLoaded);
}

}  // namespace zova
