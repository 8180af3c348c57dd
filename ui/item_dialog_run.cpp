/*
 * Runs an item dialog from its items to its result. ItemDialogRunEx resolves the texts, plans the
 * layout from them, creates the dialog at the planned size, builds the controls into it and
 * executes it, in that order because each step uses what the earlier ones produced. Whichever way
 * the execution ends, the dialog is deleted and ItemsFree is called here.
 */
#include "ui/dialog_run.h"
#include "ui/item_dialog_plan.h"

namespace zova {

ItemDialog::ItemDialog(const Rect& bounds, TextArg title, uint32_t flags) : Dialog(bounds, title, flags) {}

void ItemDialog::BindData(void* data, uint32_t size) {
  Dialog::BindData(data, size);
  if (placementGiven) DialogApplyPlacement(this);
}

int32_t ItemDialogRun(View* owner, ItemRecord* items, int32_t count, void* record, uint32_t size) {
  return ItemDialogRunEx(owner, 0, items, count, record, size);
}

int32_t ItemDialogRunEx(View* owner, uint32_t defaultFlags, ItemRecord* items, int32_t count, void* record,
                        uint32_t size) {
  if (!items || count <= 0) return 0;
  for (int32_t i = 0; i < count; ++i)
    if (items[i].type == kItemCreateFile) items[i].fileHandle = -1;
  ItemsResolveTexts(items, count);
  ItemPlan plan;
  ItemsPlan(items, count, defaultFlags, plan);
  ItemRecord* header = plan.header;
  const uint32_t dialogFlags = (header && header->textWide ? kDialogTitleWide : 0) |
                               ((plan.flags & kDlgModeless) ? kDialogModeless : 0);
  auto* dialog = new ItemDialog(MakeRect(0, 0, plan.clientWidth, plan.clientHeight), header ? header->text : 0,
                                dialogFlags);
  dialog->dialogFlags = plan.flags;
  dialog->items = items;
  dialog->itemCount = count;
  // The hook comes from the first item whatever its type, so a header that carries one has to
  // stand first.
  dialog->headerHook = items[0].hook;
  dialog->hookData = items[0].hookData;
  if (header) {
    dialog->helpId = header->command;
    if (!RectIsEmpty(header->placement)) {
      dialog->placement = header->placement;
      dialog->placementGiven = true;
    }
  }
  DialogSetHook(dialog, ItemDialogHook);
  int32_t result = 0;
  try {
    ItemsBuild(dialog, items, count, plan);
    for (int32_t i = 0; i < count; ++i) {
      if (items[i].type != kItemCustomArea) continue;
      uint16_t layout = kCmdLayoutCustomArea;
      WindowSendCommandSelf(dialog, &layout, uintptr_t(i));
    }
    // Either a missing record or a size of 0 passes on neither.
    result = DialogExecute(owner, dialog, size ? record : nullptr, record ? size : 0);
  } catch (...) {
    delete dialog;
    ItemsFree(items, count);
    throw;
  }
  // Copied out before the delete; a later run with the same header starts from it.
  if (header) header->placement = dialog->placement;
  delete dialog;
  ItemsFree(items, count);
  return result;
}

}  // namespace zova
