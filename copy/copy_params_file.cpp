/*
 * Writes a copy setting as key lines and reads such lines back into plain values for the caller to
 * apply. Saving puts the RAID sections first, then "[DevCopy]", then the I/O section. Reading
 * relies on that order: sets are opened only on the way to "[DevCopy]", and the I/O section is
 * accepted only as the next section behind it. A CRC of the destination device ties a setting to
 * that device for unattended starts.
 */
#include "copy/copy_params_file.h"

#include <charconv>
#include <cstring>
#include <string_view>

#include "base/crc.h"
#include "base/dos_line.h"
#include "base/endian.h"
#include "base/text_reader.h"
#include "base/utf.h"
#include "copy/copy_resolve.h"
#include "device/descriptor_line.h"
#include "device/io_params_file.h"
#include "raid/definition.h"

namespace zova {
namespace {

constexpr int kLineBytes = 1024;
constexpr int kDescriptorBytes = 388;

class Lines {
 public:
  explicit Lines(uint16_t handle) : handle_(handle) {}
  // After the first failure nothing more goes out, so one look at ok() at the end answers for
  // every line before it.
  void Put(const std::string& line) { ok_ = ok_ && DosWriteLine(handle_, line.c_str(), int(line.size())); }
  void Number(const char* key, int64_t value) { Put(std::string(key) + std::to_string(value)); }
  // A path field of the record has at most 259 units of up to 3 UTF-8 bytes, 777 bytes in all, so
  // it fits the buffer.
  void Path(const char* key, const char16_t* path) {
    char utf8[kLineBytes] = {};
    WideToUtf8(path, utf8, -1, kLineBytes - 1);
    Put(std::string(key) + utf8);
  }
  void Device(const char* key, const DeviceObject& device, const char16_t* base) {
    char text[kDescriptorBytes] = {};
    if (DescToText(device.descriptor, text, kDescriptorBytes, base, false, false) <= 0) {
      ok_ = false;
      return;
    }
    Put(std::string(key) + text);
  }
  // Turns blocks into bytes: with 512-byte blocks, first 10 and count 60 become "5120:30720". An
  // object without an extent gets no line and returns false but leaves ok_ alone, so the rest of
  // the file is still written.
  bool Object(const char* key, const CopyParams& p, bool source) {
    int64_t first = 0, count = 0;
    const DeviceObject* device = source ? p.srcdev : p.dstdev;
    if (!CopyObjectExtent(p, source, first, count)) return false;
    const int64_t bs = device->blockSize;
    Put(std::string(key) + std::to_string(first * bs) + ":" + std::to_string(count * bs));
    return true;
  }
  bool ok() const { return ok_; }

 private:
  uint16_t handle_;
  bool ok_ = true;
};

// The text after key, when the line starts with it.
std::optional<std::string_view> After(std::string_view line, std::string_view key) {
  if (line.size() < key.size() || line.substr(0, key.size()) != key) return std::nullopt;
  return line.substr(key.size());
}

// An overflowing value counts as no number, just like empty text. Spaces or a plus sign in front
// are not skipped.
std::optional<int64_t> Number(std::string_view text) {
  int64_t v = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (error != std::errc() || end == text.data()) return std::nullopt;
  return v;
}

std::optional<CopyParamsFileRange> Range(std::string_view text) {
  const size_t colon = text.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  const std::optional<int64_t> first = Number(text.substr(0, colon)), length = Number(text.substr(colon + 1));
  // "1024:4096" passes; "-5:10" starts before the device and a length of 0 covers nothing, so both
  // give no range.
  if (!first || !length || *first < 0 || *length <= 0) return std::nullopt;
  return CopyParamsFileRange{*first, *length};
}

std::u16string Wide(std::string_view utf8) {
  char16_t wide[kCopyPathUnits] = {};
  const int n = Utf8ToWideN(utf8.data(), wide, int(utf8.size()), kCopyPathUnits - 1);
  // A negative count becomes an empty string here; cast directly it would turn into a huge length.
  return std::u16string(wide, size_t(std::max(n, 0)));
}

// Unknown lines match no key and are ignored. When a key is repeated the later line wins, but an
// unreadable number or flag keeps the earlier value, while a bad object range clears it.
void TakeLine(std::string_view line, CopyParamsFileValues& v) {
  auto flag = [&](const char* key, bool& out) {
    if (auto t = After(line, key))
      if (auto n = Number(*t)) out = *n != 0;
  };
  auto number = [&](const char* key, std::optional<int64_t>& out) {
    if (auto t = After(line, key))
      if (auto n = Number(*t)) out = n;
  };
  if (auto t = After(line, "srcdev=")) v.srcdev = *t;
  if (auto t = After(line, "dstdev=")) v.dstdev = *t;
  if (auto t = After(line, "srcobj=")) v.srcobj = Range(*t);
  if (auto t = After(line, "dstobj=")) v.dstobj = Range(*t);
  if (auto t = After(line, "srcfile=")) v.srcfile = Wide(*t);
  if (auto t = After(line, "dstfile=")) v.dstfile = Wide(*t);
  // An empty "copylog=" is stored as an empty name, which differs from having no such line.
  if (auto t = After(line, "copylog=")) v.copylog = Wide(*t);
  // The range is checked before the cast, which would otherwise fold a larger number into some
  // other 32-bit identity.
  if (auto t = After(line, "dstidentity="))
    if (auto n = Number(*t); n && *n >= 0 && *n <= int64_t(UINT32_MAX)) v.dstidentity = uint32_t(*n);
  number("srcofs=", v.srcofs);
  number("srcsize=", v.srcsize);
  number("dstofs=", v.dstofs);
  number("copylogblock=", v.copylogblock);
  flag("copyback=", v.copyback);
  flag("copylogread=", v.copylogread);
  flag("copylogbads=", v.copylogbads);
  // The one key here that CopyParamsSave does not write.
  flag("copyautostart=", v.copyautostart);
}

// Section names are compared without regard to case.
bool SectionIs(const char* line, const char* section) {
  // Setting bit 0x20 evens out the case of letters. The test for 0 stops at the end of a shorter
  // line, and the last test refuses a longer one.
  size_t i = 0;
  for (; section[i]; ++i)
    if ((line[i] | 0x20) != (section[i] | 0x20) || line[i] == 0) return false;
  return line[i] == 0;
}

// The set of a RAID section the reader stands on; the line is left on the
// header that ends it (or empty at the end of the file). A second section
// of the same side replaces the first.
void OpenRaidSection(TextReader* reader, char* line, const char16_t* path, bool writable, DeviceObject*& side) {
  RaidReadOptions o;
  o.baseFile = path;
  o.writable = writable;
  DeviceObject* device = DevOpenRaidFile(*reader, line, o);
  if (device) {
    // The earlier set is closed only once the new one is open, so a section that fails to open
    // leaves it in place.
    DevClose(side);
    side = device;
  }
  // The caller is left with two cases: a header still to be examined, or an empty line.
  if (line[0] != '[') line[0] = 0;
}

// From the start of the file to the "[DevCopy]" line, opening the RAID
// sections on the way.
bool FindCopySection(TextReader* reader, char* line, const char16_t* path, bool dstWritable,
                     CopyParamsFileValues& out) {
  TextReaderRewind(reader, line);
  bool have = TextReaderFindLine(reader, line);
  while (have) {
    if (SectionIs(line, kCopyParamsSection)) return true;
    const bool source = SectionIs(line, kCopyParamsSourceRaid);
    if (source || SectionIs(line, kCopyParamsDestRaid)) {
      // dstWritable reaches the destination only; a source set is opened read-only whatever its
      // value.
      OpenRaidSection(reader, line, path, !source && dstWritable, source ? out.srcraid : out.dstraid);
      // The line already holds the next header, perhaps "[DevCopy]" itself; searching on would
      // pass over it.
      if (line[0] == '[') continue;
    }
    have = TextReaderFindLine(reader, line);
  }
  return false;
}

}  // namespace

uint32_t CopyDestinationIdentity(const DeviceObject& device) {
  const DeviceIdentity& id = device.descriptor.identification;
  uint8_t size[8];
  // A fixed byte order keeps the CRC the same whatever the byte order of the machine.
  StoreLe64(size, uint64_t(device.geometry.totalSectors));
  uint32_t crc = Crc32Update(0, size, sizeof size);
  // The bounded length allows for a text that fills its field without a terminating zero.
  crc = Crc32Update(crc, id.model, strnlen(id.model, kModelTextBytes));
  return Crc32Update(crc, id.serial, strnlen(id.serial, kSerialTextBytes));
}

bool CopyParamsSave(const CopyParams& p, const char16_t* path, uint16_t handle, CopyParamsNotStored& notStored) {
  Lines w(handle);
  if (p.srcdev && !RaidInfoWriteDev(*p.srcdev, path, handle, nullptr, kCopyParamsSourceRaid, true)) return false;
  if (p.dstdev && !RaidInfoWriteDev(*p.dstdev, path, handle, nullptr, kCopyParamsDestRaid, true)) return false;
  w.Put(kCopyParamsSection);
  if (p.srcdev && !IsCompositeDevice(*p.srcdev)) w.Device("srcdev=", *p.srcdev, path);
  if (p.srcdev && p.srcobj) notStored.sourceObject = !w.Object("srcobj=", p, true);
  if (!p.srcdev && p.srcfileptr) w.Path("srcfile=", p.srcfileptr);
  if (p.dstdev) {
    if (!IsCompositeDevice(*p.dstdev)) w.Device("dstdev=", *p.dstdev, path);
    // Written for composite destinations too, outside the test above, as the unattended check asks
    // it of every destination device.
    w.Number("dstidentity=", CopyDestinationIdentity(*p.dstdev));
  }
  if (p.dstdev && p.dstobj) notStored.destinationObject = !w.Object("dstobj=", p, false);
  if (!p.dstdev && p.dstfileptr) w.Path("dstfile=", p.dstfileptr);
  w.Number("srcofs=", p.srcofs);
  w.Number("srcsize=", p.srcsize);
  w.Number("dstofs=", p.dstofs);
  w.Number("copyback=", p.copyback ? 1 : 0);
  // With no source device the file ends here, even when copylog is set.
  if (!p.srcdev) return w.ok();
  if (p.copylog[0]) w.Path("copylog=", p.copylog);
  w.Number("copylogblock=", p.copylogblock);
  w.Number("copylogread=", p.copylogread ? 1 : 0);
  w.Number("copylogbads=", p.copylogbads ? 1 : 0);
  w.Put("");
  w.Put(kCopyParamsIoSection);
  return w.ok() && IoParamsWrite(p.srcioparams, handle);
}

bool CopyUnattendedStartAllowed(const CopyParams& p, const CopyParamsFileValues& v) {
  // Without a destination device a file name is enough; with neither, the answer is no.
  if (!p.dstdev) return p.dstfileptr != nullptr;
  return v.dstidentity && *v.dstidentity == CopyDestinationIdentity(*p.dstdev);
}

bool CopyParamsParse(TextReader* reader, char* line, void* owner, IoParams& io, CopyParamsFileValues& out,
                     const char16_t* path, bool dstWritable) {
  // This drops the set pointers without closing them, so a caller reusing out must have taken over
  // its sets first.
  out = CopyParamsFileValues{};
  // A reader that already stands on the exact header goes on from there without rewinding, and
  // then no RAID sections are opened.
  if (std::strcmp(line, kCopyParamsSection) != 0 && !FindCopySection(reader, line, path, dstWritable, out)) {
    DevClose(out.srcraid);
    DevClose(out.dstraid);
    // Cleared so that the caller cannot close the same sets again.
    out.srcraid = out.dstraid = nullptr;
    return false;
  }
  for (;;) {
    if (TextReaderReadLine(reader, line)) {
      TakeLine(line, out);
      continue;
    }
    // The I/O section is the last one read; any other ends the reading.
    if (std::strcmp(line, kCopyParamsIoSection) == 0) {
      out.ioparams = true;
      IoParamsParse(owner, io, reader, line);
    }
    return true;
  }
}

}  // namespace zova
