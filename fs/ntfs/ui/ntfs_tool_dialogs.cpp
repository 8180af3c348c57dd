/*
 * Shows the questions of the NTFS tools: plain message boxes, a name dialog and a file dialog.
 * Texts arrive as a message with an optional number and line, and Show turns them into one box
 * request. The two dialogs edit zero-filled copies and write back to the caller only after the
 * user confirms.
 */
#include "fs/ntfs/ui/ntfs_tool_dialogs.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "base/format.h"
#include "base/msgtext.h"
#include "ui/dialog.h"
#include "ui/file_dialog.h"
#include "ui/item_dialog.h"
#include "ui/message_box.h"

namespace zova {
namespace {

constexpr uint8_t kShortNumber = 2;
constexpr int32_t kPathUnits = 511;
constexpr char kAllFiles[] = "*.*";

// The message box of a text: its number formatted into the message, its
// line shown below it.
int32_t Show(const NtfsToolText& text, uint32_t buttons) {
  ArgRecord args;
  // The argument's width follows numberBytes: 2 passes 16 bits, another nonzero size 32 bits, and
  // 0 leaves the message without arguments.
  if (text.numberBytes == kShortNumber)
    args.u16(uint16_t(text.number));
  else if (text.numberBytes)
    args.u32(text.number);
  MsgBoxRequest request;
  request.message = text.message;
  if (text.numberBytes) request.messageArgs = &args;
  if (!text.line.empty()) {
    request.argument = TextPtr(text.line.c_str());
    buttons |= kDlgArgumentWide;
  }
  request.flags = buttons;
  return MsgBoxRun(nullptr, request, nullptr);
}

ItemRecord Header(TextArg title) {
  ItemRecord h;
  h.type = kItemHeader;
  h.text = title;
  h.flags = kDlgDefaultFlags;
  return h;
}

ItemRecord Line(TextArg label, int32_t maxLength, bool readOnly) {
  ItemRecord r;
  r.text = label;
  r.type = kItemTextWide;
  // The record holds a pointer to the text, not the text itself, so the buffers must outlive the
  // dialog run.
  r.dataSize = sizeof(void*);
  r.maxLength = maxLength;
  if (readOnly) r.flags = kItemFlagReadOnly;
  return r;
}

ItemRecord Text(TextArg text, intptr_t type) {
  ItemRecord r;
  r.text = text;
  r.type = type;
  return r;
}

}  // namespace

bool NtfsToolQuestionsUi::Ask(const NtfsToolText& text, bool okCancel) {
  const int32_t answer = Show(text, okCancel ? kDlgOk | kDlgCancel : kDlgYes | kDlgNo);
  // Only the confirming button of the pair shown gives true.
  return answer == (okCancel ? kCmdOk : kCmdYes);
}

void NtfsToolQuestionsUi::Notice(const NtfsToolText& text) { Show(text, kDlgOk); }

bool NtfsToolQuestionsUi::NameDialog(NtfsNameRequest& request) {
  // One unit more than the longest name, so the text stays terminated even when a longer name is
  // cut.
  std::vector<char16_t> name(kNtfsMaxNameUnits + 1, 0);
  std::copy_n(request.name.begin(), std::min(request.name.size(), kNtfsMaxNameUnits), name.begin());
  std::vector<ItemRecord> items = {Header(request.title), Text(request.prompt, kItemLabel),
                                   Text(request.note, kItemDescription)};
  // One pointer for each Line item, in the same order as the items; a source line must be added to
  // both lists or to neither.
  std::vector<const void*> record;
  if (!request.source.empty()) {
    items.push_back(Line(kItemNoLabel, kPathUnits, true));
    record.push_back(request.source.c_str());
  }
  items.push_back(Line(kItemNoLabel, kPathUnits, true));
  record.push_back(request.target.c_str());
  items.push_back(Line(kItemNoLabel, int32_t(kNtfsMaxNameUnits), false));
  record.push_back(name.data());
  const int32_t ended = ItemDialogRun(nullptr, items.data(), int32_t(items.size()), record.data(),
                                      uint32_t(record.size() * sizeof(void*)));
  // An empty name counts as a cancel, and request.name keeps its old value.
  if (ended != kCmdOk || !name[0]) return false;
  request.name = name.data();
  return true;
}

bool NtfsToolQuestionsUi::FileDialog(uint16_t title, const char* titleText, bool save, std::u16string& path) {
  std::vector<char16_t> buffer(kFilePathMax + 1, 0);
  std::copy_n(path.begin(), std::min<size_t>(path.size(), kFilePathMax), buffer.begin());
  const TextArg caption = title ? TextArg(title) : TextPtr(titleText);
  if (!FileDialogRun(nullptr, buffer.data(), kAllFiles, caption, save ? kFileDlgSave : 0)) return false;
  path = buffer.data();
  // Cancelling leaves path as it was, but a confirmed empty path has already replaced it when
  // false is returned.
  return !path.empty();
}

void NtfsToolUiInstall() {
  static NtfsToolQuestionsUi questions;
  SetNtfsToolQuestions(&questions);
}

}  // namespace zova
