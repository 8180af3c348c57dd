/*
 * Builds a question that can only be closed and hands it to DevAsk, which leaves the state of the
 * check boxes in the same object for DevNoticeOffered to read.
 */
#include "device/notice.h"

#include "device/change_questions.h"

namespace zova {
namespace {

constexpr const char* kDoNotShowAgain = "Do not show this message again";

DevQuestion Notice(TextArg message, const char* argument) {
  DevQuestion q;
  q.messageText = message;
  q.argument = TextPtr(argument);
  q.closeOnly = true;
  return q;
}

}  // namespace

void DevNotice(TextArg message, const char* argument) {
  DevQuestion q = Notice(message, argument);
  DevAsk(q);
}

bool DevNoticeOffered(TextArg message, const char* argument) {
  DevQuestion q = Notice(message, argument);
  q.checks[0] = TextPtr(kDoNotShowAgain);
  DevAsk(q);
  // Bit 0 stands for checks[0], the one box filled in here.
  return (q.checked & 1) != 0;
}

}  // namespace zova
