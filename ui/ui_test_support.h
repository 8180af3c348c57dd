#pragma once
// Test support for the view tree: a headless console with the screen set up
// and the root built, views that record what reaches them, and readers of
// the cells the screen shows and of the cells a drawing wrote.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/codepage.h"
#include "base/console_test_machine.h"
#include "base/screen_state.h"
#include "ui/canvas.h"
#include "ui/events.h"
#include "ui/modal.h"
#include "ui/screen_view.h"
#include "ui/view_draw.h"
#include "ui/view_state.h"

namespace zova {

// One event as a view saw it.
struct Seen {
  std::string view;
  uint32_t kind;
  uint16_t code;  // command or message code, or the key word
  bool operator==(const Seen&) const = default;
};

// A view that records its OnEvent calls and focus changes into a shared log,
// and fills its clip with one character when drawn.
class Probe : public View {
 public:
  Probe(std::string name, const Rect& bounds, std::vector<Seen>* log, uint8_t fill = '.', uint16_t mask = 0)
      : View(bounds), name_(std::move(name)), log_(log), fill_(fill) {
    eventMask = mask;
  }
  ~Probe() override { ViewRemoveFromOwner(this); }
  void OnEvent(UiEvent& e) override {
    const uint16_t code = IsKeyKind(e.kind) || e.kind == kEventPreKey || e.kind == kEventPostKey ? e.keyWord()
                                                                                                 : e.code();
    if (log_) log_->push_back({name_, e.kind, code});
    if (consume && EventKindIn(e.kind, consume)) UiEventClear(e, this);
  }
  void FocusNotify(uint16_t code) override {
    if (log_) log_->push_back({name_, kEventMessage, code});
    View::FocusNotify(code);
  }
  void Draw(Canvas& c) override {
    ++draws;
    CanvasFillRect(c, c.LocalClip(), fill_, attr);
  }

  uint16_t consume = 0;  // kinds OnEvent clears
  uint8_t attr = 0x1F;
  int draws = 0;

 private:
  std::string name_;
  std::vector<Seen>* log_;
  uint8_t fill_;
};

class UiTest : public ::testing::Test {
 protected:
  UiTest() : UiTest(std::vector<std::string>()) {}
  // machineOptions: more options of the test machine (disks, drives).
  explicit UiTest(const std::vector<std::string>& machineOptions) : translit_(TranslitEnable), m(machineOptions) {
    TranslitEnable = false;  // the glyphs as they are
    VideoModeSetup();
    ScreenViewInit();
  }
  ~UiTest() override {
    View* root = ScreenRoot();
    while (root->Count() > 0) ViewDestroy(root->Subview(0));
    root->current = nullptr;
    UiSetMouseCapture(nullptr, false);
    ScreenViewDone();
    TranslitEnable = translit_;
  }

  // Routes every queued message (the paints among them).
  void Pump() {
    UiEvent e;
    int32_t none = 0;
    for (int guard = 0; guard < 1000 && EventWait(&e, kEventMessage, false, &none); ++guard) {
      if (e.kind == kEventMessage) UiRouteEvent(e);
      none = 0;
    }
  }
  // Queued paint messages.
  int PaintsQueued() {
    int n = 0;
    for (int i = 0; i < EventQueueCount(); ++i) {
      const UiEvent* e = EventQueueSlot(i);
      if (e->kind == kEventMessage && e->code() == kViewMsgPaint) ++n;
    }
    return n;
  }
  // Marks every draw-buffer cell; WrittenCells counts those drawn since.
  void MarkDrawBuffer() {
    for (int i = 0; i < Screen.columns * Screen.rows; ++i) Screen.draw[i] = kMark;
  }
  int WrittenCells() const {
    int n = 0;
    for (int i = 0; i < Screen.columns * Screen.rows; ++i)
      if (Screen.draw[i].ch != kMark.ch || Screen.draw[i].attr != kMark.attr) ++n;
    return n;
  }
  bool Written(int x, int y) const {
    const Cell c = CellAt(Screen.draw, x, y);
    return c.ch != kMark.ch || c.attr != kMark.attr;
  }
  std::string Row(int y, int x = 0, int n = 80) { return m.screenText(x, y, n); }
  uint8_t Char(int x, int y) { return m.screenChar(x, y); }
  uint8_t Attr(int x, int y) { return m.screenAttr(x, y); }

  // A key as typed on the terminal.
  void Type(const char* bytes) { m.hw().pushTerminalBytes(bytes); }

  static constexpr Cell kMark{0xEE, 0xEE};
  bool translit_;
  ConsoleTestMachine m;
};

// Puts a key-down event straight into the queue.
inline void PostKey(uint16_t keyWord, uint16_t ch = 0) {
  UiEvent e;
  e.kind = kEventKeyDown;
  e.setKey(keyWord, ch, false);
  EventPost(e);
}

inline UiEvent KeyEvent(uint16_t keyWord, uint16_t ch = 0, uint32_t kind = kEventKeyDown) {
  UiEvent e;
  e.kind = kind;
  e.setKey(keyWord, ch, false);
  return e;
}

inline UiEvent MouseEvent(uint32_t kind, int x, int y, uint8_t buttons = 1) {
  UiEvent e;
  e.kind = kind;
  e.setMouse(buttons, 0, 0, 0, x, y);
  return e;
}

// A key behind a test's keys ends the run: commands overtake queued keys, so
// by then everything the keys posted has been handled.
constexpr uint16_t kStopKey = 0x8600;

// True when the event was the stop key; the end of the run is then posted.
inline bool EndRunAtStopKey(View* view, UiEvent& event) {
  if (event.kind != kEventKeyDown || event.keyWord() != kStopKey) return false;
  UiEventClear(event, view);
  UiEvent stop;
  stop.kind = kEventEndRun;
  EventPost(stop);
  return true;
}

}  // namespace zova
