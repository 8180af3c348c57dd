/*
 * Declares a button whose look depends on three changing flags: the default mark, blocking by
 * another button and the pressed face. Every way of activating it ends in the virtual Press, so an
 * override there covers them all.
 */
#pragma once
// The push button and the default-button protocol among the buttons of one
// group: broadcasts to the owner with the sender as info.
#include <cstdint>

#include "base/msgtext.h"
#include "ui/view.h"

namespace zova {

constexpr uint16_t kBcPressDefault = 18;
constexpr uint16_t kBcIsDefault = 49;
constexpr uint16_t kBcNotDefault = 50;
constexpr uint16_t kBcPressed = 51;
constexpr uint16_t kBcReleased = 52;

// ButtonInit flags.
constexpr uint8_t kButtonDefaultStyle = 0x01;
constexpr uint8_t kButtonDisabled = 0x08;
constexpr uint8_t kButtonWide = 0x80;

constexpr TextArg kButtonGlyphMax = 6;  // captions 0..6 are single glyphs

class Button : public Control {
 public:
  Button(const Rect& bounds, TextArg text, uint16_t command, uint8_t flags);

  void Draw(Canvas& canvas) override;
  void OnEvent(UiEvent& event) override;
  void OnFocusChange(bool gained) override;
  void OnEnableChange(bool enabled) override;
  bool SetText(TextArg text, bool wide) override;
  virtual void Press();

  void SetDefault(bool on);

  // Holds the mark at this moment, which moves between buttons; the style bit in buttonStyle is
  // set at construction and says who reclaims it.
  bool isDefault = false;
  // Stops Space and the default broadcast, but not the mouse or a hot key.
  bool blocked = false;
  uint16_t command = 0;
  uint8_t buttonStyle = 0;
  bool pressed = false;
  TextArg text = 0;
  bool textWide = false;
  // Used only while overrideOn is set, and then only its low four bits.
  uint32_t colorOverride = 0;
  bool overrideOn = false;
  TextArg hint = 0;
  bool hintWide = false;
  bool showNumber = false;
  uint32_t number = 0;

 private:
  bool DefaultStyle() const { return buttonStyle & kButtonDefaultStyle; }
  // A glyph caption gets neither a number nor a hot key; a text of 0 counts as one.
  bool GlyphCaption() const { return text <= kButtonGlyphMax; }
  void ShowPressed(bool on);
  void TrackMouse();
  void SpacePress();
  bool HotKeyMatches(const UiEvent& event);
  void OnBroadcast(UiEvent& event);
};

void ButtonSetNumber(Button* button, int32_t number);
void ButtonSetColor(Button* button, uint32_t foreground, bool on);

}  // namespace zova
