/*
 * Asks the help question until it is left without About, and finds the contents page of the
 * language's help folder. The question goes through a replaceable function pointer, so ShowHelp
 * works the same with a substitute.
 */
#include "app/help.h"

#include "app/app_paths.h"
#include "app/language.h"
#include "base/dos_wide.h"
#include "base/message_ids.h"
#include "base/paths.h"
#include "base/strings.h"
#include "ui/app_commands.h"
#include "ui/message_box.h"

namespace zova {
namespace {

constexpr int32_t kAnswerAbout = 7;  // the button in the No place
constexpr char16_t kContentsPage[] = u"toc.html";

bool g_helpOpen = false;

int32_t AskInMessageBox() {
  // The captions: a marked list of two UTF-16 texts.
  const void* captions[] = {reinterpret_cast<const void*>(uintptr_t(kTextListMarkWide)), MsgTextWide(kMsgClose),
                            MsgTextWide(kMsgAbout), nullptr};
  return MsgBoxFmt2(nullptr, kMsgHelpSource, 0, 0, kDlgYes | kDlgNo, TextPtr(captions));
}

HelpAskFn g_ask = AskInMessageBox;

int HelpFolder(bool builtin, char16_t* destination, int maximum) {
  const int n = LanguageFileName(builtin, kLangHelpFolder, destination, maximum);
  return n > 0 && IsDirectoryWide(destination) ? n : 0;
}

}  // namespace

// The current language's folder is tried first, then the built-in one, unless language 0 is
// current already.
int HelpContentsPath(char16_t* destination, int maximum) {
  int n = HelpFolder(false, destination, maximum);
  if (n == 0 && CurrentLanguageId() != 0) n = HelpFolder(true, destination, maximum);
  if (n == 0) {
    // A rejected folder name may still stand in the buffer, so it is emptied.
    destination[0] = 0;
    return 0;
  }
  if (n < maximum) n = WPathAddBackslash(destination);
  return n + WStrLCopy(destination + n, kContentsPage, maximum - n);
}

void ShowHelp(uint16_t /*topic*/) {
  // A help request arriving while the question or About is open is dropped, not stacked.
  if (g_helpOpen) return;
  g_helpOpen = true;
  while (g_ask() == kAnswerAbout && !UiQuitPending()) AppSendCommand(kCmdAboutBox, 0);
  g_helpOpen = false;
}

void SetHelpAsk(HelpAskFn ask) { g_ask = ask ? ask : AskInMessageBox; }

}  // namespace zova
