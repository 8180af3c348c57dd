#pragma once
// The rows the file systems' "Open Volume" parameter dialogs are built of.
#include <cstdint>

#include "ui/item_dialog.h"

namespace zova {

// The dialog's header: the file system's prefix ("ExtFS - ") and "Open
// Volume"; the text lives as long as the title.
class ParamsDialogTitle {
 public:
  explicit ParamsDialogTitle(const char* prefix);
  ItemRecord Header() const;

 private:
  static constexpr int kUnits = 127;
  char16_t text_[kUnits + 1];
};

ItemRecord ParamsPage(const char* text);
// A number field read and shown with `format` ("%l", "%IX", ...).
ItemRecord ParamsNumber(TextArg label, const char* format, int32_t dataSize);
// One check box with its caption (a list ended by an empty text).
ItemRecord ParamsCheckBox(const char* caption);
ItemRecord ParamsSpacer();
// A list of choices whose index is the value.
ItemRecord ParamsChoices(TextArg label, const char* texts);
// "LBA" or "bytes" beside the start offset.
ItemRecord ParamsUnits();

}  // namespace zova
