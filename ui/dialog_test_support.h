#pragma once
// Test support for running dialogs headless: the keys and clicks a test
// queues are worked off by the dialog's own loop; when they run out, the
// application's idle step ends the run, so a dialog that did not end shows
// up as the cut-short result (-1) instead of a hanging test.
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "base/console_events.h"
#include "ui/app_commands.h"
#include "ui/dialog.h"
#include "ui/ui_test_support.h"
#include "ui/window.h"

namespace zova {

class IdleQuitApp : public Application {
 public:
  IdleQuitApp() : Application(0) {}
  void IdleWork(bool, View* caller, bool* done) override {
    *done = true;
    if (EventPending() || UiQuitPending()) return;
    if (onIdle) {
      // The callback may queue more input instead of ending the run.
      auto once = std::move(onIdle);
      onIdle = nullptr;
      once(caller);
      if (EventPending()) return;
    }
    UiPostQuit(0);
  }
  std::function<void(View* caller)> onIdle;
};

// One step of scripted input: a click on the first cell of a text on the
// screen, then keys, then typed text.
struct InputStep {
  const char* click = nullptr;
  std::vector<uint16_t> keys;
  const char* text = nullptr;
};

class DialogRunTest : public UiTest {
 protected:
  DialogRunTest() = default;
  explicit DialogRunTest(const std::vector<std::string>& machineOptions) : UiTest(machineOptions) {}
  ~DialogRunTest() override { Drain(); }

  // Forgets every queued event (the end of a run that stayed behind).
  void Drain() {
    UiEvent e;
    int32_t none = 0;
    for (int guard = 0; guard < 10000 && EventWait(&e, 0xFFFF, false, &none); ++guard) none = 0;
  }
  // A left click at a screen cell.
  static void PostClick(int x, int y) {
    EventPost(MouseEvent(kEventMouseDown, x, y));
    EventPost(MouseEvent(kEventMouseUp, x, y, 0));
  }
  // Clicks the first cell of a view.
  static void PostClickOn(const View* view) {
    Point p;
    ViewMakeGlobal(view, Point{1, 0}, p);
    PostClick(p.x, p.y);
  }
  static void PostText(const char* text) {
    for (const char* c = text; *c; ++c) PostKey(0x1E00, uint8_t(*c));
  }
  // The screen as it is shown, after the waiting paints.
  std::vector<std::string> Screen() {
    Pump();
    CanvasFlushAll();
    std::vector<std::string> rows;
    for (int y = 0; y < 25; ++y) rows.push_back(Row(y));
    return rows;
  }
  // The first row holding text, or -1.
  static int FindRow(const std::vector<std::string>& rows, const std::string& text) {
    for (size_t y = 0; y < rows.size(); ++y)
      if (rows[y].find(text) != std::string::npos) return int(y);
    return -1;
  }

  // Each time the dialog waits, the next step's input, so that what a step
  // opens (a page, a menu) is there for the next one; then the end key.
  void Steps(std::deque<InputStep> steps, uint16_t endKey) {
    app.onIdle = [this, steps, endKey](View*) mutable {
      if (steps.empty()) {
        PostKey(endKey);
        return;
      }
      const InputStep step = steps.front();
      steps.pop_front();
      if (step.click) {
        const std::vector<std::string> rows = Screen();
        const int y = FindRow(rows, step.click);
        if (y >= 0) PostClick(int(rows[size_t(y)].find(step.click)) + 1, y);
      }
      for (const uint16_t k : step.keys) PostKey(k);
      if (step.text) PostText(step.text);
      Steps(steps, endKey);
    };
  }

  IdleQuitApp app;
};

}  // namespace zova
