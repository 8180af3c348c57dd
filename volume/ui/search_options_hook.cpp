#include "volume/ui/search_options_hook.h"

namespace zova {

namespace {

SearchOptionsDialogFn g_dialog = nullptr;

}  // namespace

void SetSearchOptionsDialog(SearchOptionsDialogFn dialog) { g_dialog = dialog; }

bool RunSearchOptionsDialog(FilePanel* panel, TextArg title, RecoveryOptions& options) {
  return g_dialog && g_dialog(panel, title, options);
}

}  // namespace zova
