/*
 * Turns a dialog into one line of text and, while a DefaultAnswers object lives, prints that line
 * for each dialog passed to UnattendedHook. The line joins the title, the static texts and the
 * default button's caption, gathered by a walk through the view tree.
 */
#include "tools/fsdump/fsdump_questions.h"

#include <string>
#include <vector>

#include "base/utf.h"
#include "ui/button.h"
#include "ui/dialog_run.h"
#include "ui/static_text.h"

namespace zova {
namespace {

constexpr int kTextBytes = 2048;

// A text of a view as UTF-8, without its highlight marks.
std::string Plain(TextArg text, bool wide) {
  // The call gets the address of wide and may change it, so the width is tested only afterwards.
  const void* resolved = TextResolve(text, &wide);
  if (!resolved) return {};
  std::string out;
  if (wide) {
    std::vector<char> bytes(kTextBytes + 1);
    WideToUtf8(static_cast<const char16_t*>(resolved), bytes.data(), -1, kTextBytes);
    out = bytes.data();
  } else {
    out = static_cast<const char*>(resolved);
  }
  std::string shown;
  for (const char c : out) {
    // Line breaks become spaces to keep one line: "~Disk~ full\nRetry?" gives "Disk full Retry?".
    if (c == '~') continue;
    shown += c == '\n' ? ' ' : c;
  }
  return shown;
}

// Visits each view before its own subviews; with several default buttons the last one visited
// gives the answer.
void Gather(const View& view, std::string& texts, std::string& answer) {
  for (int32_t i = 0; i < view.Count(); ++i) {
    const View* sub = view.Subview(i);
    if (const auto* label = dynamic_cast<const StaticText*>(sub)) {
      const std::string t = Plain(label->text, label->textWide);
      if (!t.empty()) texts += (texts.empty() ? "" : " ") + t;
    } else if (const auto* button = dynamic_cast<const Button*>(sub)) {
      if (button->isDefault) {
        answer = Plain(button->text, button->textWide);
        std::erase(answer, '&');  // the hot-key mark of a caption
      }
    }
    Gather(*sub, texts, answer);
  }
}

}  // namespace

std::string QuestionLine(const Dialog& dialog) {
  std::vector<char> title(kTextBytes + 1);
  WideToUtf8(dialog.title, title.data(), -1, kTextBytes);
  std::string texts, answer;
  Gather(dialog, texts, answer);
  const std::string head = title[0] ? std::string(title.data()) + ": " : "";
  return "question: " + head + texts + " -> " + (answer.empty() ? "(none)" : answer);
}

// The hook keeps err, so the stream must stay open while this object lives.
DefaultAnswers::DefaultAnswers(std::FILE* err) {
  UnattendedHook = [err](Dialog& dialog) { std::fprintf(err, "fsdump: %s\n", QuestionLine(dialog).c_str()); };
}

// Clears the hook rather than restoring an earlier one, so two such objects must not overlap.
DefaultAnswers::~DefaultAnswers() { UnattendedHook = nullptr; }

}  // namespace zova
