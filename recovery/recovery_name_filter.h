#pragma once
// The one filter every name passes before anything is created, made,
// renamed, discarded or deleted under the destination root. A name from a
// disk may hold separators, a drive colon, wildcards, control characters,
// trailing dots and blanks (which DOS drops, so that two names meet), or a
// device name (CON, PRN, AUX, NUL, COM1-9, LPT1-9, CLOCK$ with any
// extension), each of which would let data leave the destination or go to
// a device. The filter replaces such characters by "_", makes "." and ".."
// and trailing dots and blanks "_", and puts "_" before a device name.
#include <string>
#include <string_view>

namespace zova {

// True when the name changed. Both forms take the same rules: the UTF-16
// name the user sees and the OEM bytes DOS gets (a conversion may bring
// back a byte the UTF-16 name did not show).
bool RecoverFilterName(std::u16string& name);
bool RecoverFilterName(std::string& oem);

// The path lies below root and every component below it is a name the
// filter leaves as it is (a trailing backslash allowed).
bool RecoverPathIsUnderRoot(std::string_view root, std::string_view path);

}  // namespace zova
