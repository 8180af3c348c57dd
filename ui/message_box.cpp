#include "ui/message_box.h"

#include <cstring>
#include <vector>

#include "base/strings.h"

namespace zova {
namespace {

constexpr uint32_t kFlags16Kept = 0x0F11;
constexpr uint16_t kFlags16Bit12 = 0x1000;
constexpr uint16_t kFlags16Bit13 = 0x2000;
constexpr uint32_t kDialogFlagBit16 = 0x10000;

// The record of a message box: the argument text, then the choice value.
struct BoxRecord {
  uint8_t bytes[sizeof(void*) + sizeof(int32_t)] = {};
  uint32_t size = 0;
  int32_t choiceAt = -1;
};

ItemRecord ArgumentItem(const MsgBoxRequest& request, BoxRecord& record) {
  bool wide = request.flags & kDlgArgumentWide;
  const void* text = TextResolve(request.argument, &wide);
  ItemRecord item;
  item.text = kItemNoLabel;
  item.type = wide ? kItemTextWide : kItemTextNarrow;
  item.maxLength = text ? (wide ? WStrLenMax(static_cast<const char16_t*>(text), kItemTextMax)
                                : int32_t(strnlen(static_cast<const char*>(text), kItemTextMax)))
                        : 0;
  item.flags = kItemFlagReadOnly;
  item.dataSize = sizeof(void*);
  std::memcpy(record.bytes, &text, sizeof text);
  record.size = sizeof(void*);
  return item;
}

void AddButtonColumn(const MsgBoxRequest& request, std::vector<ItemRecord>& items) {
  const int32_t count = TextItemCount(request.choices, request.choiceCount);
  for (int32_t k = 0; k < count; ++k) {
    bool wide = false;
    const void* entry = TextListItem(request.choices, k, &wide);
    ItemRecord item;
    item.text = kItemNoLabel;
    item.type = kItemButton;
    item.texts = TextPtr(entry);
    item.command = uint16_t(kItemCommandBase + items.size());
    item.flags = (request.choiceFlags & ~kItemFlagOwnMark) | (wide ? kItemFlagOwnMark : 0);
    if (request.secondLines) item.secondLine = request.secondLines[k];
    items.push_back(item);
  }
}

ItemRecord ChoiceItem(const MsgBoxRequest& request, BoxRecord& record, const int32_t* value) {
  ItemRecord item;
  item.text = kItemNoLabel;
  item.type = request.choiceKind == kChoiceCluster ? kItemCluster : request.choiceKind;
  item.dataSize = sizeof(int32_t);
  item.flags = request.choiceFlags;
  item.texts = request.choices;
  item.entryCount = request.choiceCount;
  item.enabledMask = request.choiceMask1;
  item.activationMask = request.choiceMask2;
  item.command = request.choiceCommand;
  record.choiceAt = int32_t(record.size);
  const int32_t initial = value ? *value : 0;
  std::memcpy(record.bytes + record.size, &initial, sizeof initial);
  record.size += sizeof(int32_t);
  return item;
}

}  // namespace

int32_t MsgBoxRun(View* owner, const MsgBoxRequest& request, int32_t* value) {
  std::vector<ItemRecord> items;
  BoxRecord record;
  ItemRecord header;
  header.type = kItemHeader;
  header.text = request.title;
  header.textWide = request.titleWide;
  header.command = request.helpId;
  header.flags = request.flags | kDlgMessageBoxLayout;
  header.hook = request.hook;
  header.hookData = request.hookData;
  items.push_back(header);
  if (request.message) {
    ItemRecord message;
    message.text = request.message;
    message.textWide = request.flags & kDlgMessageWide;
    message.args = request.messageArgs;
    items.push_back(message);
  }
  if (request.argument) items.push_back(ArgumentItem(request, record));
  const bool buttonColumn = request.choices && request.choiceKind == kChoiceButtonColumn;
  const auto firstButton = int32_t(items.size());
  if (buttonColumn)
    AddButtonColumn(request, items);
  else if (request.choices)
    items.push_back(ChoiceItem(request, record, value));
  const int32_t buttons = int32_t(items.size()) - firstButton;
  if (request.description) {
    ItemRecord description;
    description.type = kItemDescription;
    description.text = request.description;
    items.push_back(description);
  }
  if (request.buttonCaptions) {
    ItemRecord captions;
    captions.type = kItemCaptions;
    captions.texts = request.buttonCaptions;
    items.push_back(captions);
  }
  int32_t result;
  do {
    result = ItemDialogRun(owner, items.data(), int32_t(items.size()), record.size ? record.bytes : nullptr,
                           record.size);
  } while ((request.flags & kDlgRepeatOnCancel) && result == kCmdCancel);
  if (result <= 0 || result == kCmdCancel || !value) return result;
  if (buttonColumn) {
    const int32_t position = result - (kItemCommandBase + firstButton);
    if (position >= 0 && position < buttons) {
      *value = position;
      result = kCmdOk;
    }
  } else if (record.choiceAt >= 0) {
    std::memcpy(value, record.bytes + record.choiceAt, sizeof *value);
  }
  return result;
}

int32_t MsgBoxFmt2(View* owner, TextArg message, TextArg argument, TextArg description, uint32_t flags,
                   TextArg captions) {
  MsgBoxRequest request;
  request.message = message;
  request.argument = argument;
  request.description = description;
  request.flags = flags;
  request.buttonCaptions = captions;
  return MsgBoxRun(owner, request, nullptr);
}

int32_t MsgBoxId(View* owner, TextArg message, uint32_t flags) { return MsgBoxFmt2(owner, message, 0, 0, flags, 0); }

int32_t MsgBoxIdArg(View* owner, TextArg message, TextArg argument, uint32_t flags) {
  return MsgBoxFmt2(owner, message, argument, 0, flags, 0);
}

int32_t MsgBoxIdArgs(View* owner, TextArg message, const ArgRecord& args, uint32_t flags, TextArg captions) {
  MsgBoxRequest request;
  request.message = message;
  request.messageArgs = &args;
  request.flags = flags;
  request.buttonCaptions = captions;
  return MsgBoxRun(owner, request, nullptr);
}

int32_t MsgBoxIdFmt(View* owner, TextArg message, const ArgRecord& args, uint32_t flags) {
  return MsgBoxIdArgs(owner, message, args, flags, 0);
}

uint32_t DialogFlagsFrom16(uint16_t flags) {
  return (flags & kFlags16Kept) | ((flags & kFlags16Bit12) ? kDialogFlagBit16 : 0) |
         ((flags & kFlags16Bit13) ? kDlgArgumentWide : 0);
}

int32_t MsgBoxIdFlags16(View* owner, TextArg message, TextArg argument, uint16_t flags) {
  return MsgBoxIdArg(owner, message, argument, DialogFlagsFrom16(flags));
}

}  // namespace zova
