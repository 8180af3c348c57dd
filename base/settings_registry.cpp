#include "base/settings_registry.h"

#include <cstring>
#include <utility>

#include "base/ini_text.h"

namespace zova {
namespace {

struct Owner {
  std::string name;
  std::vector<SettingsKey> keys;
  void (*reset)() = nullptr;
};

// In the order of the first registration of each owner.
std::vector<Owner>& Owners() {
  static std::vector<Owner> owners;
  return owners;
}

bool NeverAKey(const char* entry) { return !entry[0] || entry[0] == ';' || entry[0] == '#' || entry[0] == '['; }

}  // namespace

void RegisterSettings(const char* owner, std::vector<SettingsKey> keys, void (*reset)()) {
  for (Owner& o : Owners()) {
    if (o.name != owner) continue;
    o.keys = std::move(keys);
    o.reset = reset;
    return;
  }
  Owners().push_back({owner, std::move(keys), reset});
}

bool SettingsApplyEntry(const char* entry) {
  if (NeverAKey(entry)) return false;
  bool taken = false;
  for (const Owner& o : Owners())
    for (const SettingsKey& key : o.keys)
      if (key.apply(entry)) taken = true;
  return taken;
}

bool SettingsKeyKnown(const char* name) {
  for (const Owner& o : Owners())
    for (const SettingsKey& key : o.keys)
      if (std::strcmp(key.name, name) == 0) return true;
  return false;
}

bool SettingsSaveKey(std::string& text, const char* name, bool* changed) {
  for (const Owner& o : Owners())
    for (const SettingsKey& key : o.keys)
      if (key.save && std::strcmp(key.name, name) == 0) return IniFindKey(text, name, changed, key.save().c_str(), -1);
  return false;
}

void SettingsResetDefaults() {
  for (const Owner& o : Owners())
    if (o.reset) o.reset();
}

std::string SettingsFlagText(bool on) { return on ? "1" : "0"; }

}  // namespace zova
