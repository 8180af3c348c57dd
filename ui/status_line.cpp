#include "ui/status_line.h"

#include <algorithm>

#include "base/bios_ticks.h"
#include "base/strings.h"
#include "ui/app_commands.h"

namespace zova {
namespace {

constexpr char16_t kCr = 13;

struct StatusState {
  char16_t text[kStatusMaxChars + 1] = {};
  bool present = false;
  bool redrawRequested = false;
  uint32_t setAtMs = 0;
};

StatusState g_status;

void RequestRedraw(bool appeared) {
  const bool wasPending = g_status.redrawRequested;
  g_status.redrawRequested = true;
  if (!wasPending || appeared) AppSendMessage(kCmdStatusChanged, 0);
}

}  // namespace

uint32_t StatusNowMs() { return BiosTickMs(); }

void StatusSetTextEx(const char16_t* text, bool force) {
  int length = 0;
  if (text)
    while (length < kStatusMaxChars && text[length] && text[length] != kCr) ++length;
  const bool wasPresent = g_status.present;
  bool changed;
  if (length > 0) {
    std::copy(text, text + length, g_status.text);
    g_status.text[length] = 0;
    g_status.present = true;
    changed = true;
  } else {
    g_status.text[0] = 0;
    g_status.present = false;
    changed = wasPresent;
  }
  if (!changed && !force) return;
  g_status.setAtMs = StatusNowMs();
  RequestRedraw(g_status.present && !wasPresent);
}

void StatusSetFmtEx(TextArg format, const ArgRecord& args, bool force) {
  char16_t text[kStatusMaxChars + 1];
  TextFormatIdWide(text, format, args, kStatusMaxChars);
  StatusSetTextEx(text, force);
}

bool StatusGetText(char16_t* buffer, int maxChars, bool& expire) {
  bool changed = g_status.redrawRequested;
  g_status.redrawRequested = false;
  if (g_status.present && expire) {
    const int64_t age = int64_t(StatusNowMs()) - int64_t(g_status.setAtMs);
    if (age >= kStatusExpireMs || age < 0) {
      g_status.present = false;
      g_status.text[0] = 0;
      changed = true;
    }
  }
  expire = !g_status.present;
  if (changed && g_status.present) WStrLCopy(buffer, g_status.text, maxChars);
  return changed;
}

void StatusReset() { g_status = StatusState{}; }

}  // namespace zova
