/*
 * Rewrites a name until DOS can take it as a plain file name, and checks finished paths by running
 * the same filter over each component. One template serves UTF-16 and OEM names, so the rules
 * cannot drift apart.
 */
#include "recovery/recovery_name_filter.h"

#include <algorithm>

namespace zova {
namespace {

constexpr std::string_view kRefused = "<>:\"/\\|?*";
constexpr std::string_view kDevices[] = {"CON", "AUX", "PRN", "NUL", "CLOCK$"};
constexpr std::string_view kNumberedDevices[] = {"COM", "LPT"};
constexpr size_t kNumberedDeviceLength = 4;

template <class Char>
bool IsRefused(Char c) {
  // Plain char may be signed: without this, OEM bytes from 0x80 up would be negative and count as
  // control characters.
  const auto u = std::make_unsigned_t<Char>(c);
  // The test below 0x80 comes before the narrowing, or U+015C would be cut to 0x5C and taken for a
  // backslash.
  return u < 0x20 || u == 0x7F || (u < 0x80 && kRefused.find(char(u)) != std::string_view::npos);
}

// The part before the first dot, without trailing blanks, upper-cased
// (device names are ASCII).
template <class Char>
std::string DeviceBase(const std::basic_string<Char>& name) {
  std::string base;
  for (const Char c : name) {
    if (c == Char('.')) break;
    const auto u = std::make_unsigned_t<Char>(c);
    // Characters beyond ASCII become a byte that no device name contains.
    base += u < 0x80 ? char(u >= 'a' && u <= 'z' ? u - 'a' + 'A' : u) : '\x80';
  }
  // For a base of blanks only, npos + 1 is 0 and everything is erased.
  base.erase(base.find_last_not_of(' ') + 1);
  return base;
}

bool IsDeviceName(const std::string& base) {
  if (std::find(std::begin(kDevices), std::end(kDevices), base) != std::end(kDevices)) return true;
  // COM1 to COM9 match; COM0 and COM10 do not.
  if (base.size() != kNumberedDeviceLength || base[3] < '1' || base[3] > '9') return false;
  return std::any_of(std::begin(kNumberedDevices), std::end(kNumberedDevices),
                     [&](std::string_view prefix) { return base.starts_with(prefix); });
}

template <class Char>
bool Filter(std::basic_string<Char>& name) {
  bool changed = false;
  for (Char& c : name)
    if (IsRefused(c)) {
      c = Char('_');
      changed = true;
    }
  if (name.size() == 1 && name[0] == Char('.')) name[0] = Char('_'), changed = true;
  if (name.size() == 2 && name[0] == Char('.') && name[1] == Char('.')) name[0] = Char('_'), changed = true;
  for (size_t i = name.size(); i-- > 0 && (name[i] == Char('.') || name[i] == Char(' '));) {
    name[i] = Char('_');
    changed = true;
  }
  // Comes last, on the cleaned name: "con .txt" has the base "CON" and becomes "_con .txt", one
  // character longer.
  if (!name.empty() && IsDeviceName(DeviceBase(name))) {
    name.insert(name.begin(), Char('_'));
    changed = true;
  }
  return changed;
}

}  // namespace

bool RecoverFilterName(std::u16string& name) { return Filter(name); }
bool RecoverFilterName(std::string& oem) { return Filter(oem); }

bool RecoverPathIsUnderRoot(std::string_view root, std::string_view path) {
  // The root needs its trailing backslash: with D:\OUT, the rest of D:\OUT\a starts with an empty
  // component and is refused.
  if (root.empty() || !path.starts_with(root) || path.size() == root.size()) return false;
  std::string_view rest = path.substr(root.size());
  while (!rest.empty()) {
    const size_t slash = rest.find('\\');
    std::string component(rest.substr(0, slash));
    // The filter works on a copy; a change, as for "..", means that the path is refused.
    if (component.empty() || RecoverFilterName(component)) return false;
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  return true;
}

}  // namespace zova
