/*
 * Turns the command line into FsDumpOptions in one pass from left to right, and translates between
 * scan kinds and their names. What an argument may be depends on what came before it: -o and -b
 * must precede the command, the scan options must follow "scan", and list or cat is either the
 * command itself or the action for an opened result. The names come from the file system
 * descriptors, so the same table serves parsing, error texts and printed results.
 */
#include <charconv>
#include <cstring>
#include <string_view>

#include "app/file_systems.h"
#include "scan/scan_state.h"
#include "tools/fsdump/fsdump.h"
#include "volume/scan_results.h"

namespace zova {
namespace {

constexpr char kRawKindName[] = "raw";
constexpr char kRaidKindName[] = "raid";
constexpr char kUsage[] =
    "usage: fsdump IMAGE [-o START_SECTOR] [-b SECTOR_BYTES] [--all] list | cat PATH\n"
    "       fsdump IMAGE [-o START_SECTOR] [-b SECTOR_BYTES] scan [--kinds K,...] [--folded] [--autosave LOG]\n"
    "            [--threads N] [--open N list [--all] | cat PATH]";

// The whole text must be the number: "12x", "+12" and " 12" fail, as does a value too large for T.
// With "12x" out has already become 12, so callers must not use it after false.
template <typename T>
bool Number(std::string_view text, T& out) {
  if (text.empty()) return false;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && end == text.data() + text.size();
}

// Returns false so that a caller can set the error and leave in one statement.
bool Fail(std::string& error, const std::string& why) {
  error = why + "\n" + kUsage;
  return false;
}

// The file system the program lists for a scanner kind; no module need be
// registered yet.
const FsFacts* ListedFactsOfKind(int32_t kind) {
  if (kind <= 0) return nullptr;
  for (const FsDescriptor* d : FileSystems())
    if (d->facts->scanKind == kind) return d->facts;
  return nullptr;
}

// The kinds a --kinds list may name: the raw search and every scanner.
bool IsListableKind(int32_t kind) { return kind == kScanKindRaw || ListedFactsOfKind(kind); }

// "raw, ntfs, ...", in kind order.
std::string ListableKindNames() {
  std::string names;
  for (int32_t kind = 0; kind < kScanKindCount; ++kind) {
    // RAID has a name of its own but is offered here only if a descriptor carries its kind.
    if (!IsListableKind(kind)) continue;
    if (!names.empty()) names += ", ";
    names += ScanKindName(kind);
  }
  return names;
}

}  // namespace

const char* ScanKindName(int32_t kind) {
  if (kind == kScanKindRaw) return kRawKindName;
  if (kind == kScanKindRaid) return kRaidKindName;
  const FsFacts* facts = ListedFactsOfKind(kind);
  return facts ? facts->scanName : "";
}

bool ParseScanKinds(const std::string& list, uint32_t& kinds) {
  kinds = 0;
  std::string_view rest = list;
  while (!rest.empty()) {
    const size_t comma = rest.find(',');
    const std::string_view name = rest.substr(0, comma);
    // The listable test has to come first: unlisted kinds are named "", which an empty entry as in
    // "raw,,ntfs" would otherwise match.
    int32_t found = 0;
    while (found < kScanKindCount && !(IsListableKind(found) && name == ScanKindName(found))) ++found;
    if (found == kScanKindCount) return false;
    // One bit per kind, so a repeated name changes nothing; the shift needs kinds below 32.
    kinds |= 1u << found;
    // After "raw," the rest is empty and the loop ends, so a trailing comma is accepted.
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
  }
  // An empty list is refused because 0 in the options means that the Full Scan chooses the kinds.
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
  // The first flag is set once the main command is known, the second once the action for --open
  // is.
  bool command = false;
  bool opened = false;
  for (int i = 2; i < argc; ++i) {
    const std::string_view a = argv[i];
    const bool scan = command && out.command == FsDumpCommand::Scan;
    // In "scan --open 2 cat /a" the number makes this true at "cat", which then sets openCommand
    // and leaves command as Scan. After that opened is true, so a further list or cat is an
    // unknown argument.
    const bool opening = scan && out.openResult > 0 && !opened;
    if (a == "--all") {
      out.all = true;
    } else if ((a == "-o" || a == "-b") && !command) {
      if (i + 1 >= argc) return Fail(error, std::string(a) + " needs a value");
      const std::string_view v = argv[++i];
      // Only the start sector needs a sign test; sectorBytes is unsigned, so "-1" already fails to
      // parse.
      const bool ok = a == "-o" ? Number(v, out.startSector) && out.startSector >= 0 : Number(v, out.sectorBytes);
      if (!ok) return Fail(error, "bad value for " + std::string(a) + ": " + std::string(v));
    } else if (a == "scan" && !command) {
      command = true;
      out.command = FsDumpCommand::Scan;
    } else if (a == "--kinds" && scan) {
      if (i + 1 >= argc || !ParseScanKinds(argv[++i], out.scanKinds))
        return Fail(error, "--kinds needs a list of " + ListableKindNames());
    } else if (a == "--folded" && scan) {
      out.foldedPages = true;
    } else if (a == "--autosave" && scan && out.autoSavePath.empty()) {
      // An empty path is refused because it stands for no saving in the options.
      if (i + 1 >= argc || !argv[i + 1][0]) return Fail(error, "--autosave needs a log path");
      out.autoSavePath = argv[++i];
    } else if (a == "--threads" && scan) {
      // 0 is refused here because it is the default that leaves the count to the machine's cores.
      if (i + 1 >= argc || !Number(std::string_view(argv[i + 1]), out.scanThreads) || out.scanThreads < 1)
        return Fail(error, "--threads needs a count from 1");
      ++i;
    } else if (a == "--open" && scan && out.openResult == 0) {
      // 0 means no result to open, so the number must be at least 1; once it is set, a second
      // --open is an unknown argument.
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
  // Checked after the loop, since the action may stand anywhere after --open, with other scan
  // options between them.
  if (out.openResult > 0 && !opened) return Fail(error, "--open needs list or cat");
  return true;
}

}  // namespace zova
