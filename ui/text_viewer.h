#pragma once
// A long read-only text, word-wrapped at the view's width, with scroll bars.
// The text is not copied: it must outlive the viewer or be replaced first.
#include <cstdint>

#include "ui/scroller.h"

namespace zova {

constexpr uint16_t kTextViewerLayoutFlag = 0x200;

class TextViewer : public ScrollView {
 public:
  // flags: the scroller's bar flags, plus kTextViewerLayoutFlag.
  TextViewer(const Rect& bounds, uint16_t flags);

  void Draw(Canvas& canvas) override;
  uint32_t DataSize() override;
  void GetData(void* record) override;
  void SetData(const void* record) override;
  bool SetText(TextArg text, bool wide) override;

  const void* text = nullptr;
  bool textWide = false;
  bool layoutFlag = false;
};

}  // namespace zova
