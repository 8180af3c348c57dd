/*
 * Builds small dialogs from item records or message box requests and hands them to the common
 * dialog runners. The typed-value boxes describe their fields in an array whose order must match
 * the data record, and report whether OK was chosen. In the number box a hook reparses one field
 * after each change and writes the value into the other. The choice boxes settle flags first, then
 * fill a request and return the runner's result.
 */
#include "ui/input_box.h"

#include <cstring>

#include "ui/events.h"
#include "ui/input_line.h"
#include "ui/message_box.h"

namespace zova {
namespace {

constexpr uint32_t kInputBoxFlags = kDlgMessageBoxLayout | kDlgOk | kDlgCancel;
constexpr uint32_t kQuestionKind = 3;
constexpr uint32_t kNumberedChoice = 0x40;
constexpr uint32_t kColumnButtonFlags = kItemFlagSecondLine | kItemFlagNumbered;
constexpr int32_t kDecimalLength = 20;
constexpr int32_t kHexLength = 18;
constexpr char kDecimalFormat[] = "%I";
constexpr char kHexFormat[] = "%IX";
constexpr char kDecimalLabel[] = "dec:";
constexpr char kHexLabel[] = "hex:";

// Hook data of the number box: the item positions of its two fields.
constexpr uintptr_t PackPositions(int32_t dec, int32_t hex) { return uintptr_t(dec) | uintptr_t(hex) << 16; }

// The members follow the order of the dialog's data items: decimal field, hexadecimal field, then
// the optional extra item. Reordering either side would bind a field to the wrong value.
struct NumberRecord {
  uint64_t decimal;
  uint64_t hex;
  uint64_t extra;
};

uint32_t WithQuestionCancel(uint32_t flags) {
  // A question that has none of these flags gets Cancel added. A question with just OK therefore
  // ends up with OK and Cancel, while other kinds pass unchanged.
  if ((flags & kDlgKindMask) == kQuestionKind && !(flags & (kDlgYes | kDlgNo | kDlgCancel | kDlgRepeatOnCancel)))
    flags |= kDlgCancel;
  return flags;
}

// While this is set, the hook ignores text changes, so a notification raised by filling one field
// cannot start a sync back to the other. It is one flag for all number boxes.
bool g_syncing = false;

}  // namespace

bool InputItemDialog(View* owner, uint16_t helpId, TextArg title, TextArg prompt, intptr_t inputType,
                     int32_t maxLength, int32_t dataSize, uint32_t itemFlags, void* value, TextArg description) {
  if (inputType == 0) return false;
  ItemRecord items[3];
  items[0].type = kItemHeader;
  items[0].text = title;
  // A pointer is taken as UTF-16 text, whereas an id is not marked wide.
  items[0].textWide = !TextArgIsId(title);
  items[0].flags = kInputBoxFlags;
  items[0].command = helpId;
  items[1].text = prompt;
  items[1].textWide = !TextArgIsId(prompt);
  items[1].type = inputType;
  items[1].maxLength = maxLength;
  items[1].dataSize = dataSize;
  items[1].flags = itemFlags;
  int32_t count = 2;
  // Without a description the third record stays out of the count and is not passed as an item.
  if (description) {
    items[2].type = kItemDescription;
    items[2].text = description;
    count = 3;
  }
  // The same size serves the field and the whole record, since this dialog has one data item.
  return ItemDialogRun(owner, items, count, value, uint32_t(dataSize)) == kCmdOk;
}

void InputNumberSync(Dialog* dialog, UiEvent& event, ItemRecord* items) {
  if (event.kind != kEventCommand || event.code() != kCmdTextChanged || g_syncing) return;
  // The low 16 bits hold the decimal field's item position and the bits above them the hexadecimal
  // one's.
  const auto positions = static_cast<ItemDialog*>(dialog)->hookData;
  auto* dec = static_cast<InputLine*>(items[positions & 0xFFFF].control);
  auto* hex = static_cast<InputLine*>(items[positions >> 16].control);
  const View* changed = EventPayload<kCmdTextChanged>(event);
  // Changes in another control, such as the extra item, match neither field and end here.
  InputLine* from = changed == dec ? dec : changed == hex ? hex : nullptr;
  if (!from) return;
  InputLine* to = from == dec ? hex : dec;
  uint64_t number = 0;
  // GetData must come before Valid, because it is what parses the text and sets the result that
  // Valid returns. If 255 is typed in the decimal field, the other field is then given 255 to show
  // in hexadecimal. Text that does not parse leaves the other field alone.
  from->GetData(&number);
  if (!from->Valid(kCmdOk)) return;
  g_syncing = true;
  to->SetData(&number);
  g_syncing = false;
}

bool InputNumberDialogEx(View* owner, TextArg title, TextArg prompt, const ArgRecord* promptArgs, uint64_t* value,
                         const ItemRecord* extra, uint64_t* extraValue) {
  // Header, prompt, two number fields and at most one extra item.
  ItemRecord items[5];
  items[0].type = kItemHeader;
  items[0].text = title;
  items[0].flags = kDlgDefaultFlags;
  items[0].hook = InputNumberSync;
  // Packs to 0x30002. These numbers must stay equal to the indexes the loop below fills, or the
  // hook would cast the wrong controls.
  items[0].hookData = PackPositions(2, 3);
  items[1].text = prompt;
  items[1].args = promptArgs;
  for (int i = 2; i <= 3; ++i) {
    items[i].type = reinterpret_cast<intptr_t>(i == 2 ? kDecimalFormat : kHexFormat);
    items[i].text = TextPtr(i == 2 ? kDecimalLabel : kHexLabel);
    items[i].maxLength = i == 2 ? kDecimalLength : kHexLength;
    items[i].dataSize = sizeof(uint64_t);
  }
  int32_t count = 4;
  // Both fields start from the same number, as the hook acts only after a change.
  NumberRecord record{*value, *value, extraValue ? *extraValue : 0};
  if (extra) items[count++] = *extra;
  // 16 bytes for the two fields, 24 with the extra item, so the size agrees with the items passed.
  const uint32_t size = extra ? sizeof record : 2 * sizeof(uint64_t);
  // Anything but OK leaves the caller's values untouched. After OK the decimal member gives the
  // result.
  if (ItemDialogRun(owner, items, count, &record, size) != kCmdOk) return false;
  *value = record.decimal;
  if (extra && extraValue) *extraValue = record.extra;
  return true;
}

bool InputNumberDialog(View* owner, TextArg title, TextArg prompt, uint64_t* value, const ArgRecord& promptArgs) {
  return InputNumberDialogEx(owner, title, prompt, &promptArgs, value, nullptr, nullptr);
}

bool InputNumberDialogPlain(View* owner, TextArg title, TextArg prompt, uint64_t* value) {
  return InputNumberDialogEx(owner, title, prompt, nullptr, value, nullptr, nullptr);
}

int32_t MsgBoxChoice(View* owner, uint16_t helpId, TextArg message, TextArg argument, TextArg description,
                     uint32_t flags, uint32_t choiceFlags, TextArg choices, int32_t count, uint32_t enabledMask,
                     uint32_t activationMask, TextArg extra, int32_t* value) {
  // Has to precede the copy of flags into the request, like the other flag changes here.
  if (activationMask) flags |= kDlgClusterEnds;
  flags = WithQuestionCancel(flags);
  const bool column = flags & kDlgButtonColumn;
  // A negative value in a single-choice cluster moves the focus to the default button. Check boxes
  // are left out, so a value with its top bit set has no such effect there.
  if (!column && !(choiceFlags & kItemFlagCheckBoxes) && value && *value < 0) flags |= kDlgFocusDefault;
  MsgBoxRequest request;
  request.helpId = helpId;
  request.message = message;
  request.argument = argument;
  request.description = description;
  request.flags = flags;
  request.choices = choices;
  request.choiceCount = count;
  request.choiceMask1 = enabledMask;
  request.choiceMask2 = activationMask;
  if (column) {
    request.choiceKind = kChoiceButtonColumn;
    request.choiceFlags = choiceFlags | kColumnButtonFlags;
    // The meaning of extra depends on the column flag: here it must point to an array of TextArg,
    // below it is one caption text. A caller that changes the flag must change the argument too.
    request.secondLines = reinterpret_cast<const TextArg*>(extra);
  } else {
    request.choiceKind = kItemCluster;
    request.choiceFlags = choiceFlags | (TextItemCount(choices, count) > 0 ? kNumberedChoice : 0);
    request.buttonCaptions = extra;
  }
  return MsgBoxRun(owner, request, value);
}

int32_t MsgBoxChoiceDefaultKind(View* owner, uint16_t helpId, TextArg message, TextArg argument,
                                TextArg description, uint32_t flags, uint32_t choiceFlags, TextArg choices,
                                int32_t count, uint32_t enabledMask, uint32_t activationMask, TextArg extra,
                                int32_t* value) {
  // Done before the call so that MsgBoxChoice sees a question and can add the Cancel button.
  if (!(flags & kDlgKindMask)) flags |= kQuestionKind;
  return MsgBoxChoice(owner, helpId, message, argument, description, flags, choiceFlags, choices, count, enabledMask,
                      activationMask, extra, value);
}

int32_t MsgBoxOptions(View* owner, uint16_t helpId, TextArg message, TextArg argument, TextArg description,
                      uint32_t flags, uint32_t choiceFlags, TextArg choices, int32_t count, uint32_t enabledMask,
                      uint32_t activationMask, TextArg extra, int32_t* value) {
  // OK alone does not stop MsgBoxChoice from adding Cancel, so a caller passing no flags gets both
  // buttons.
  return MsgBoxChoice(owner, helpId, message, argument, description, flags | kDlgOk | kQuestionKind, choiceFlags,
                      choices, count, enabledMask, activationMask, extra, value);
}

int32_t MsgBoxCheck(View* owner, TextArg message, const ArgRecord* args, uint32_t flags, TextArg checks,
                    int32_t count, uint32_t mask, int32_t* value) {
  if (!(flags & kDlgKindMask)) flags |= kQuestionKind;
  MsgBoxRequest request;
  request.message = message;
  request.messageArgs = args;
  // The kind must be settled first, since the Cancel rule looks at it.
  request.flags = WithQuestionCancel(flags);
  request.choiceKind = kItemCluster;
  request.choiceFlags = kItemFlagCheckBoxes;
  request.choices = checks;
  request.choiceCount = count;
  request.choiceMask1 = mask;
  return MsgBoxRun(owner, request, value);
}

}  // namespace zova
