#pragma once
// The screen around a UI demo: console and video mode up, the screen views
// made, the demo's main loop, and everything given back in reverse.
#include "base/console.h"
#include "base/screen.h"
#include "base/video.h"
#include "ui/screen_view.h"

namespace zova::e2e {

template <class Loop>
int RunOnScreen(Loop loop) {
  ConsoleUnitInit();
  VideoModeSetup();
  ScreenViewInit();
  const int code = loop();
  ScreenViewDone();
  ScreenDone();
  ConsoleShutdown();
  return code;
}

}  // namespace zova::e2e
