/*
 * Lets the user edit the recovery's event policy through a two-page item dialog. The policy is
 * turned into choice numbers, these are spread over a record whose fields follow the dialog's
 * items, and after OK the same path is taken backwards. The record, the item list and the two
 * copying steps depend on one order, so a change to one needs the others changed too.
 */
#include "recovery/ui/event_handler_dialog.h"

#include <array>
#include <vector>

#include "base/message_ids.h"
#include "ui/dialog.h"
#include "ui/item_dialog.h"

namespace zova {
namespace {

constexpr uint32_t kHandlerFlags = 0xC80;
constexpr uint16_t kHandlerHelp = 0x1290;
constexpr int32_t kLimitDigits = 4;
// Has to equal the size of firstEvents; the events after it go to lastEvents, whose size has to
// cover the rest up to kPolicyEvents.
constexpr int32_t kEventsOnFirstPage = 4;

// The dialog's record, in the order of its controls.
struct HandlerRecord {
  // Each field is an int32_t, matching the dataSize set by Combo and Limit. The first four events
  // start at byte 8, dirLimit at 24, the later events at 28 and fileLimit at 52.
  int32_t openError;
  int32_t readError;
  std::array<int32_t, 4> firstEvents;
  int32_t dirLimit;
  std::array<int32_t, 6> lastEvents;
  int32_t fileLimit;
};

// A marked list of message ids.
using IdList = std::vector<TextArg>;

// The list opens with the mark and closes with 0, which ends it for the reader.
IdList Ids(std::initializer_list<uint16_t> ids) {
  IdList list = {kTextListMarkUtf8};
  for (const uint16_t id : ids) list.push_back(id);
  list.push_back(0);
  return list;
}

IdList EventChoices(int32_t event) {
  // Extra choices are appended in a fixed order, so their position depends on the event: with
  // merge but no rename, merge comes directly after Skip.
  IdList list = {kTextListMarkUtf8, kMsgRequest, kMsgEventHandlerDialogSkip};
  const uint8_t extras = EventExtraChoices(event);
  if (extras & kExtraRename) list.push_back(kMsgRename);
  if (extras & kExtraMerge) list.push_back(kMsgMerge);
  if (extras & kExtraSplit) list.push_back(kMsgEventHandlerDialogSplit);
  list.push_back(0);
  return list;
}

ItemRecord Combo(uint16_t label, const IdList& choices) {
  ItemRecord r;
  r.text = label;
  r.type = kItemComboSimple;
  r.dataSize = sizeof(int32_t);
  // Only the address is kept, so the list must stay alive and unchanged until the dialog has
  // ended.
  r.texts = TextPtr(choices.data());
  return r;
}

ItemRecord Limit(uint16_t label) {
  ItemRecord r;
  r.text = label;
  // The type field carries the address of a format string here, where other items carry a kItem
  // constant.
  r.type = reinterpret_cast<intptr_t>("%l");
  r.dataSize = sizeof(int32_t);
  r.maxLength = kLimitDigits;
  return r;
}

ItemRecord Page(const ArgRecord& number) {
  ItemRecord r;
  r.text = kMsgEvents;
  // Keeps the address of the caller's record, which has to outlive the dialog.
  r.args = &number;
  r.type = kItemPage;
  return r;
}

}  // namespace

void EventHandlerDialogRun(View* owner, RecoveryEventPolicy& policy) {
  const EventHandlerChoices c = EventHandlerChoicesOf(policy);
  HandlerRecord record{};
  record.openError = c.choice[0];
  record.readError = c.choice[1];
  // Choices 0 and 1 belong to opening and reading, so event 1 is choice 2 and event 5, the first
  // on the second page, is choice 6.
  for (size_t k = 0; k < record.firstEvents.size(); ++k) record.firstEvents[k] = c.choice[2 + k];
  for (size_t k = 0; k < record.lastEvents.size(); ++k) record.lastEvents[k] = c.choice[2 + kEventsOnFirstPage + k];
  record.dirLimit = c.dirRenameLimit;
  record.fileLimit = c.fileRenameLimit;

  const IdList openChoices = Ids({kMsgRequest, kMsgEventHandlerDialogSkip});
  const IdList readChoices = Ids({kMsgRequest, kMsgEventHandlerDialogSkip, kMsgIgnore, uint16_t(kMsgIgnore + 1), kMsgMoveToBad});
  std::vector<IdList> eventChoices;
  // All lists are built before an item takes an address from them.
  for (int32_t e = 1; e <= kPolicyEvents; ++e) eventChoices.push_back(EventChoices(e));
  ArgRecord one, two;
  one.i32(1);
  two.i32(2);

  std::vector<ItemRecord> items;
  ItemRecord header;
  header.type = kItemHeader;
  header.text = kMsgEventHandlerDialogEventHandler;
  header.flags = kHandlerFlags;
  header.command = kHandlerHelp;
  items.push_back(header);
  items.push_back(Page(one));
  items.push_back(Combo(kMsgFailToOpen, openChoices));
  items.push_back(Combo(kMsgEventHandlerDialogErrorReadingFile, readChoices));
  for (int32_t e = 1; e <= kEventsOnFirstPage; ++e)
    items.push_back(Combo(uint16_t(kMsgFirstEvent + e - 1), eventChoices[size_t(e - 1)]));
  items.push_back(Limit(kMsgEventHandlerDialogDirRenameLimit));
  items.push_back(Page(two));
  for (int32_t e = kEventsOnFirstPage + 1; e <= kPolicyEvents; ++e)
    items.push_back(Combo(uint16_t(kMsgFirstEvent + e - 1), eventChoices[size_t(e - 1)]));
  items.push_back(Limit(kMsgEventHandlerDialogFileRenameLimit));
  // Any other way of ending the dialog returns before the policy is touched.
  if (ItemDialogRun(owner, items.data(), int32_t(items.size()), &record, sizeof record) != kCmdOk) return;

  EventHandlerChoices stored;
  stored.choice[0] = record.openError;
  stored.choice[1] = record.readError;
  for (size_t k = 0; k < record.firstEvents.size(); ++k) stored.choice[2 + k] = record.firstEvents[k];
  for (size_t k = 0; k < record.lastEvents.size(); ++k) stored.choice[2 + kEventsOnFirstPage + k] = record.lastEvents[k];
  stored.dirRenameLimit = record.dirLimit;
  stored.fileRenameLimit = record.fileLimit;
  EventHandlerChoicesStore(stored, policy);
}

}  // namespace zova
