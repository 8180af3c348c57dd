#include <sys/sysmacros.h>

#include <optional>
#include <string>

#include "host/dos_state.h"

namespace zova {
namespace {

// HostStat keeps the major number in the high half; stat's st_dev is the C
// library's own packing, which the storage checks compare with.
uint64_t StDev(uint64_t hostDev) { return makedev(uint32_t(hostDev >> 32), uint32_t(hostDev)); }

// The path without its last component; empty when only the drive is left.
std::string ParentOf(const std::string& path) {
  std::string p = path;
  while (!p.empty() && (p.back() == '\\' || p.back() == '/')) p.pop_back();
  const size_t slash = p.find_last_of("\\/");
  if (slash == std::string::npos) return std::string();
  return p.substr(0, slash + 1);
}

}  // namespace

std::optional<uint64_t> DosFolderDevice(DosState& s, std::string_view dosPath) {
  for (std::string path(dosPath); !path.empty(); path = ParentOf(path)) {
    ResolvedPath r;
    if (s.names.resolve(path, NameForm::kLong, r) != kDosOk) continue;
    if (r.found && r.entry.kind == EntryKind::kDirectory) return StDev(r.entry.st.dev);
    HostStat st;
    if (r.dirFd && StatAt(r.dirFd.get(), "", st)) return StDev(st.dev);
  }
  return std::nullopt;
}

std::optional<std::string> DosHostPathOf(DosState& s, std::string_view dosPath) {
  ResolvedPath r;
  if (s.names.resolve(dosPath, NameForm::kLong, r) != kDosOk || !r.found) return std::nullopt;
  return s.names.root(r.drive).path + "/" + r.entry.rel;
}

}  // namespace zova
