/*
 * Passes the questions, notices and choices of partition edits to one shared set of installed
 * hooks. The text helpers fill a PartMessage and go through PartAsk, so a missing ask hook has a
 * single fallback, Cancel. The choice, range and file boxes test their own hook and fall back to
 * -1 or false.
 */
#include "partition/edit_ask.h"

namespace zova {
namespace {

PartEditHooks g_hooks;

}  // namespace

// The set is copied, so the caller's struct may go away afterwards, but whatever its functions
// capture must outlive their use.
void SetPartEditHooks(const PartEditHooks* hooks) { g_hooks = hooks ? *hooks : PartEditHooks{}; }

int32_t PartAsk(const PartMessage& message) {
  if (g_hooks.ask) return g_hooks.ask(message);
  return kPartAnswerCancel;
}

int32_t PartAskText(const char* text, uint32_t flags) {
  PartMessage m;
  m.text = text;
  m.flags = flags;
  return PartAsk(m);
}

void PartNoticeSector(const char* text, int64_t sector) {
  PartMessage m;
  m.text = text;
  m.sector = sector;
  PartAsk(m);
}

bool PartContinueAfterReadError(int64_t sector) {
  PartMessage m;
  m.text = "Error reading sector %~I.\nDo you wish to continue anyway?";
  m.sector = sector;
  m.flags = kPartQuestion;
  return PartAsk(m) == kPartAnswerYes;
}

bool PartYes(const char* text, uint32_t flags, const char16_t* rowText) {
  PartMessage m;
  m.text = text;
  m.flags = flags;
  m.rowText = rowText;
  return PartAsk(m) == kPartAnswerYes;
}

int32_t PartChoose(const PartChoice& choice) { return g_hooks.choose ? g_hooks.choose(choice) : -1; }

bool PartSelectSectors(DeviceObject* device, int64_t& firstSector, int64_t& sectorCount) {
  return g_hooks.selectSectors && g_hooks.selectSectors(device, firstSector, sectorCount);
}

bool PartOpenFile(const char* title, const char* mask, std::string& path) {
  return g_hooks.openFile && g_hooks.openFile(title, mask, path);
}

}  // namespace zova
