// Host file names are outside input: whatever names a folder holds, every
// entry must get a valid 8.3 alias of its own that leads back to it, and
// every name DOS is shown must be one it can pass back.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>

#include "host/dos_codepage.h"
#include "host/dos_dir_listing.h"
#include "host/dos_names.h"

namespace {

constexpr size_t kMaxNameBytes = 255;  // a Linux name

void CheckListing(std::string_view data) {
  zova::DirListing listing;
  std::set<std::string> names;
  for (size_t start = 0; start <= data.size();) {
    const size_t end = std::min(data.find('/', start), data.size());
    std::string name(data.substr(start, std::min(end - start, kMaxNameBytes)));
    start = end + 1;
    if (name.empty() || name == "." || name == ".." || name.find('\0') != std::string::npos) continue;
    if (names.insert(name).second) listing.add(name);
  }
  std::set<std::string> aliases;
  for (size_t i = 0; i < listing.size(); ++i) {
    const zova::DirEntry e = listing.entry(i);
    const std::string alias = listing.alias(i);
    for (char c : e.longName)
      if (!zova::IsLongNameByte(uint8_t(c))) std::abort();
    if (!zova::IsValidShortName(alias) || !aliases.insert(alias).second) std::abort();
    const std::string* byAlias = listing.findShort(alias);
    if (!byAlias || *byAlias != e.host) std::abort();
    const std::string* byLong = listing.findLong(e.key);
    if (!byLong || zova::OemFold(zova::HostNameToOem(*byLong).bytes) != e.key) std::abort();
  }
}

void CheckFcbParse(std::string_view data) {
  std::array<uint8_t, 12> fcb{};
  const zova::FcbParse p = zova::ParseFcbName(data, data.empty() ? 0 : uint8_t(data[0]) & 0x0F, 0x3FFFFFF, fcb);
  if (p.consumed > data.size()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  CheckListing(bytes);
  CheckFcbParse(bytes);
  return 0;
}
