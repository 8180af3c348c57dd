/*
 * Turns a device into definition text. For a RAID set, Sections writes an optional section line,
 * the numeric keys, a rotation map for custom sets and then one line per member, each passing
 * through a LineSink that writes to a DOS handle, fills a buffer or merely counts. A failed line
 * ends the whole write with 0. RaidInfoToText relies on the counting mode to size its buffer, then
 * runs the same write again to fill it. A single device gives one descriptor line instead, and the
 * matching and CRC functions work on either text.
 */
#include <cstring>
#include <string>

#include "base/crc.h"
#include "base/dos_line.h"
#include "base/format.h"
#include "base/strings.h"
#include "device/descriptor_line.h"
#include "raid/definition.h"

namespace zova {
namespace {

constexpr int kLineBytes = 1100;
constexpr int kRotationBreak = 80;
constexpr int kDescribeLineBytes = 388;
constexpr int kInfoLineChars = 259;
constexpr int kKeyPrefixBytes = 128;

// Custom, Jbod and DiffChain are stored as -1, -2 and -3. Other types are stored by their enum
// value, so renumbering RaidType changes what is written.
int32_t StoredType(RaidType t) {
  switch (t) {
    case RaidType::Custom: return -1;
    case RaidType::Jbod: return -2;
    case RaidType::DiffChain: return -3;
    default: return int32_t(t);
  }
}

// Where the lines go: a file, a buffer, or only counted.
class LineSink {
 public:
  explicit LineSink(const RaidWriteOptions& o) : o_(o) {}

  // A rotation line that ends in "\" joins the next in a buffer; any other
  // line (a member's stored text may end in one) stays a line.
  bool Line(const char* text, bool mayJoin = false) {
    const size_t n = std::strlen(text);
    // A handle takes precedence over a buffer. Text goes there with its trailing backslash intact,
    // and two bytes are counted for the line end, like the CR LF of the buffer path.
    if (o_.handle != 0) {
      if (!DosWriteLine(o_.handle, text, int(n))) return false;
      count_ += uint32_t(n) + 2;
      return true;
    }
    // A joined line loses its backslash and gets no line end, so "0,1,\" followed by "2,3" is
    // stored as "0,1,2,3".
    const bool joined = mayJoin && n > 0 && text[n - 1] == '\\';
    const size_t body = joined ? n - 1 : n;
    if (!Put(text, body, true)) return false;
    // A line end that no longer fits is dropped without failing the line, and Put does not count
    // it either.
    if (!joined) Put("\r\n", 2, false);
    return true;
  }
  bool Format(const char* format, const ArgRecord& args) {
    char line[kLineBytes];
    FormatNarrow(line, format, args, kLineBytes - 1);
    return Line(line);
  }
  uint32_t count() const { return count_; }

 private:
  // whole: a piece that does not fit fails; else it is dropped.
  bool Put(const char* text, size_t n, bool whole) {
    if (o_.buffer) {
      // The extra byte keeps room for the terminating zero, which is rewritten after each piece:
      // 10 bytes held and a piece of 5 need a buffer of at least 16.
      if (count_ + n + 1 > o_.bufferSize) return !whole;
      std::memcpy(o_.buffer + count_, text, n);
      o_.buffer[count_ + n] = 0;
    }
    count_ += uint32_t(n);
    return true;
  }

  // Held by reference, so the options must outlive the sink.
  const RaidWriteOptions& o_;
  uint32_t count_ = 0;
};

bool Number(LineSink& out, const char* format, int64_t v, bool wide = false) {
  ArgRecord args;
  if (wide)
    args.u64(uint64_t(v));
  else
    args.i32(int32_t(v));
  return out.Format(format, args);
}

// One line per row, "%3l" entries each followed by a comma but the map's
// last; rows and 80-character pieces continue with a backslash.
bool Rotation(LineSink& out, const RaidSet& set) {
  const RotationMap& map = *set.map;
  const int32_t n = set.MemberCount();
  if (!out.Line("raidrotation=\\", true)) return false;
  const uint32_t cells = map.rows * uint32_t(n);
  std::string row;
  for (uint32_t i = 0; i < cells; ++i) {
    char entry[16];
    ArgRecord args;
    args.i32(map.cells[i]);
    FormatNarrow(entry, "%3l", args, sizeof entry - 1);
    row += entry;
    const bool last = i + 1 == cells;
    if (!last) row += ',';
    const bool rowEnd = (i + 1) % uint32_t(n) == 0;
    // With 30 members and three-character entries, each entry takes 4 characters with its comma:
    // the first piece ends after 20 entries at 80 characters, the second after the remaining 10 at
    // the row's end.
    if (last || rowEnd || row.size() >= size_t(kRotationBreak)) {
      if (!last) row += '\\';
      if (!out.Line(row.c_str(), true)) return false;
      row.clear();
    }
  }
  return true;
}

bool Members(LineSink& out, const RaidSet& set, const RaidWriteOptions& o) {
  // Running start of each member within the set: sizes 100 and 50 give the comment pairs 0,100 and
  // 100,50.
  int64_t first = 0;
  for (const DeviceListEntry& e : set.members) {
    if (o.lbaComments && set.type == RaidType::Jbod) {
      ArgRecord args;
      args.u64(uint64_t(first)).u64(uint64_t(e.size));
      if (!out.Format(e.descriptor.isNullMember ? ";NULL-LBA:%I,%I" : ";LBA:%I,%I", args)) return false;
    }
    first += e.size;
    char line[kLineBytes];
    ArgRecord args;
    args.u64(uint64_t(e.start)).u64(uint64_t(e.size));
    const int lead = FormatNarrow(line, "dev=%I:%I::", args, kLineBytes - 1);
    // The descriptor text is appended behind the "dev=" lead in the room that is left. One member
    // that cannot be written fails the whole definition, as a list with a gap would shift the
    // members after it.
    if (DescToText(e.descriptor, line + lead, kLineBytes - lead, o.baseFile, true, o.rawPaths) <= 0) return false;
    if (!out.Line(line)) return false;
  }
  return true;
}

bool Sections(LineSink& out, const RaidSet& set, const RaidWriteOptions& o) {
  if (o.section && !out.Line(o.section)) return false;
  if (!Number(out, "raidtype=%l", StoredType(set.type)) || !Number(out, "stripe=%l", set.stripe) ||
      !Number(out, "raidbps=%l", set.bytesPerSector) || !Number(out, "raiddelay=%l", set.delay))
    return false;
  // Zero flags are left out rather than written as 0x0.
  if (set.flags != 0 && !Number(out, "raidflags=0x%lx", int32_t(set.flags))) return false;
  // The standard layouts are their type and delay: a map written out would
  // read back as whatever layout it happens to match.
  if (set.type == RaidType::Custom && set.map && set.map->rows > 0 && !Rotation(out, set)) return false;
  return Members(out, set, o);
}

std::string LineOf(const DeviceDescriptor& d, const char16_t* baseFile, bool rawPaths, int size) {
  std::string line(size_t(size), '\0');
  const int n = DescToText(d, line.data(), size, baseFile, false, rawPaths);
  // Cuts the preallocated string to the length written; a failed conversion yields an empty
  // string.
  line.resize(size_t(n > 0 ? n : 0));
  return line;
}

}  // namespace

uint32_t RaidInfoWrite(RaidSet& set, const RaidWriteOptions& options) {
  LineSink out(options);
  if (!Sections(out, set, options)) return 0;
  // The set takes over the new base path after a successful write, so writing with a base file
  // changes the set as well as the output.
  if (options.baseFile) WStrLCopy(set.path, options.baseFile, kDevPathUnits - 1);
  return out.count();
}

std::string RaidInfoToText(RaidSet& set, bool rawPaths) {
  RaidWriteOptions o;
  o.rawPaths = rawPaths;
  const uint32_t count = RaidInfoWrite(set, o);
  if (count == 0) return {};
  // The additional byte is for the zero Put writes after the text; the final resize removes it
  // again. Both passes must use the same options, or the count would not fit the text.
  std::string text(count + 1, '\0');
  o.buffer = text.data();
  o.bufferSize = count + 1;
  if (RaidInfoWrite(set, o) == 0) return {};
  text.resize(count);
  return text;
}

std::string DevDescribeText(DeviceObject& device, bool rawPaths) {
  if (IsCompositeDevice(device)) return RaidInfoToText(device.raidSet, rawPaths);
  return LineOf(device.descriptor, nullptr, rawPaths, kDescribeLineBytes);
}

bool DevDescribeMatch(DeviceObject& device, const char* raidText, const char* line) {
  const char* stored = IsCompositeDevice(device) ? raidText : line;
  if (!stored) return false;
  // Stored text may have been written with either path form, so both are tried. A composite is
  // compared with raidText, any other device with line.
  return DevDescribeText(device, true) == stored || DevDescribeText(device, false) == stored;
}

bool DevIdentityCrc(DeviceObject& device, uint32_t& crc) {
  const std::string text = DevDescribeText(device, true);
  crc = 0;
  if (text.empty()) return false;
  // The terminating zero is part of the checksum, and the text always uses raw paths. Any change
  // to the text format therefore changes the CRC of a device.
  crc = Crc32(text.c_str(), text.size() + 1);
  return true;
}

bool DevInfoLineWrite(DeviceObject& device, const char16_t* baseFile, uint16_t handle, const char* keyPrefix,
                      const char* section, bool rawPaths) {
  if (IsCompositeDevice(device)) {
    // A composite needs a section name here and takes no key prefix; a single device is the
    // reverse and ignores section.
    if (!section) return false;
    RaidWriteOptions o;
    o.baseFile = baseFile;
    o.handle = handle;
    o.section = section;
    o.rawPaths = rawPaths;
    return RaidInfoWrite(device.raidSet, o) > 0;
  }
  char prefix[kKeyPrefixBytes + 1] = {};
  StrLCopyCount(prefix, keyPrefix ? keyPrefix : "", kKeyPrefixBytes);
  const std::string line = prefix + LineOf(device.descriptor, baseFile, rawPaths, kInfoLineChars + 1);
  return DosWriteLine(handle, line.c_str(), int(line.size()));
}

bool RaidInfoWriteDev(DeviceObject& device, const char16_t* baseFile, uint16_t handle, const char* keyPrefix,
                      const char* section, bool quoted) {
  // A device of the other sort is a success with nothing written, so a caller can run this and
  // RaidInfoWriteDevPlain over the same device and have just one of them write.
  if (!IsCompositeDevice(device)) return true;
  if (!DevInfoLineWrite(device, baseFile, handle, keyPrefix, section ? section : kRaidSection, !quoted)) return false;
  // An empty line closes the set's section.
  return DosWriteLine(handle, "", 0);
}

bool RaidInfoWriteDevPlain(DeviceObject& device, const char16_t* baseFile, uint16_t handle, const char* keyPrefix,
                           bool quoted) {
  if (IsCompositeDevice(device)) return true;
  return DevInfoLineWrite(device, baseFile, handle, keyPrefix, nullptr, !quoted);
}

}  // namespace zova
