#pragma once
// The remembered answers of the recovery's questions and the two rename
// limits: one record for the whole program, reset at the start of each
// Recover command, changed by the event handler dialog and by the answers
// "for all cases".
#include <array>
#include <cstddef>
#include <cstdint>

namespace zova {

// Words of the policy.
constexpr int32_t kPolicyDirRenameLimit = 0;
constexpr int32_t kPolicyFileRenameLimit = 1;
constexpr int32_t kPolicyOpenError = 2;
constexpr int32_t kPolicyReadError = 3;
constexpr int32_t kPolicyFirstEvent = 4;  // event k (1..10) is word k + 3
constexpr int32_t kPolicyWords = 14;
constexpr int32_t kPolicyEvents = 10;

// Values of the open- and read-error words (RecoveryAction codes).
constexpr int32_t kPolicyRequest = -1;
// The reset's "ask" in the event words.
constexpr int32_t kPolicyEventUnset = 0xFFFF;
constexpr int32_t kDefaultRenameLimit = 16;

struct RecoveryEventPolicy {
  std::array<int32_t, kPolicyWords> words{};
  int32_t& operator[](int32_t word) { return words[size_t(word)]; }
  int32_t operator[](int32_t word) const { return words[size_t(word)]; }
};

// The program-wide record.
RecoveryEventPolicy& RecoveryEventPolicyInForce();
// The limits from "maxdirrenames=" and "maxfilerenames=", everything else
// asks.
void RecoveryEventPolicyReset(RecoveryEventPolicy& policy);

// The event handler dialog's choices: the index of each row's choice.
// Rows: 0 open error, 1 read error, 2..11 events 1 to 10.
constexpr int32_t kHandlerRows = 12;
struct EventHandlerChoices {
  std::array<int32_t, kHandlerRows> choice{};
  int32_t dirRenameLimit = 0;
  int32_t fileRenameLimit = 0;
};
// The extra choices of an event row after Request and Skip, in the order
// Rename, Merge, Split.
constexpr uint8_t kExtraRename = 0x1;
constexpr uint8_t kExtraMerge = 0x2;
constexpr uint8_t kExtraSplit = 0x4;
uint8_t EventExtraChoices(int32_t event);
EventHandlerChoices EventHandlerChoicesOf(const RecoveryEventPolicy& policy);
void EventHandlerChoicesStore(const EventHandlerChoices& choices, RecoveryEventPolicy& policy);

}  // namespace zova
