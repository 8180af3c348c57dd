// Settings files are outside input: every entry of any text goes through the
// keys every subsystem registered, and one key is written back; reading and
// writing stay within the text and the written text keeps every entry it did
// not touch.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/accelerators.h"
#include "app/main_state.h"
#include "app/settings_load.h"
#include "base/ini_text.h"
#include "base/settings_registry.h"

namespace {

// Keys that open files: their values are paths, not parsed here.
bool OpensFiles(const char* entry) {
  return std::strncmp(entry, "vgafont=", 8) == 0 || std::strncmp(entry, "loadcptables=", 13) == 0;
}

constexpr const char* kWritten[] = {"lngfile=", "accelcmd[7]=", "readonly="};

// The entries the writes must leave as they were, in order.
std::vector<std::string> OtherEntries(const std::string& text) {
  std::vector<std::string> out;
  char entry[zova::kIniEntryBytes + 1];
  size_t position = 0, start = 0, end = 0;
  bool lineBreak = false;
  while (zova::IniReadEntry(text, &position, entry, zova::kIniEntryBytes, &start, &end, &lineBreak)) {
    if (end < start || end > text.size() || position > text.size()) std::abort();
    bool written = false;
    for (const char* key : kWritten) written = written || std::strncmp(entry, key, std::strlen(key)) == 0;
    if (!written) out.emplace_back(entry);
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!zova::Main()) {
    zova::AllocMainState();
    zova::RegisterAllSettings();
  }
  std::string text(reinterpret_cast<const char*>(data), size);
  text.resize(std::strlen(text.c_str()));  // the settings text ends at a NUL, as the loader cuts it
  char entry[zova::kIniEntryBytes + 1];
  size_t position = 0, start = 0, end = 0;
  bool lineBreak = false;
  while (zova::IniReadEntry(text, &position, entry, zova::kIniEntryBytes, &start, &end, &lineBreak)) {
    if (!OpensFiles(entry)) zova::SettingsApplyEntry(entry);
  }
  zova::UserAccelClear();
  const std::vector<std::string> before = OtherEntries(text);
  bool changed = false;
  zova::IniFindKey(text, kWritten[0], &changed, "de.lng", -1);
  zova::IniFindKey(text, kWritten[1], &changed, "Ctrl+K", -1);
  zova::IniFindKey(text, kWritten[2], &changed, nullptr, -1);
  if (OtherEntries(text) != before) std::abort();
  return 0;
}
