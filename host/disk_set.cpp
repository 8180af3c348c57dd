#include "host/disk_set.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <system_error>
#include <tuple>

#include "host/emulated_disk.h"

namespace zova {

namespace {

// BIOS hard disk numbers run from 80h to FFh.
constexpr size_t kMaxDisks = 128;

// Empty when the option is good, else what is wrong with it.
std::string ApplyOption(std::string_view opt, DiskSpec& spec, bool& seenRw, bool& seenFaults) {
  constexpr std::string_view kFaults = "faults=";
  constexpr std::string_view kSector = "sector=";
  constexpr std::string_view kSmart = "smart=";
  if (opt == "rw") {
    if (seenRw) return "rw is given twice";
    seenRw = true;
    spec.writable = true;
    return {};
  }
  if (opt.starts_with(kFaults)) {
    if (seenFaults) return "faults= is given twice";
    seenFaults = true;
    spec.faultFile = opt.substr(kFaults.size());
    return spec.faultFile.empty() ? "faults= needs a file name" : "";
  }
  if (opt.starts_with(kSmart)) {
    if (!spec.smartFile.empty()) return "smart= is given twice";
    spec.smartFile = opt.substr(kSmart.size());
    return spec.smartFile.empty() ? "smart= needs a file name" : "";
  }
  if (opt.starts_with(kSector)) {
    if (spec.sectorSizeGiven) return "sector= is given twice";
    spec.sectorSizeGiven = true;
    std::string_view n = opt.substr(kSector.size());
    auto [p, ec] = std::from_chars(n.data(), n.data() + n.size(), spec.sectorSize);
    bool number = !n.empty() && ec == std::errc() && p == n.data() + n.size();
    return number && IsValidSectorSize(spec.sectorSize) ? "" : "sector= must be 512, 1024, 2048 or 4096";
  }
  if (opt.empty()) return "empty option";
  return "unknown option \"" + std::string(opt) + "\" (expected rw, faults=FILE, smart=FILE or sector=N)";
}

// Hardware disks sort before loop, device-mapper and RAM disks; within each
// group names follow the kernel's order (sda < sdb < sdaa).
using DeviceKey = std::tuple<bool, size_t, std::string>;

DeviceKey DeviceKeyOf(const std::filesystem::path& sysEntry) {
  std::error_code ec;
  bool isVirtual = !std::filesystem::exists(sysEntry / "device", ec);
  std::string name = sysEntry.filename().string();
  return {isVirtual, name.size(), name};
}

}  // namespace

bool ParseDiskSpec(std::string_view text, DiskSpec& out, std::string& error) {
  DiskSpec spec;
  size_t comma = text.find(',');
  spec.path = std::string(text.substr(0, comma));
  if (spec.path.empty()) {
    error = "--disk needs a path";
    return false;
  }
  bool seenRw = false, seenFaults = false;
  while (comma != std::string_view::npos) {
    text.remove_prefix(comma + 1);
    comma = text.find(',');
    std::string bad = ApplyOption(text.substr(0, comma), spec, seenRw, seenFaults);
    if (!bad.empty()) {
      error = "--disk " + spec.path + ": " + bad;
      return false;
    }
  }
  out = std::move(spec);
  return true;
}

DiskSet::DiskSet() = default;
DiskSet::~DiskSet() = default;

bool DiskSet::add(const DiskSpec& spec, std::string& error) {
  if (disks_.size() >= kMaxDisks) {
    error = "cannot add " + spec.path + ": the BIOS numbers at most 128 hard disks";
    return false;
  }
  std::unique_ptr<EmulatedDisk> disk = EmulatedDisk::Open(spec, error);
  if (!disk) return false;
  disks_.push_back(std::move(disk));
  return true;
}

void DiskSet::addHostBlockDevices() {
  // /sys/block lists whole disks only; their partitions sit below them.
  std::vector<DeviceKey> devices;
  std::error_code ec;
  for (auto it = std::filesystem::directory_iterator("/sys/block", ec);
       !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    devices.push_back(DeviceKeyOf(it->path()));
  }
  std::sort(devices.begin(), devices.end());
  for (const DeviceKey& device : devices) {
    DiskSpec spec;
    spec.path = "/dev/" + std::get<2>(device);
    std::replace(spec.path.begin(), spec.path.end(), '!', '/');  // cciss!c0d0 is /dev/cciss/c0d0
    std::string unusable;  // devices we may not read, or without media, are simply not disks here
    add(spec, unusable);
  }
}

size_t DiskSet::size() const { return disks_.size(); }

EmulatedDisk& DiskSet::operator[](size_t i) { return *disks_[i]; }

}  // namespace zova
