#include "device/ui/question_box.h"

#include <string>

#include "base/format.h"
#include "base/msgtext.h"
#include "device/change_questions.h"
#include "ui/cluster.h"
#include "ui/events.h"
#include "ui/message_box.h"
#include "ui/standard_texts.h"

namespace zova {
namespace {

constexpr int kListTextChars = 255;
constexpr int kCaptionOk = 2;
constexpr int kCustomButtons = 3;
constexpr int kCheckBoxes = 2;
const char kCloseCaption[] = "&Close";
// The custom buttons take the places of Yes, No and OK, whose commands are
// the answer codes of Write, Hold and Discard.
constexpr uint32_t kCustomButtonFlags[kCustomButtons] = {kDlgYes, kDlgNo, kDlgOk};

// A list of narrow texts ended by an empty one, as the boxes take them.
class TextList {
 public:
  void Add(TextArg text) {
    char buffer[kListTextChars + 1];
    const void* t = TextGetAs(text, buffer, kListTextChars, false, false);
    const char* s = t ? static_cast<const char*>(t) : "";
    // An empty entry would end the list early.
    bytes_.append(s[0] ? s : " ");
    bytes_.push_back('\0');
  }
  // std::string keeps a zero after the data: the list's end.
  TextArg Get() const { return TextPtr(bytes_.c_str()); }

 private:
  std::string bytes_;
};

uint32_t QuestionButtons(const DevQuestion& q, TextList& captions) {
  TextArg caption[kStdButtonCaptions];
  for (int k = 0; k < kStdButtonCaptions; ++k) caption[k] = StdButtonCaptions[k];
  uint32_t flags = 0;
  if (q.closeOnly) {
    caption[kCaptionOk] = TextPtr(kCloseCaption);
    flags = kDlgOk;
  } else if (q.buttons[0] || q.buttons[1] || q.buttons[2]) {
    for (int k = 0; k < kCustomButtons; ++k)
      if (q.buttons[k]) {
        caption[k] = q.buttons[k];
        flags |= kCustomButtonFlags[k];
      }
    flags |= kDlgCancel;
  } else {
    flags = kDlgYes | kDlgNo;
    if (q.yesCaption) caption[0] = q.yesCaption;
  }
  for (const TextArg c : caption) captions.Add(c);
  return flags;
}

// The first check box as the question's watcher last agreed to it.
struct FirstCheck {
  DevQuestion* question;
  bool ticked;
};

// The box's check boxes are its one cluster.
Cluster* CheckBoxes(const ItemDialog& d, uintptr_t sender) {
  for (int32_t i = 0; i < d.itemCount; ++i)
    if (d.items[i].type == kItemCluster && uintptr_t(d.items[i].control) == sender)
      return static_cast<Cluster*>(d.items[i].control);
  return nullptr;
}

void WatchFirstCheck(Dialog* dialog, UiEvent& event, ItemRecord* items) {
  if (event.kind != kEventCommand || event.code() != kCmdValueChanged) return;
  Cluster* cluster = CheckBoxes(*static_cast<ItemDialog*>(dialog), event.info());
  if (!cluster) return;
  auto& watch = *reinterpret_cast<FirstCheck*>(items[0].hookData);
  const uint32_t value = ClusterGetValue(cluster);
  const bool ticked = value & 1;
  if (ticked == watch.ticked) return;
  if (watch.question->firstCheckChanged(ticked))
    watch.ticked = ticked;
  else
    ClusterSetValue(cluster, value ^ 1);
}

}  // namespace

int32_t DevQuestionBox(DevQuestion& q) {
  MsgBoxRequest request;
  TextList captions;
  request.flags = QuestionButtons(q, captions);
  request.buttonCaptions = captions.Get();
  request.message = q.message ? TextArg(q.message) : q.messageText;
  request.argument = q.argument;
  ArgRecord args;
  if (q.sector >= 0) {
    args.u64(uint64_t(q.sector));
    request.messageArgs = &args;
  }
  request.description = q.reason ? TextArg(q.reason) : q.reasonText;
  TextList checks;
  for (int k = 0; k < kCheckBoxes && q.checks[k]; ++k) checks.Add(q.checks[k]);
  int32_t checked = int32_t(q.checked);
  if (q.checks[0]) {
    request.choices = checks.Get();
    request.choiceFlags = kItemFlagCheckBoxes;
  }
  FirstCheck watch{&q, (q.checked & 1) != 0};
  if (q.firstCheckChanged) {
    request.hook = WatchFirstCheck;
    request.hookData = reinterpret_cast<uintptr_t>(&watch);
  }
  const int32_t answer = MsgBoxRun(nullptr, request, &checked);
  if (answer <= 0 || answer == kAnswerCancel) return kAnswerCancel;
  q.checked = uint32_t(checked);
  return answer;
}

}  // namespace zova
