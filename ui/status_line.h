#pragma once
// The status-line message of the main window. It disappears by itself five
// seconds after it was set; a burst of changes asks the application to
// redraw (command 25) only once until the line has been drawn.
#include <cstdint>

#include "base/command_ids.h"
#include "base/format.h"
#include "base/msgtext.h"

namespace zova {

constexpr int kStatusMaxChars = 256;
constexpr uint32_t kStatusExpireMs = 5000;

// Cut at the first CR and at 256 characters; empty or null clears.
void StatusSetTextEx(const char16_t* text, bool force);
inline void StatusSetText(const char16_t* text) { StatusSetTextEx(text, false); }
inline void StatusClear() { StatusSetTextEx(nullptr, false); }
// format: a message id or a UTF-8 format text.
void StatusSetFmtEx(TextArg format, const ArgRecord& args, bool force);
inline void StatusSetFmt(TextArg format, const ArgRecord& args) { StatusSetFmtEx(format, args, false); }
// Whether the line must be redrawn; then the message (if any) is in buffer.
// expire in: drop a message 5 s old; out: no message is present.
bool StatusGetText(char16_t* buffer, int maxChars, bool& expire);
uint32_t StatusNowMs();
// Forgets the message and the pending redraw (start of a run).
void StatusReset();

}  // namespace zova
