#pragma once
// Texts of the language table joined for the controls that take a list of
// UTF-8 items (check boxes and button captions whose messages are not
// consecutive).
#include <initializer_list>
#include <string>

#include "base/msgtext.h"

namespace zova {

// The items (message ids, or UTF-8 texts) as a multi-string: each ends in
// NUL, then an empty item.
std::string RecoveryMultiText(std::initializer_list<TextArg> items);

}  // namespace zova
