#include "base/keyboard.h"
#include "ui/menu.h"

namespace zova {
namespace {

bool TextMatches(const UiEvent& key, TextArg text, bool wide) {
  const void* resolved = TextResolve(text, &wide);
  return resolved && TextHotKeyChar(key, resolved, wide);
}

}  // namespace

MenuItem* MenuFindHotkey(const Menu* menu, const UiEvent& key) {
  if (!menu || (key.keyWord() & kKeyCtrl)) return nullptr;
  if (!KeyEventIsText(KeyChar{key.keyWord(), key.charIsWide(), key.character()}, false)) return nullptr;
  for (MenuItem* item = menu->first; item; item = item->next) {
    if (item->IsSeparator() || !item->Enabled()) continue;
    if (TextMatches(key, item->text, item->flags & kMenuTextWide)) return item;
    if (item->IsCommand() && item->hint && TextMatches(key, item->hint, item->flags & kMenuHintWide)) return item;
  }
  return nullptr;
}

}  // namespace zova
