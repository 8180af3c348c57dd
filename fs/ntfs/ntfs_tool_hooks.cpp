/*
 * Routes the write tools' questions and notices to whichever handler is installed, so the tools
 * need not know who answers. The helpers build a text record and pass it to the current handler.
 * Until one is set, a built-in handler declines every question and drops notices.
 */
#include "fs/ntfs/ntfs_tool_hooks.h"

namespace zova {
namespace {

// Width in bytes given for a status number in a message.
constexpr uint8_t kShortNumber = 2;

class Declining : public NtfsToolQuestions {
 public:
  bool Ask(const NtfsToolText&, bool) override { return false; }
  void Notice(const NtfsToolText&) override {}
  bool NameDialog(NtfsNameRequest&) override { return false; }
  bool FileDialog(uint16_t, const char*, bool, std::u16string&) override { return false; }
};

Declining g_declining;
// Never null, so the helpers call through it unchecked.
NtfsToolQuestions* g_questions = &g_declining;

NtfsToolText Text(uint16_t message, std::u16string line) {
  NtfsToolText t;
  t.message = message;
  t.line = std::move(line);
  return t;
}

NtfsToolText StatusText(uint16_t message, uint32_t status) {
  NtfsToolText t;
  t.message = message;
  t.numberBytes = kShortNumber;
  t.number = status;
  return t;
}

}  // namespace

// The handler is not owned: it must outlive its use, and passing null before it is destroyed
// brings back the declining one.
void SetNtfsToolQuestions(NtfsToolQuestions* questions) { g_questions = questions ? questions : &g_declining; }

NtfsToolQuestions& NtfsToolAsk() { return *g_questions; }

bool NtfsAskYes(uint16_t message, std::u16string line) { return g_questions->Ask(Text(message, std::move(line)), false); }
// Differs from NtfsAskYes only in the flag passed to Ask: true here, false there.
bool NtfsAskOk(uint16_t message, std::u16string line) { return g_questions->Ask(Text(message, std::move(line)), true); }
void NtfsNotice(uint16_t message, std::u16string line) { g_questions->Notice(Text(message, std::move(line))); }
void NtfsNoticeStatus(uint16_t message, uint32_t status) { g_questions->Notice(StatusText(message, status)); }
bool NtfsAskYesStatus(uint16_t message, uint32_t status) { return g_questions->Ask(StatusText(message, status), false); }

}  // namespace zova
