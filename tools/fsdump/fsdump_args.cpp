#include <charconv>
#include <cstring>
#include <string_view>

#include "tools/fsdump/fsdump.h"

namespace zova {
namespace {

constexpr char kUsage[] = "usage: fsdump IMAGE [-o START_SECTOR] [-b SECTOR_BYTES] [--all] list | cat PATH";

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

bool ParseFsDumpArgs(int argc, const char* const* argv, FsDumpOptions& out, std::string& error) {
  out = FsDumpOptions{};
  if (argc < 3) return Fail(error, "an image and a command are needed");
  out.image = argv[1];
  // The image becomes a --disk option of the machine, whose options follow
  // a comma: a name holding one could make the disk writable.
  if (out.image.empty() || out.image.find(',') != std::string::npos)
    return Fail(error, "the image path must not be empty or hold a comma");
  bool command = false;
  for (int i = 2; i < argc; ++i) {
    const std::string_view a = argv[i];
    if (a == "--all") {
      out.all = true;
    } else if ((a == "-o" || a == "-b") && !command) {
      if (i + 1 >= argc) return Fail(error, std::string(a) + " needs a value");
      const std::string_view v = argv[++i];
      const bool ok = a == "-o" ? Number(v, out.startSector) && out.startSector >= 0 : Number(v, out.sectorBytes);
      if (!ok) return Fail(error, "bad value for " + std::string(a) + ": " + std::string(v));
    } else if (a == "list" && !command) {
      command = true;
      out.command = FsDumpCommand::List;
    } else if (a == "cat" && !command) {
      if (i + 1 >= argc) return Fail(error, "cat needs a path");
      command = true;
      out.command = FsDumpCommand::Cat;
      out.path = argv[++i];
    } else {
      return Fail(error, "unknown argument: " + std::string(a));
    }
  }
  if (!command) return Fail(error, "no command given");
  return true;
}

}  // namespace zova
