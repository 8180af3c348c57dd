#include <algorithm>
#include <charconv>
#include <utility>
#include <cstring>
#include <string_view>

#include "tools/fsdump/fsdump.h"

namespace zova {
namespace {

constexpr char kUsage[] =
    "usage: fsdump IMAGE [-o START_SECTOR] [-b SECTOR_BYTES] [--all] list | cat PATH\n"
    "       fsdump IMAGE [-o START_SECTOR] [-b SECTOR_BYTES] scan [--kinds K,...] [--folded] [--autosave LOG]\n"
    "            [--threads N] [--open N list [--all] | cat PATH]";

template <typename T>
bool Number(std::string_view text, T& out) {
  if (text.empty()) return false;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && end == text.data() + text.size();
}

bool Fail(std::string& error, const std::string& why) {
  error = why + "\n" + kUsage;
  return false;
}

}  // namespace

bool ParseScanKinds(const std::string& list, uint32_t& kinds) {
  static constexpr std::pair<std::string_view, int32_t> kNames[] = {
      {"raw", 0}, {"ntfs", 1}, {"fat", 2}, {"exfat", 3}, {"ext", 4}, {"hfs", 5}, {"refs", 7}, {"apfs", 8}, {"btrfs", 9}};
  kinds = 0;
  std::string_view rest = list;
  while (!rest.empty()) {
    const size_t comma = rest.find(',');
    const std::string_view name = rest.substr(0, comma);
    const auto* found = std::find_if(std::begin(kNames), std::end(kNames), [&](const auto& n) { return n.first == name; });
    if (found == std::end(kNames)) return false;
    kinds |= 1u << found->second;
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
  }
  return kinds != 0;
}

bool ParseFsDumpArgs(int argc, const char* const* argv, FsDumpOptions& out, std::string& error) {
  out = FsDumpOptions{};
  if (argc < 3) return Fail(error, "an image and a command are needed");
  out.image = argv[1];
  // The image becomes a --disk option of the machine, whose options follow
  // a comma: a name holding one could make the disk writable.
  if (out.image.empty() || out.image.find(',') != std::string::npos)
    return Fail(error, "the image path must not be empty or hold a comma");
  bool command = false;
  bool opened = false;
  for (int i = 2; i < argc; ++i) {
    const std::string_view a = argv[i];
    const bool scan = command && out.command == FsDumpCommand::Scan;
    const bool opening = scan && out.openResult > 0 && !opened;
    if (a == "--all") {
      out.all = true;
    } else if ((a == "-o" || a == "-b") && !command) {
      if (i + 1 >= argc) return Fail(error, std::string(a) + " needs a value");
      const std::string_view v = argv[++i];
      const bool ok = a == "-o" ? Number(v, out.startSector) && out.startSector >= 0 : Number(v, out.sectorBytes);
      if (!ok) return Fail(error, "bad value for " + std::string(a) + ": " + std::string(v));
    } else if (a == "scan" && !command) {
      command = true;
      out.command = FsDumpCommand::Scan;
    } else if (a == "--kinds" && scan) {
      if (i + 1 >= argc || !ParseScanKinds(argv[++i], out.scanKinds))
        return Fail(error, "--kinds needs a list of raw, ntfs, fat, exfat, ext, hfs, refs, apfs, btrfs");
    } else if (a == "--folded" && scan) {
      out.foldedPages = true;
    } else if (a == "--autosave" && scan && out.autoSavePath.empty()) {
      if (i + 1 >= argc || !argv[i + 1][0]) return Fail(error, "--autosave needs a log path");
      out.autoSavePath = argv[++i];
    } else if (a == "--threads" && scan) {
      if (i + 1 >= argc || !Number(std::string_view(argv[i + 1]), out.scanThreads) || out.scanThreads < 1)
        return Fail(error, "--threads needs a count from 1");
      ++i;
    } else if (a == "--open" && scan && out.openResult == 0) {
      if (i + 1 >= argc || !Number(std::string_view(argv[i + 1]), out.openResult) || out.openResult < 1)
        return Fail(error, "--open needs a result number from 1");
      ++i;
    } else if (a == "list" && (!command || opening)) {
      if (opening) {
        out.openCommand = FsDumpCommand::List;
        opened = true;
      } else {
        command = true;
        out.command = FsDumpCommand::List;
      }
    } else if (a == "cat" && (!command || opening)) {
      if (i + 1 >= argc) return Fail(error, "cat needs a path");
      if (opening) {
        out.openCommand = FsDumpCommand::Cat;
        opened = true;
      } else {
        command = true;
        out.command = FsDumpCommand::Cat;
      }
      out.path = argv[++i];
    } else {
      return Fail(error, "unknown argument: " + std::string(a));
    }
  }
  if (!command) return Fail(error, "no command given");
  if (out.openResult > 0 && !opened) return Fail(error, "--open needs list or cat");
  return true;
}

}  // namespace zova
