#include "device/dump_questions.h"

#include "base/utf.h"
#include "device/change_questions.h"

namespace zova {
namespace {

constexpr int kPathBytes = 1040;

DevQuestion QuestionFor(TextArg message, TextArg reason, const char16_t* path, char* line) {
  DevQuestion q;
  if (TextArgIsId(message))
    q.message = uint16_t(message);
  else
    q.messageText = message;
  if (TextArgIsId(reason))
    q.reason = uint16_t(reason);
  else
    q.reasonText = reason;
  if (path) {
    WideToUtf8(path, line, -1, kPathBytes - 1);
    q.argument = TextPtr(line);
  }
  return q;
}

}  // namespace

void DumpNotice(TextArg message, const char16_t* path, int64_t sector) {
  char line[kPathBytes] = {};
  DevQuestion q = QuestionFor(message, 0, path, line);
  q.sector = sector;
  q.closeOnly = true;
  DevAsk(q);
}

bool DumpAskYes(TextArg message, TextArg reason, const char16_t* path) {
  char line[kPathBytes] = {};
  DevQuestion q = QuestionFor(message, reason, path, line);
  return DevAsk(q) == kAnswerYes;
}

}  // namespace zova
