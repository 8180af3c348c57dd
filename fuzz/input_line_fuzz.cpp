// An input line drawn with any text, as message boxes show their arguments:
// UTF-8 or UTF-16 of any length (far beyond what one screen line lays out),
// in a field of any width, secret, read-only or multi-line, scrolled by the
// editing keys and redrawn after each of them.
#include <cstdint>
#include <cstring>
#include <string>

#include "base/console_test_machine.h"
#include "fuzz/fuzz_input.h"
#include "ui/events.h"
#include "ui/input_line.h"
#include "ui/modal.h"
#include "ui/screen_view.h"
#include "ui/view_draw.h"
#include "ui/view_state.h"

namespace {

using zova::fuzz::Input;

constexpr uint16_t kKeys[] = {0x4700, 0x4F00, 0x4B00, 0x4D00, 0x0E00, 0x5300, 0x4800, 0x5000, 0x1C00, 0x1E00};
constexpr size_t kMaxKeys = 16;
constexpr int32_t kMaxTextBytes = 4096;

struct Screen {
  Screen() {
    zova::VideoModeSetup();
    zova::ScreenViewInit();
  }
  zova::ConsoleTestMachine machine;
};

// Routes the queued messages, the paints among them.
void Pump() {
  zova::UiEvent e;
  int32_t none = 0;
  for (int guard = 0; guard < 1000 && zova::EventWait(&e, zova::kEventMessage, false, &none); ++guard) {
    if (e.kind == zova::kEventMessage) zova::UiRouteEvent(e);
    none = 0;
  }
}

void Redraw() {
  zova::ViewRedraw(zova::ScreenRoot());
  Pump();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Screen screen;
  Input in(data, size);
  const uint8_t how = in.Byte();
  const bool wide = how & 1;
  uint32_t flags = 0;
  if (how & 2) flags |= zova::kInputSecret;
  if (how & 4) flags |= zova::kInputMultiLine;
  if (how & 8) flags |= zova::kInputUpperCase;
  const bool editable = !(how & 16);
  const int32_t width = 1 + in.Byte() + (how & 32 ? 256 : 0);
  const int32_t rows = 1 + in.Byte() % 4;
  const int32_t maxLength = int32_t(in.Word() % kMaxTextBytes);
  size_t keys = in.Byte() % kMaxKeys;
  uint8_t keyPicks[kMaxKeys];
  for (size_t k = 0; k < keys; ++k) keyPicks[k] = in.Byte();
  std::string bytes = in.Text(SIZE_MAX);
  std::u16string units(bytes.size() / 2, u'\0');
  std::memcpy(units.data(), bytes.data(), units.size() * 2);
  units.resize(std::char_traits<char16_t>::length(units.c_str()));

  auto* line = new zova::InputLine(zova::MakeRect(0, 0, width, rows), sizeof(void*), maxLength,
                                   wide ? zova::kInputFormatWide : zova::kInputFormatNarrow, editable, flags);
  zova::GroupInsert(zova::ScreenRoot(), line);
  const void* text = wide ? static_cast<const void*>(units.c_str()) : bytes.c_str();
  line->SetText(zova::TextPtr(text), wide);
  zova::ViewFocus(line);
  Redraw();
  for (size_t k = 0; k < keys; ++k) {
    zova::UiEvent e;
    e.kind = zova::kEventKeyDown;
    const uint16_t key = kKeys[keyPicks[k] % (sizeof kKeys / sizeof kKeys[0])];
    e.setKey(key, key == 0x1E00 ? 'a' : key == 0x1C00 ? 0x0D : 0, false);
    line->OnEvent(e);
    Redraw();
  }
  zova::ViewDestroy(line);
  return 0;
}
