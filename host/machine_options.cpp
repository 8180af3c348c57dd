/*
 * Walks the command line once, from left to right, and sorts each argument into a machine option
 * or a program argument. ApplyOption splits a name from its value and passes the pair on to the
 * parsing for that option. Results gather in a local MachineOptions that is moved to the caller on
 * full success, so a failed parse changes nothing but the error text. The mask of mapped letters
 * lives in ParseMachineOptions because it must last across several --drive options.
 */
#include "host/machine_options.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <string_view>
#include <system_error>

namespace zova {

namespace {

constexpr int kDriveC = 2;

// Commas split the text, so a path cannot hold one. In s.img,rw,faults=f the first comma is at 5
// and the next at 8, which gives the 2-character word rw. An empty word, as after a trailing
// comma, is refused as unknown.
bool ParseScsi(std::string_view text, ScsiSpec& out, std::string& error) {
  size_t comma = text.find(',');
  out.path = std::string(text.substr(0, comma));
  if (out.path.empty()) {
    error = "--scsi needs a path";
    return false;
  }
  constexpr std::string_view kFaults = "faults=";
  while (comma != std::string_view::npos) {
    const size_t next = text.find(',', comma + 1);
    const std::string_view word = text.substr(comma + 1, next == std::string_view::npos ? next : next - comma - 1);
    if (word == "rw") {
      out.writable = true;
    } else if (word.substr(0, kFaults.size()) == kFaults && word.size() > kFaults.size()) {
      out.faultFile = std::string(word.substr(kFaults.size()));
    } else {
      error = "--scsi " + out.path + ": unknown option \"" + std::string(word) + "\" (expected rw or faults=FILE)";
      return false;
    }
    comma = next;
  }
  return true;
}

// "DISK@..." rather than a folder.
bool NamesDiskSectors(std::string_view target) {
  // Digits must fill everything before "@": 0@x counts as sectors and then fails to parse, while
  // /mnt/a@b stays a folder. A folder really called 0@x can be given as ./0@x.
  const size_t at = target.find('@');
  return at != std::string_view::npos && at > 0 &&
         std::all_of(target.begin(), target.begin() + at, [](char c) { return std::isdigit(uint8_t(c)); });
}

// mapped: the letters --drive has given so far, bit 0 for A:.
bool ParseDrive(std::string_view text, MachineOptions& out, uint32_t& mapped, std::string& error) {
  const bool shaped = text.size() > 2 && text[1] == '=' && std::isalpha(static_cast<unsigned char>(text[0]));
  if (!shaped) {
    error = "--drive " + std::string(text) + ": expected a letter, \"=\" and a folder, as in D=/mnt, or a disk's " +
            "sectors, as in D=0@2048+204800";
    return false;
  }
  const int letter = std::toupper(static_cast<unsigned char>(text[0])) - 'A';
  const std::string_view target = text.substr(2);
  std::optional<AbsoluteDriveSpec> sectors;
  std::filesystem::path folder;
  if (NamesDiskSectors(target)) {
    AbsoluteDriveSpec spec;
    if (!ParseAbsoluteDriveSpec(target, spec)) {
      error = "--drive " + std::string(text) + ": expected DISK@LBA+COUNT in decimal, with COUNT from 1 to 4294967294";
      return false;
    }
    sectors = spec;
  } else {
    std::error_code ec;
    // canonical makes the folder absolute and resolves its links, which the prefix matching of
    // drives depends on. It also fails for a path that does not exist.
    folder = std::filesystem::canonical(std::string(target), ec);
    if (ec || !std::filesystem::is_directory(folder, ec)) {
      error = "--drive " + std::string(text) + ": " + std::string(target) + " is not a folder";
      return false;
    }
  }
  // The default C: sets no bit here, so one --drive for C: is accepted.
  if (mapped & (1u << letter)) {
    error = "--drive " + std::string(text) + ": drive " + char('A' + letter) + ": is mapped twice";
    return false;
  }
  mapped |= 1u << letter;
  if (letter == kDriveC) out.defaultDriveC = false;
  // A folder stores an empty value here, and sectors reset the folder below, so a letter holds one
  // or the other.
  out.absoluteDrives[letter] = sectors;
  if (sectors)
    out.drives[letter].reset();
  else
    out.drives[letter] = folder.string();
  return true;
}

// Applies one option that takes a value; false with a message when it is bad.
bool ApplyValueOption(std::string_view name, std::string_view value, MachineOptions& out, uint32_t& mappedDrives,
                      std::string& error) {
  if (name == "--disk") {
    DiskSpec spec;
    if (!ParseDiskSpec(value, spec, error)) return false;
    out.disks.push_back(std::move(spec));
    return true;
  }
  if (name == "--cdrom") {
    if (value.empty()) {
      error = "--cdrom needs a path";
      return false;
    }
    out.cdroms.emplace_back(value);
    return true;
  }
  if (name == "--scsi") {
    ScsiSpec spec;
    if (!ParseScsi(value, spec, error)) return false;
    out.scsi.push_back(std::move(spec));
    return true;
  }
  // --drive is the one name left from TakesValue. A name added there needs its own branch above,
  // or its value would be read as a drive.
  return ParseDrive(value, out, mappedDrives, error);
}

bool TakesValue(std::string_view name) {
  return name == "--disk" || name == "--cdrom" || name == "--scsi" || name == "--drive";
}

// One "--name", "--name=value" or "--name value" at argv[i]; i moves past a
// separate value.
bool ApplyOption(int argc, const char* const* argv, int& i, MachineOptions& options, uint32_t& mappedDrives,
                 std::string& error) {
  const std::string_view arg = argv[i];
  // The first "=" splits the argument: in --disk=b.img,sector=4096 the value keeps its own "=".
  const size_t eq = arg.find('=');
  const std::string_view name = arg.substr(0, eq);
  if (name == "--no-lfn" || name == "--headless") {
    if (eq != std::string_view::npos) {
      error = std::string(name) + " takes no value";
      return false;
    }
    if (name == "--no-lfn")
      options.longNames = false;
    else
      options.headless = true;
    return true;
  }
  if (!TakesValue(name)) {
    error = "unknown option " + std::string(name) +
            " (machine options are --disk, --cdrom, --scsi, --drive, --no-lfn and --headless)";
    return false;
  }
  std::string_view value;
  if (eq != std::string_view::npos) {
    value = arg.substr(eq + 1);
  } else if (i + 1 < argc) {
    // The next argument is taken whatever it looks like, so --disk --headless names a disk
    // "--headless". i is the caller's loop index, so the value is not read again as an argument.
    value = argv[++i];
  } else {
    error = std::string(name) + " needs a value";
    return false;
  }
  return ApplyValueOption(name, value, options, mappedDrives, error);
}

}  // namespace

bool ParseMachineOptions(int argc, const char* const* argv, MachineOptions& out, std::string& error) {
  MachineOptions options;
  options.drives[kDriveC] = "/";
  options.programArgs.emplace_back(argc > 0 && argv[0] ? argv[0] : "");
  bool programOnly = false;
  uint32_t mappedDrives = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // Once programOnly is set, even a second "--" goes to the program.
    if (programOnly || !arg.starts_with("--")) {
      options.programArgs.emplace_back(arg);
    } else if (arg == "--") {
      programOnly = true;
    } else if (!ApplyOption(argc, argv, i, options, mappedDrives, error)) {
      return false;
    }
  }
  out = std::move(options);
  return true;
}

}  // namespace zova
