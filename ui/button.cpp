/*
 * Draws a push button and turns a mouse click, Space, a hot key or a default broadcast into one
 * posted command. Mouse and Space presses wait in nested modal event calls for the release and
 * show the pressed face meanwhile. The default mark moves by broadcasts to the owner: a button
 * without the default style claims it on gaining focus and gives it up on losing focus, and the
 * default-style button yields and reclaims it in answer.
 */
#include "ui/button.h"

#include <cstdio>

#include "base/keyboard.h"
#include "base/strings.h"
#include "base/utf.h"
#include "ui/canvas.h"
#include "ui/colors.h"
#include "ui/draw_helpers.h"
#include "ui/events.h"
#include "ui/modal.h"
#include "ui/view_draw.h"
#include "ui/view_state.h"

namespace zova {
namespace {

constexpr uint16_t kKeySpace = 0x3900;
constexpr uint16_t kButtonEventMask = 0x5D1;
constexpr uint16_t kKeyModAlt = 8;
constexpr uint16_t kKeyModCtrl = 4;
constexpr int kNumberedCaptionMax = 255;
constexpr int kNumberedCaptionRoom = 251;

// Two color indexes for the same look, chosen by whether the button uses the dialog palette.
struct FaceColors {
  int dialog;
  int window;
};
constexpr FaceColors kDisabledColors{5, 39};
constexpr FaceColors kFocusedDefaultColors{6, 40};
constexpr FaceColors kDefaultColors{7, 41};
constexpr FaceColors kNormalColors{4, 38};

// The face less its last column and, when taller than one row, its last row.
bool InsideFace(const View* view, Point screen) {
  Point local;
  ViewMakeLocal(view, screen, local);
  // A 10 by 2 button accepts columns 0 to 8 and row 0 only; a button one row high keeps its single
  // row.
  const int32_t bottom = view->size.y > 1 ? view->size.y - 1 : view->size.y;
  return local.x >= 0 && local.y >= 0 && local.x < view->size.x - 1 && local.y < bottom;
}

}  // namespace

Button::Button(const Rect& bounds, TextArg caption, uint16_t cmd, uint8_t flags)
    : Control(bounds), command(cmd), buttonStyle(flags & kButtonDefaultStyle), text(caption),
      textWide(flags & kButtonWide) {
  eventMask = kButtonEventMask;
  options2 |= kOpt2Selectable | 0x10;
  state |= kStateCursor;
  if (flags & kButtonDisabled) state |= kStateDisabled;
  isDefault = DefaultStyle();
}

void Button::Draw(Canvas& canvas) {
  const bool dialog = ViewUsesDialogPalette(this);
  const bool disabled = !ViewIsEnabledChain(this);
  const bool focused = state & kStateFocused;
  // A blocked button keeps isDefault but loses the look, so the mark returns by itself once it is
  // unblocked.
  const bool lookDefault = isDefault && !blocked && !disabled;
  const uint32_t flags = (pressed ? kFacePressed : 0) | (lookDefault ? kFaceDefault : 0) |
                         (focused ? kFaceFocused : 0) | (disabled ? kFaceDisabled : 0) | (dialog ? kFaceDialog : 0);
  // The order decides: disabled wins over everything, and focus without the default look still
  // gives the normal colors.
  const FaceColors& colors = disabled                 ? kDisabledColors
                             : focused && lookDefault ? kFocusedDefaultColors
                             : lookDefault            ? kDefaultColors
                                                      : kNormalColors;
  uint32_t attr = ColorGet(dialog ? colors.dialog : colors.window);
  // Only the low four bits are replaced before shading: 0x1F with override 2 becomes 0x12.
  if (overrideOn) attr = AttrAltShade((attr & ~0x0Fu) | (colorOverride & 0x0F));
  canvas.attribute = attr;

  TextArg caption = text;
  bool wide = textWide;
  // Declared outside the block below because caption may point into it until the face is drawn.
  char numbered[kNumberedCaptionMax + 1];
  if (!GlyphCaption() && showNumber) {
    const void* resolved = TextResolve(text, &wide);
    numbered[0] = 0;
    int len = 0;
    if (resolved && wide)
      len = WideToUtf8(static_cast<const char16_t*>(resolved), numbered, -1, kNumberedCaptionMax);
    else if (resolved)
      len = StrLCopyCount(numbered, static_cast<const char*>(resolved), kNumberedCaptionMax);
    // From 251 bytes on the number is left out. At 250 bytes six remain, enough for " #&12" and
    // its terminator.
    if (len < kNumberedCaptionRoom)
      std::snprintf(numbered + len, sizeof numbered - size_t(len), " #&%u", unsigned(number));
    caption = TextPtr(numbered);
    // The numbered copy is in bytes even when the original caption was wide.
    wide = false;
  }
  DrawButtonFace(canvas, ViewExtent(this), flags, hintWide, hint, wide, caption);
}

void Button::ShowPressed(bool on) {
  if (pressed == on) return;
  pressed = on;
  ViewRedraw(this);
}

void Button::Press() {
  if (owner) ViewPostCommandToOwner(this, command, 0);
}

void Button::SetDefault(bool on) {
  if (isDefault == on) return;
  // Only a button without the default style announces the change. The default-style button changes
  // silently, so its answer to a broadcast doesn't start another one.
  if (!DefaultStyle()) ViewMessageOwnerEx(this, kEventBroadcast, on ? kBcIsDefault : kBcNotDefault, uintptr_t(this));
  isDefault = on;
  ViewRedraw(this);
}

// Pressed while the mouse is inside; true when released inside.
void Button::TrackMouse() {
  if (!ViewIsVisible(this)) return;
  ShowPressed(true);
  UiEvent e;
  bool released = false;
  // Dragging out and back in toggles the pressed face. If the wait fails, released stays false and
  // no command is sent.
  while (UiModalGetEvent(this, e, kEventMouseUp | kEventMouseMove, true)) {
    const bool inside = InsideFace(this, Point{e.column(), e.row()});
    if (e.kind == kEventMouseUp) {
      released = inside;
      break;
    }
    ShowPressed(inside);
  }
  ShowPressed(false);
  // The face is already restored here, and the button isn't touched after Press, which may be
  // overridden.
  if (released) Press();
}

void Button::SpacePress() {
  ShowPressed(true);
  UiEvent e;
  // The release of any key ends the wait, as the key isn't compared; a failed wait cancels the
  // press.
  const bool released = UiModalGetEvent(this, e, kEventKeyUp, true);
  ShowPressed(false);
  if (released) Press();
}

bool Button::HotKeyMatches(const UiEvent& event) {
  const uint16_t key = event.keyWord();
  if ((key & kKeyModCtrl) || !ViewIsVisible(this) || GlyphCaption()) return false;
  // In the pre-key phase a hot key needs Alt; in the post-key phase the bare character is enough.
  if (event.kind == kEventPreKey && !(key & kKeyModAlt)) return false;
  bool wide = textWide;
  if (TextHotKeyChar(event, TextResolve(text, &wide), wide)) return true;
  // Number 3 answers to the character 3. The limit of 9 matters because adding 12 to the character
  // 0 would give "<".
  return showNumber && number <= 9 && event.character() == u'0' + number;
}

void Button::OnBroadcast(UiEvent& event) {
  switch (event.code()) {
    case kBcPressDefault:
      // When the default button is blocked or disabled, the event stays uncleared.
      if (isDefault && !blocked && ViewIsEnabledChain(this)) {
        UiEventClear(event, this);
        Press();
      }
      break;
    case kBcIsDefault:
      // The sender gets its own broadcast back and must not drop the mark it is just claiming.
      if (event.info() != uintptr_t(this)) SetDefault(false);
      break;
    case kBcNotDefault:
      if (DefaultStyle()) SetDefault(true);
      break;
    case kBcPressed:
    case kBcReleased:
      if (event.info() == uintptr_t(this)) break;
      // The same assignment serves both codes: another button's press blocks this one, its release
      // unblocks it.
      blocked = event.code() == kBcPressed;
      ViewRedraw(this);
      break;
    default:
      break;
  }
}

void Button::OnEvent(UiEvent& event) {
  if (!ViewIsEnabledChain(this)) {
    // A disabled default-style button still follows the default mark, so isDefault is right when
    // it is enabled again; all other events are ignored.
    const bool followsDefault =
        event.kind == kEventBroadcast && (event.code() == kBcIsDefault || event.code() == kBcNotDefault);
    if (followsDefault && DefaultStyle()) OnBroadcast(event);
    return;
  }
  switch (event.kind) {
    case kEventMouseDown:
      if ((event.buttons() & 1) && InsideFace(this, Point{event.column(), event.row()})) {
        UiEventClear(event, this);
        TrackMouse();
      }
      break;
    case kEventKeyDown:
      if (event.keyWord() != kKeySpace) break;
      UiEventClear(event, this);
      // Space is consumed even when the button is blocked, so it goes no further.
      if (!blocked) SpacePress();
      break;
    case kEventPreKey:
    case kEventPostKey:
      if (HotKeyMatches(event)) {
        UiEventClear(event, this);
        Press();
      }
      break;
    case kEventBroadcast:
      OnBroadcast(event);
      break;
    default:
      break;
  }
}

void Button::OnFocusChange(bool gained) {
  // A default-style button doesn't tie the mark to its own focus; it only needs a redraw to show
  // the focus.
  if (DefaultStyle())
    ViewRedraw(this);
  else
    SetDefault(gained);
}

void Button::OnEnableChange(bool enabled) {
  // A focused default-style button that lacks the mark takes it back on being enabled; SetDefault
  // then does the redraw.
  if (DefaultStyle() && (state & kStateFocused) && enabled && !isDefault)
    SetDefault(true);
  else
    ViewRedraw(this);
}

bool Button::SetText(TextArg caption, bool wide) {
  text = caption;
  textWide = wide;
  ViewRedraw(this);
  return true;
}

void ButtonSetNumber(Button* button, int32_t number) {
  // A negative number hides the display and leaves the stored number as it was.
  button->showNumber = number >= 0;
  if (number >= 0) button->number = uint32_t(number);
  ViewRedraw(button);
}

void ButtonSetColor(Button* button, uint32_t foreground, bool on) {
  button->colorOverride = foreground;
  button->overrideOn = on;
  ViewRedraw(button);
}

}  // namespace zova
