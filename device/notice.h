#pragma once
// Notices of the device layer that the user reads and closes: shown by the
// installed asker (device/change_questions.h), nothing without one.
#include "base/msgtext.h"

namespace zova {

// argument: a UTF-8 text shown under the message (a path), or null.
void DevNotice(TextArg message, const char* argument);
// With the check box "Do not show this message again"; true when the user
// ticked it.
bool DevNoticeOffered(TextArg message, const char* argument);

}  // namespace zova
