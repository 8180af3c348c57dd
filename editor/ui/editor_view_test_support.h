#pragma once
// Test support for the editor's views: a view of an object's mode on
// screen, keyed and closed.
#include <cstring>
#include <vector>

#include "base/command_ids.h"
#include "editor/ui/editor_test_support.h"
#include "editor/ui/editor_window.h"
#include "ui/screen_view.h"
#include "volume/editor_link.h"

namespace zova::test {

class EditorViewOnScreen {
 public:
  EditorViewOnScreen() = default;
  EditorViewOnScreen(const EditorViewOnScreen&) = delete;
  EditorViewOnScreen& operator=(const EditorViewOnScreen&) = delete;
  ~EditorViewOnScreen() { Close(); }
  // A view of the object's mode with its cursor at the start of the block.
  EditorView* Show(FileRef& ref, int64_t block, FsReader* navReader = nullptr) {
    Close();
    view_ = EditorViewCreateForMode(&ref, &target_, navReader);
    owner_ = PutViewOnScreen(view_);
    EditorViewSetPosition(view_, nullptr, kRowAtOffset, block, 0, MoveMode::kNoScroll);
    return view_;
  }
  void Key(uint16_t keyWord, uint16_t ch = 0) {
    UiEvent e = KeyEvent(keyWord, ch);
    view_->OnEvent(e);
  }
  void Close() {
    if (owner_) ViewDestroy(owner_);
    owner_ = nullptr;
    view_ = nullptr;
  }

 private:
  View* owner_ = nullptr;
  EditorView* view_ = nullptr;
  FileRef target_;
};

}  // namespace zova::test
