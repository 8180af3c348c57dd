#pragma once
// The link label: a static text that acts like a button. Its action is a
// command sent to the owner, or a link text offered in a pop-up menu. It
// takes part in the default-button protocol of button.h.
#include <cstdint>

#include "base/msgtext.h"
#include "ui/static_text.h"

namespace zova {

class LinkLabel : public StaticText {
 public:
  // text null: the label shows the action's text.
  LinkLabel(const Rect& bounds, TextArg text, bool wide, TextArg action, TextArg secondAction);
  ~LinkLabel() override;

  void Draw(Canvas& canvas) override;
  void OnEvent(UiEvent& event) override;
  void OnFocusChange(bool gained) override;

  void Activate();
  void SetDefault(bool on);
  bool Highlighted() const { return pressed || (isDefault && !blocked); }

  bool isDefault = false;
  bool pressed = false;
  bool blocked = false;
  TextArg action = 0;        // a command id below 10000h, or a UTF-8 link text
  TextArg secondAction = 0;  // a second text offered with a text action
  uint32_t activeColour = 0;
  uint32_t normalColour = 0;
  bool actionIsCommand = false;

 private:
  void SetPressed(bool on);
  void Hover(UiEvent& event);
  void TrackClick(const UiEvent& down);
  void OpenMenu(Point screen);
  void OnBroadcast(UiEvent& event);
};

}  // namespace zova
