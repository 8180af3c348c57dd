#include "recovery/recovery_event_policy.h"

#include "recovery/recovery_settings.h"

namespace zova {
namespace {

// Choice indexes of a dialog row.
constexpr int32_t kChoiceRequest = 0;
constexpr int32_t kChoiceSkip = 1;
constexpr int32_t kChoiceFirstExtra = 2;

// Values of the event words.
constexpr int32_t kEventSkip = 6;
constexpr int32_t kEventRename = 4;
constexpr int32_t kEventMerge = 5;
constexpr int32_t kEventSplit = 1;
constexpr int32_t kOpenSkip = 1;
constexpr int32_t kReadChoiceLast = 4;  // Move to $Bad

struct Extra {
  uint8_t bit;
  int32_t value;
};
constexpr Extra kExtras[] = {{kExtraRename, kEventRename}, {kExtraMerge, kEventMerge}, {kExtraSplit, kEventSplit}};

constexpr uint8_t kEventExtras[kPolicyEvents] = {
    kExtraRename, 0, kExtraRename | kExtraMerge, kExtraMerge, kExtraRename, 0, kExtraRename, 0, kExtraSplit,
    kExtraSplit,
};

int32_t EventChoiceOf(int32_t event, int32_t word) {
  if (word == kEventSkip) return kChoiceSkip;
  int32_t index = kChoiceFirstExtra;
  for (const Extra& e : kExtras) {
    if (!(EventExtraChoices(event) & e.bit)) continue;
    if (word == e.value) return index;
    ++index;
  }
  return kChoiceRequest;
}

int32_t EventWordOf(int32_t event, int32_t choice) {
  if (choice == kChoiceSkip) return kEventSkip;
  int32_t index = kChoiceFirstExtra;
  for (const Extra& e : kExtras) {
    if (!(EventExtraChoices(event) & e.bit)) continue;
    if (choice == index) return e.value;
    ++index;
  }
  return kPolicyRequest;
}

}  // namespace

RecoveryEventPolicy& RecoveryEventPolicyInForce() {
  static RecoveryEventPolicy policy = [] {
    RecoveryEventPolicy p;
    RecoveryEventPolicyReset(p);
    return p;
  }();
  return policy;
}

void RecoveryEventPolicyReset(RecoveryEventPolicy& policy) {
  const RecoverySettings& s = RecoverySettingsInForce();
  policy[kPolicyDirRenameLimit] = s.maxDirRenames;
  policy[kPolicyFileRenameLimit] = s.maxFileRenames;
  policy[kPolicyOpenError] = kPolicyRequest;
  policy[kPolicyReadError] = kPolicyRequest;
  for (int32_t w = kPolicyFirstEvent; w < kPolicyWords; ++w) policy[w] = kPolicyEventUnset;
}

uint8_t EventExtraChoices(int32_t event) {
  return event >= 1 && event <= kPolicyEvents ? kEventExtras[event - 1] : 0;
}

EventHandlerChoices EventHandlerChoicesOf(const RecoveryEventPolicy& policy) {
  EventHandlerChoices c;
  c.choice[0] = policy[kPolicyOpenError] == kOpenSkip ? kChoiceSkip : kChoiceRequest;
  const int32_t read = policy[kPolicyReadError];
  c.choice[1] = read >= 1 && read <= kReadChoiceLast ? read : kChoiceRequest;
  for (int32_t e = 1; e <= kPolicyEvents; ++e) c.choice[size_t(e + 1)] = EventChoiceOf(e, policy[e + 3]);
  c.dirRenameLimit = policy[kPolicyDirRenameLimit];
  c.fileRenameLimit = policy[kPolicyFileRenameLimit];
  return c;
}

void EventHandlerChoicesStore(const EventHandlerChoices& c, RecoveryEventPolicy& policy) {
  policy[kPolicyOpenError] = c.choice[0] == kChoiceSkip ? kOpenSkip : kPolicyRequest;
  policy[kPolicyReadError] = c.choice[1] >= 1 && c.choice[1] <= kReadChoiceLast ? c.choice[1] : kPolicyRequest;
  for (int32_t e = 1; e <= kPolicyEvents; ++e) policy[e + 3] = EventWordOf(e, c.choice[size_t(e + 1)]);
  policy[kPolicyDirRenameLimit] = c.dirRenameLimit;
  policy[kPolicyFileRenameLimit] = c.fileRenameLimit;
}

}  // namespace zova
