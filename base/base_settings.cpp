/*
 * Ties the base layer's settings keys to the variables and setters they control, and registers
 * them as one group with a function that restores defaults.
 */
#include "base/base_settings.h"

#include "base/codepage.h"
#include "base/console_events.h"
#include "base/format_settings.h"
#include "base/keyboard.h"
#include "base/mouse.h"
#include "base/screen.h"
#include "base/settings_keys.h"

namespace zova {
namespace {

// WordKey supplies the parsing, where any nonzero number means true; the save function is replaced
// so that the flag is written through SettingsFlagText.
SettingsKey ViewTranslitKey() {
  SettingsKey key = WordKey("viewtranslit=", [](uint16_t v) { ViewTranslit = v != 0; });
  key.save = [] { return SettingsFlagText(ViewTranslit); };
  return key;
}

// Sets only the kilobyte unit and ViewTranslit; variables behind the other keys keep their values.
void ResetBaseSettings() {
  SetKilobyteSetting(kKilobyteDecimal);
  ViewTranslit = false;
}

}  // namespace

void RegisterBaseSettings() {
  RegisterSettings("base",
                   {
                       WordKey("translitenable=", [](uint16_t v) { TranslitEnable = v != 0; }),
                       ViewTranslitKey(),
                       NumberKey("ckeventtick=%l", [](int32_t v) { CkEventTick = uint16_t(v); }),
                       FlagKey("biosoutput=%l", ScreenBiosOutput),
                       NumberKey("mousehandler=%l", [](int32_t v) { MouseHandlerMode = v; }),
                       NumberKey("keyboardhandler=%l", [](int32_t v) { KeyboardHandlerMode = v; }),
                       NumberKey("kilobyte=%l", [](int32_t v) { SetKilobyteSetting(uint32_t(v)); }),
                   },
                   ResetBaseSettings);
}

}  // namespace zova
