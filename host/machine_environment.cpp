/*
 * Turns host paths into DOS paths and lays out the environment block and the PSP. Path lookups go
 * through DriveOf, which picks the mapped folder that matches the longest part of the path.
 * MakeDosEnvironment trims the PATH list against BlockSize, so BlockSize must count exactly the
 * bytes that EnvironmentBlock later writes.
 */
#include "host/machine_environment.h"

#include <algorithm>

#include "host/machine_layout.h"
#include "host/real_mode_regs.h"

namespace zova {

namespace {

constexpr int kDriveC = 2;
// The tail starts at 80h with a count byte, so 126 characters put the closing carriage return at
// FFh, the last byte of the 256-byte PSP.
constexpr size_t kMaxTail = 126;
constexpr uint32_t kPspTopOfMemory = 0x02;
constexpr uint32_t kPspEnvironment = 0x2C;
constexpr uint32_t kPspDosCall = 0x50;
constexpr uint32_t kPspTail = 0x80;
constexpr uint8_t kCarriageReturn = 0x0D;

// Length of the drive folder's match in hostPath, or none when the path is not
// at or below the folder.
std::optional<size_t> FolderMatch(std::string_view folder, std::string_view hostPath) {
  // The root needs its own case: for /tmp the separator test below would look at "t" and refuse
  // the match.
  if (folder == "/") return hostPath.starts_with('/') ? std::optional<size_t>(1) : std::nullopt;
  if (!hostPath.starts_with(folder)) return std::nullopt;
  // Stops /mnt from claiming /mnt2/a, where the character after the match is "2".
  if (hostPath.size() != folder.size() && hostPath[folder.size()] != '/') return std::nullopt;
  return folder.size();
}

// The drive that holds hostPath most closely, with the length of its folder.
std::optional<std::pair<int, size_t>> DriveOf(const DriveFolders& drives, std::string_view hostPath) {
  std::optional<std::pair<int, size_t>> best;
  for (int d = 0; d < int(drives.size()); ++d) {
    if (!drives[d]) continue;
    const std::optional<size_t> n = FolderMatch(*drives[d], hostPath);
    // The longest match wins and a tie keeps the lower letter. With C: on / (length 1) and D: on
    // /tmp (length 4), /tmp/x goes to D:.
    if (n && (!best || *n > best->second)) best = {{d, *n}};
  }
  return best;
}

size_t BlockSize(const DosEnvironment& env) {
  // The empty entry, the two-byte count, then the path with its closing zero.
  size_t n = 1 + 2 + env.programPath.size() + 1;
  for (const std::string& e : env.entries) n += e.size() + 1;
  return n;
}

// args[0] is skipped and each later argument gets a space in front, with quotes around one that
// holds a space: -d and my file become -d "my file" after a leading space.
std::string CommandTail(const std::vector<std::string>& args) {
  std::string tail;
  for (size_t i = 1; i < args.size(); ++i) {
    const bool quote = args[i].find(' ') != std::string::npos;
    tail += ' ';
    tail += quote ? '"' + args[i] + '"' : args[i];
  }
  return tail.substr(0, kMaxTail);
}

}  // namespace

std::string DosPathOf(const DriveFolders& drives, std::string_view hostPath) {
  const auto drive = DriveOf(drives, hostPath);
  if (!drive) return {};
  // With D: on /tmp, /tmp/a/b leaves /a/b here and ends as D:\a\b; the folder itself ends as D:\.
  std::string rest(hostPath.substr(drive->second));
  while (rest.starts_with('/')) rest.erase(0, 1);
  std::replace(rest.begin(), rest.end(), '/', '\\');
  return std::string(1, char('A' + drive->first)) + ":\\" + rest;
}

DosConfig DosConfigFor(const MachineOptions& options, std::string_view hostCwd) {
  DosConfig config;
  config.drives = options.drives;
  config.absoluteDrives = options.absoluteDrives;
  config.longNames = options.longNames;
  if (options.defaultDriveC) config.writeFolders[kDriveC] = std::string(hostCwd);
  if (const auto drive = DriveOf(options.drives, hostCwd)) {
    config.currentDrive = drive->first;
    config.currentDirHost = std::string(hostCwd);
  } else {
    config.currentDrive = kDriveC;
    // C: has no host folder when it lies on disk sectors, hence the fallback.
    config.currentDirHost = options.drives[kDriveC].value_or("/");
  }
  return config;
}

DosEnvironment MakeDosEnvironment(const DriveFolders& drives, std::string_view hostShell,
                                  std::string_view hostPathList, std::string_view hostProgram, size_t capacity) {
  DosEnvironment env;
  env.programPath = DosPathOf(drives, hostProgram);
  if (const std::string comspec = DosPathOf(drives, hostShell); !comspec.empty())
    env.entries.push_back("COMSPEC=" + comspec);
  // When even COMSPEC and the program path do not fit, both are dropped, which leaves a block of 4
  // bytes.
  if (BlockSize(env) > capacity) {
    env.entries.clear();
    env.programPath.clear();
    return env;
  }
  std::string path;
  for (size_t start = 0; start <= hostPathList.size();) {
    const size_t colon = std::min(hostPathList.find(':', start), hostPathList.size());
    const std::string dos = DosPathOf(drives, hostPathList.substr(start, colon - start));
    start = colon + 1;
    // ";" separates DOS PATH entries, so a folder holding one cannot be listed.
    if (dos.empty() || dos.find(';') != std::string::npos) continue;
    const std::string longer = path.empty() ? dos : path + ";" + dos;
    DosEnvironment trial = env;
    trial.entries.push_back("PATH=" + longer);
    // Stopping at the first folder that does not fit, rather than trying shorter ones after it,
    // keeps the search order without gaps.
    if (BlockSize(trial) > capacity) break;
    path = longer;
  }
  if (!path.empty()) env.entries.push_back("PATH=" + path);
  return env;
}

std::vector<uint8_t> EnvironmentBlock(const DosEnvironment& env) {
  std::vector<uint8_t> block;
  for (const std::string& e : env.entries) {
    block.insert(block.end(), e.begin(), e.end());
    block.push_back(0);
  }
  block.push_back(0);
  block.push_back(1);  // one string follows: the program's path
  block.push_back(0);
  block.insert(block.end(), env.programPath.begin(), env.programPath.end());
  block.push_back(0);
  return block;
}

void WritePsp(LowMemory& mem, uint16_t pspSegment, uint16_t environmentSegment, const std::vector<std::string>& args) {
  const uint32_t psp = LinearOf(pspSegment, 0);
  // CD 20 is int 20h; CD 21 CB is int 21h followed by a far return.
  const uint8_t int20[] = {0xCD, 0x20};
  const uint8_t int21Retf[] = {0xCD, 0x21, 0xCB};
  mem.write(psp, int20, sizeof int20);
  mem.write16(psp + kPspTopOfMemory, kArenaEndSegment);
  mem.write16(psp + kPspEnvironment, environmentSegment);
  mem.write(psp + kPspDosCall, int21Retf, sizeof int21Retf);
  const std::string tail = CommandTail(args);
  // The count leaves out the carriage return.
  mem.write8(psp + kPspTail, uint8_t(tail.size()));
  mem.write(psp + kPspTail + 1, tail.data(), uint32_t(tail.size()));
  mem.write8(psp + kPspTail + 1 + uint32_t(tail.size()), kCarriageReturn);
}

}  // namespace zova
