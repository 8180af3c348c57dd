#pragma once
// Inside the item-dialog engine: the layout worked out from the items
// before any control exists. Positions are in the dialog's client
// coordinates (items of a page: in the page's).
#include <cstdint>
#include <vector>

#include "ui/item_dialog.h"

namespace zova {

struct ItemPlace {
  Rect label;
  Rect control;
  bool hasLabel = false;
  int32_t page = -1;  // index of the page item the item belongs to, -1 none
};

struct ItemPlan {
  ItemRecord* header = nullptr;
  uint32_t flags = 0;
  TextArg captions[5] = {};
  bool captionsWide = false;
  int32_t buttonWidth = 0;
  int32_t buttonStep = 0;
  int32_t buttonCount = 0;
  uint16_t defaultCommand = 0;  // 0: no default button
  int32_t clientWidth = 0;
  int32_t clientHeight = 0;
  Rect buttonRow;
  bool pages = false;
  Rect tabBar;
  Rect pageArea;  // in the client coordinates
  Rect description;
  int32_t descriptionItem = -1;
  std::vector<ItemPlace> places;
};

// Resolves the texts (formatted with their arguments) into the items.
void ItemsResolveTexts(ItemRecord* items, int32_t count);
// Texts of the standard buttons, the header's choices and the layout.
void ItemsPlan(ItemRecord* items, int32_t count, uint32_t defaultFlags, ItemPlan& plan);
// Creates the controls into the dialog as planned.
void ItemsBuild(ItemDialog* dialog, ItemRecord* items, int32_t count, const ItemPlan& plan);

// The standard buttons in their order, with their flag and command.
struct ItemButtonKind {
  uint32_t flag;
  uint16_t command;
  int caption;  // index into the caption list
};
constexpr ItemButtonKind kItemButtons[] = {
    {kDlgYes, kCmdYes, 0}, {kDlgNo, kCmdNo, 1}, {kDlgOk, kCmdOk, 2}, {kDlgCancel, kCmdCancel, 3}};
constexpr int kCaptionCancelBesideNo = 4;

// Input items: numbers, texts and formatted values.
bool ItemIsInput(intptr_t type);
bool ItemIsBrowse(intptr_t type);
// The value format of an input item for its input line.
intptr_t ItemInputFormat(intptr_t type, int32_t dataSize);

}  // namespace zova
