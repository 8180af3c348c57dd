/*
 * Builds the item records that parameter dialogs are put together from, one function for each kind
 * of row. The records hold pointers to the texts they are given, so those texts must outlive them.
 */
#include "volume/ui/params_dialog_items.h"

#include "base/message_ids.h"
#include "base/msgtext.h"

namespace zova {

ParamsDialogTitle::ParamsDialogTitle(const char* prefix) {
  // The second copy starts where the first ended and gets the room left: "ExtFS - " takes 8 units,
  // leaving 119 of 127, and the array's extra unit holds the terminator.
  const int n = TextCopyWide(text_, TextPtr(prefix), kUnits);
  TextCopyWide(text_ + n, kMsgOpenVolume, kUnits - n);
}

ItemRecord ParamsDialogTitle::Header() const {
  ItemRecord r;
  r.type = kItemHeader;
  r.text = TextPtr(text_);
  r.textWide = true;
  r.flags = kDlgDefaultFlags;
  return r;
}

ItemRecord ParamsPage(const char* text) {
  ItemRecord r;
  r.type = kItemPage;
  r.text = TextPtr(text);
  return r;
}

ItemRecord ParamsNumber(TextArg label, const char* format, int32_t dataSize) {
  ItemRecord r;
  r.text = label;
  // A number row has no type constant: the address of its format string stands in the type field.
  r.type = reinterpret_cast<intptr_t>(format);
  r.dataSize = dataSize;
  return r;
}

ItemRecord ParamsCheckBox(const char* caption) {
  ItemRecord r;
  r.type = kItemCluster;
  r.text = kItemNoLabel;
  r.texts = TextPtr(caption);
  r.entryCount = 1;
  r.flags = kItemFlagCheckBoxes;
  r.dataSize = sizeof(uint32_t);
  return r;
}

ItemRecord ParamsSpacer() {
  ItemRecord r;
  r.type = kItemSpacer;
  return r;
}

ItemRecord ParamsChoices(TextArg label, const char* texts) {
  ItemRecord r;
  r.text = label;
  r.type = kItemComboSimple;
  r.dataSize = sizeof(uint32_t);
  r.texts = TextPtr(texts);
  return r;
}

// The written \0 after "bytes" and the literal's own terminator form the empty text that ends the
// list; LBA is index 0, bytes index 1.
ItemRecord ParamsUnits() { return ParamsChoices(kItemContinuesRow, "LBA\0bytes\0"); }

}  // namespace zova
