#pragma once
// What the NTFS write tools ask and tell the user. The boxes and dialogs are
// the ui part's (fs/ntfs/ui/), installed at start-up; without them every
// question is declined and every dialog cancelled, so that nothing is
// written.
#include <cstdint>
#include <string>

namespace zova {

// A message by id, with the number its text formats (a status or a count)
// and an extra line (a path or a name).
struct NtfsToolText {
  uint16_t message = 0;
  uint8_t numberBytes = 0;  // 0: none; 2 or 4: the width the text's "%h"/"%l" takes
  uint32_t number = 0;
  std::u16string line;
};

// The name dialog of Copy file and Create directory.
struct NtfsNameRequest {
  uint16_t title = 0;
  uint16_t prompt = 0;
  uint16_t note = 0;
  std::u16string source;  // empty: no source line
  std::u16string target;
  std::u16string name;    // in: the name offered; out: the name entered
};
constexpr size_t kNtfsMaxNameUnits = 255;

class NtfsToolQuestions {
 public:
  virtual ~NtfsToolQuestions() = default;
  // True for Yes, or OK with okCancel.
  virtual bool Ask(const NtfsToolText& text, bool okCancel) = 0;
  virtual void Notice(const NtfsToolText& text) = 0;
  // True on OK with a name that is not empty.
  virtual bool NameDialog(NtfsNameRequest& request) = 0;
  // A file to read (open) or to create (save), starting from path; true
  // when one was chosen. title: a message id, or 0 with titleText.
  virtual bool FileDialog(uint16_t title, const char* titleText, bool save, std::u16string& path) = 0;
};

// null: the default that declines everything.
void SetNtfsToolQuestions(NtfsToolQuestions* questions);
NtfsToolQuestions& NtfsToolAsk();

// Shorthands for the engine's messages.
bool NtfsAskYes(uint16_t message, std::u16string line = {});
bool NtfsAskOk(uint16_t message, std::u16string line = {});
void NtfsNotice(uint16_t message, std::u16string line = {});
// The message with a status (its text formats "%04hx" or "%hx").
void NtfsNoticeStatus(uint16_t message, uint32_t status);
bool NtfsAskYesStatus(uint16_t message, uint32_t status);

}  // namespace zova
