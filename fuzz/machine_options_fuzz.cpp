// The machine's options come from the command line: any words, split at
// the input's NUL bytes, are taken or refused with a message, and what is
// taken is whole: disks with paths and valid sector sizes, drive letters on
// folders that exist, the program's own words kept in order.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "host/emulated_disk.h"
#include "host/machine_options.h"

namespace {

constexpr size_t kMaxWords = 64;

void Check(const zova::MachineOptions& o, const std::vector<std::string>& words) {
  for (const zova::DiskSpec& d : o.disks)
    if (d.path.empty() || !zova::IsValidSectorSize(d.sectorSize)) std::abort();
  for (const zova::ScsiSpec& s : o.scsi)
    if (s.path.empty()) std::abort();
  for (const std::string& c : o.cdroms)
    if (c.empty()) std::abort();
  std::error_code ec;
  for (size_t letter = 0; letter < o.drives.size(); ++letter) {
    if (!o.drives[letter]) continue;
    if (o.absoluteDrives[letter] || !std::filesystem::path(*o.drives[letter]).is_absolute() ||
        !std::filesystem::is_directory(*o.drives[letter], ec))
      std::abort();
  }
  if (o.programArgs.empty() || o.programArgs[0] != words[0] || o.programArgs.size() > words.size()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> words = {"zova"};
  const std::string text(reinterpret_cast<const char*>(data), size);
  for (size_t start = 0; start <= text.size() && words.size() < kMaxWords;) {
    const size_t end = std::min(text.find('\0', start), text.size());
    words.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  std::vector<const char*> argv;
  for (const std::string& w : words) argv.push_back(w.c_str());
  zova::MachineOptions options;
  std::string error;
  if (zova::ParseMachineOptions(int(argv.size()), argv.data(), options, error)) {
    Check(options, words);
  } else if (error.empty()) {
    std::abort();  // a refusal always says why
  }
  return 0;
}
