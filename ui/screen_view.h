#pragma once
// The screen root: the one static view that covers the screen and holds the
// top-level views (the desktop and the pop-up windows).
#include "ui/view.h"

namespace zova {

class ScreenView : public View {
 public:
  ScreenView();
  void Draw(Canvas& canvas) override;
  // Applies the bounds, follows the screen area, tells every top-level view
  // (command 265).
  void SetBounds(const Rect& bounds) override;
  void GetClientRect(Rect& out) override;
};

View* ScreenRoot();
// The part of the screen the top-level views may use.
Rect& ScreenAreaRect();
// Builds the root over the whole screen and marks the interface initialised.
void ScreenViewInit();
void ScreenViewDone();
bool UiInitialised();
// Forgets what the screen shows and repaints everything.
void ScreenRefreshAll();

}  // namespace zova
