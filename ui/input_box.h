#pragma once
// Small ready-made boxes: one value typed by the user, a number shown at
// once in decimal and hexadecimal, a question with a list of options, and a
// message with check boxes.
#include <cstdint>

#include "base/format.h"
#include "base/msgtext.h"
#include "ui/item_dialog.h"

namespace zova {

// True when confirmed with OK; value is the data record of dataSize bytes.
// Title and prompt given as pointers are UTF-16.
bool InputItemDialog(View* owner, uint16_t helpId, TextArg title, TextArg prompt, intptr_t inputType,
                     int32_t maxLength, int32_t dataSize, uint32_t itemFlags, void* value, TextArg description);

// The number in a decimal and a hexadecimal field that follow each other;
// extra: an item whose 8-byte value follows in the record, or null.
bool InputNumberDialogEx(View* owner, TextArg title, TextArg prompt, const ArgRecord* promptArgs, uint64_t* value,
                         const ItemRecord* extra, uint64_t* extraValue);
bool InputNumberDialog(View* owner, TextArg title, TextArg prompt, uint64_t* value, const ArgRecord& promptArgs);
bool InputNumberDialogPlain(View* owner, TextArg title, TextArg prompt, uint64_t* value);
// Keeps the two number fields equal; the header hook of the number box.
void InputNumberSync(Dialog* dialog, UiEvent& event, ItemRecord* items);

// A message box with a choice. With kDlgButtonColumn the choice is a column
// of buttons and extra is an array of their second lines (TextArg*); else it
// is a cluster and extra the captions of the standard buttons.
int32_t MsgBoxChoice(View* owner, uint16_t helpId, TextArg message, TextArg argument, TextArg description,
                     uint32_t flags, uint32_t choiceFlags, TextArg choices, int32_t count, uint32_t enabledMask,
                     uint32_t activationMask, TextArg extra, int32_t* value);
int32_t MsgBoxChoiceDefaultKind(View* owner, uint16_t helpId, TextArg message, TextArg argument,
                                TextArg description, uint32_t flags, uint32_t choiceFlags, TextArg choices,
                                int32_t count, uint32_t enabledMask, uint32_t activationMask, TextArg extra,
                                int32_t* value);
int32_t MsgBoxOptions(View* owner, uint16_t helpId, TextArg message, TextArg argument, TextArg description,
                      uint32_t flags, uint32_t choiceFlags, TextArg choices, int32_t count, uint32_t enabledMask,
                      uint32_t activationMask, TextArg extra, int32_t* value);
int32_t MsgBoxCheck(View* owner, TextArg message, const ArgRecord* args, uint32_t flags, TextArg checks,
                    int32_t count, uint32_t mask, int32_t* value);

}  // namespace zova
