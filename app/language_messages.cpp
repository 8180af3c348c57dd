#include "app/language.h"
#include "base/msgtext.h"
#include "ui/message_box.h"

namespace zova {
namespace {

// A language file's own texts are not trusted while it loads.
constexpr char kEnglishOk[] = "&OK\0";
constexpr char kEnglishYesNo[] = "&Yes\0&No\0";

}  // namespace

int LanguageMessageBox(const char16_t* text, uint32_t buttons) {
  MsgBoxRequest request;
  request.message = TextPtr(text);
  request.flags = buttons | kDlgMessageWide;
  request.buttonCaptions = TextPtr(buttons == kButtonsYesNo ? kEnglishYesNo : kEnglishOk);
  int32_t value = 0;
  return MsgBoxRun(nullptr, request, &value);
}

}  // namespace zova
