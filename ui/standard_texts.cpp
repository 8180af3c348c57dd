#include "ui/standard_texts.h"

namespace zova {

TextArg StdButtonCaptions[kStdButtonCaptions] = {TextPtr("&Yes"), TextPtr("&No"), TextPtr("&OK"), TextPtr("&Cancel"),
                                                 TextPtr("&Cancel")};
TextArg StdFileExistsText = TextPtr("File exists already.\rDo you wish to overwrite it?");
TextArg StdCouldNotCreateText = TextPtr("Could not create");
TextArg StdSelectFolderTitle = TextPtr("Select the directory");
TextArg StdSelectFolderPrompt = TextPtr("To select press Ctrl+Enter or OK");
TextArg StdProgressTitle = TextPtr("Please, wait...");
TextArg StdAbortCaption = TextPtr("Abort");
TextArg StdProgressText = TextPtr("Completing...");
TextArg StdAbortQuestion = TextPtr("Abort?");

}  // namespace zova
