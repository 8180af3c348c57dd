#pragma once
// The framework's standard texts: English until a language is applied,
// which relabels them with message ids so that they follow the language.
#include "base/msgtext.h"

namespace zova {

// Captions of the standard buttons: Yes, No, OK, Cancel, and the Cancel
// shown beside a No button.
constexpr int kStdButtonCaptions = 5;
extern TextArg StdButtonCaptions[kStdButtonCaptions];

// The questions about a file an item dialog is to create.
extern TextArg StdFileExistsText;     // "File exists already.\nDo you wish to overwrite it?"
extern TextArg StdCouldNotCreateText;  // "Could not create"

// The folder choice of folder fields.
extern TextArg StdSelectFolderTitle;   // "Select the directory"
extern TextArg StdSelectFolderPrompt;  // "To select press Ctrl+Enter or OK"

// The progress window: title, Abort caption, default text, abort question.
extern TextArg StdProgressTitle;
extern TextArg StdAbortCaption;
extern TextArg StdProgressText;
extern TextArg StdAbortQuestion;

}  // namespace zova
