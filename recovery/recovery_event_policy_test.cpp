/*
 * Takes a policy record through reset, the dialog's choices and back, then checks how
 * RecoverAskOutput answers from such a record or puts the question to the user. The first two
 * tests need no more than the record itself. The two prompt tests build a new asker, policy and
 * run for every case, so no remembered answer leaks from one case into the next.
 */
#include "recovery/recovery_event_policy.h"

#include <gtest/gtest.h>

#include "recovery/recovery_output.h"
#include "recovery/recovery_run.h"
#include "recovery/recovery_test_support.h"

namespace zova {
namespace {

// Reset writes -1 in the open-error word but 0xFFFF in the event words. Both are shown as choice
// 0, and storing choice 0 writes -1, so a round trip through the dialog changes a reset record
// without changing its meaning.
TEST(RecoveryEventPolicyTest, ResetAsksEverythingAndTheDialogWritesRequestAsMinusOne) {
  RecoveryEventPolicy policy;
  RecoveryEventPolicyReset(policy);
  EXPECT_EQ(policy[kPolicyDirRenameLimit], kDefaultRenameLimit);
  EXPECT_EQ(policy[kPolicyFileRenameLimit], kDefaultRenameLimit);
  EXPECT_EQ(policy[kPolicyOpenError], -1);
  EXPECT_EQ(policy[kPolicyFirstEvent], 0xFFFF);
  EventHandlerChoices c = EventHandlerChoicesOf(policy);
  for (const int32_t choice : c.choice) EXPECT_EQ(choice, 0);
  EventHandlerChoicesStore(c, policy);
  // Covers words 2 to 13. The two rename limits in words 0 and 1 are numbers, not choices, and
  // stay out of the check.
  for (int32_t w = kPolicyOpenError; w < kPolicyWords; ++w) EXPECT_EQ(policy[w], -1) << w;
}

TEST(RecoveryEventPolicyTest, ChoicesMapToTheEventWords) {
  struct Case {
    int32_t event;  // 0 open error, -1 read error
    int32_t word;
    int32_t choice;
  };
  // The same code can sit at different choices: code 5 is choice 3 for event 3 but choice 2 for
  // event 4, because the index depends on which extras the row offers.
  const Case cases[] = {
      {0, 1, 1},  {-1, 3, 3}, {-1, 4, 4}, {1, 6, 1},  {1, 4, 2},  {3, 4, 2}, {3, 5, 3},
      {4, 5, 2},  {9, 1, 2},  {10, 6, 1}, {2, 4, 0},  {7, 4, 2},  {8, 5, 0},
  };
  for (const Case& c : cases) {
    RecoveryEventPolicy policy;
    RecoveryEventPolicyReset(policy);
    // Word and row numbers differ by two for an event: event 9 is word 12 but row 10.
    const int32_t word = c.event == 0 ? kPolicyOpenError : c.event < 0 ? kPolicyReadError : c.event + 3;
    const size_t row = c.event == 0 ? 0 : c.event < 0 ? 1 : size_t(c.event + 1);
    policy[word] = c.word;
    EventHandlerChoices choices = EventHandlerChoicesOf(policy);
    EXPECT_EQ(choices.choice[row], c.choice) << c.event << " " << c.word;
    EventHandlerChoicesStore(choices, policy);
    // A code that the row does not offer is lost on the way: code 4 for event 2 is shown as choice
    // 0 and comes back as -1.
    EXPECT_EQ(policy[word], c.choice == 0 ? -1 : c.word) << c.event << " " << c.word;
  }
}

TEST(RecoveryPromptTest, RememberedAnswersApplyToTheirKinds) {
  struct Case {
    PromptKind kind;
    RecoveryAnswer remembered;
    bool applies;
  };
  const Case cases[] = {
      {PromptKind::kFileExists, RecoveryAnswer::kAutoRename, true},
      {PromptKind::kFileExistsLimit, RecoveryAnswer::kAutoRename, false},
      {PromptKind::kFileExistsLimit, RecoveryAnswer::kSkip, true},
      {PromptKind::kDirExists, RecoveryAnswer::kMerge, true},
      {PromptKind::kDirExistsLimit, RecoveryAnswer::kMerge, true},
      {PromptKind::kWriteFailed, RecoveryAnswer::kSplit, false},
      {PromptKind::kWriteFailed, RecoveryAnswer::kSkip, true},
      {PromptKind::kDiskFull, RecoveryAnswer::kSplit, true},
  };
  for (const Case& c : cases) {
    test::ScriptedAsker asker;
    RecoveryEventPolicy policy;
    RecoveryEventPolicyReset(policy);
    // The kind's number is the event number, hence the same offset of 3 as in the policy's words.
    policy[int32_t(c.kind) + 3] = int32_t(c.remembered);
    RecoveryRun run;
    run.eventPolicy = &policy;
    asker.Answer(kMsgFileExists, {0});
    asker.Answer(kMsgDirectoryExists, {0});
    asker.Answer(kMsgCouldNotWrite, {0});
    asker.Answer(kMsgCannotWriteMore, {0});
    OutputQuestion q;
    q.message = kMsgFileExists;
    q.kind = c.kind;
    q.place = u"n";
    const RecoveryAnswer a = RecoverAskOutput(run, q);
    EXPECT_EQ(a, c.applies ? c.remembered : RecoveryAnswer::kRetry) << int32_t(c.kind);
  }
}

TEST(RecoveryPromptTest, InitialLinesAndEnabledChoices) {
  struct Case {
    PromptKind kind;
    bool substitute;
    bool generated;
    int32_t initial;
    uint32_t enabled;
    bool again = false;  // asked before about the same output
  };
  // Once a create or a write failed again, Skip is proposed: a retry, a
  // new name or a new part on the same destination would fail as well.
  const Case cases[] = {
      {PromptKind::kFileExists, false, false, 4, 0xF3},
      {PromptKind::kFileExists, true, false, 5, 0xF3},
      {PromptKind::kFileExists, false, false, 4, 0xF3, true},
      {PromptKind::kFileCannotCreateAgain, false, true, 1, 0xF3},
      {PromptKind::kFileCannotCreateAgain, false, true, 6, 0xF3, true},
      {PromptKind::kDirCannotCreate, false, false, 4, 0xF3},
      {PromptKind::kDirCannotCreateAgain, true, false, 6, 0xF3, true},
      {PromptKind::kDirExists, false, false, 4, 0xFF},
      {PromptKind::kDirExists, false, false, 4, 0xFF, true},
      {PromptKind::kWriteFailed, false, false, 1, 0xCF},
      {PromptKind::kWriteFailed, false, false, 6, 0xCF, true},
      {PromptKind::kDiskFull, false, false, 2, 0xCF},
      {PromptKind::kDiskFull, false, false, 6, 0xCF, true},
  };
  // The answer itself is not checked here, just what the asker was shown. The mask 0xF3 lacks bits
  // 2 and 3, 0xCF lacks bits 4 and 5, and 0xFF lacks none of its eight bits.
  for (const Case& c : cases) {
    test::ScriptedAsker asker;
    RecoveryEventPolicy policy;
    RecoveryEventPolicyReset(policy);
    RecoveryRun run;
    run.eventPolicy = &policy;
    run.substituteNames = c.substitute;
    asker.Answer(kMsgFileExists, {6});
    OutputQuestion q;
    q.message = kMsgFileExists;
    q.kind = c.kind;
    q.place = u"n";
    q.generatedName = c.generated;
    q.again = c.again;
    RecoverAskOutput(run, q);
    // The reset policy remembers nothing, so exactly one question must appear; the checks below
    // read seen[0] and need it to exist.
    ASSERT_EQ(asker.seen.size(), 1u);
    EXPECT_EQ(asker.seen[0].chosen, c.initial) << int32_t(c.kind) << (c.again ? " again" : "");
    EXPECT_EQ(asker.seen[0].enabled, c.enabled) << int32_t(c.kind);
  }
}

}  // namespace
}  // namespace zova
