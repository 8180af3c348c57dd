/*
 * Turns a device's current-volume bytes into quoted hex text for a log and parses that text back.
 * Writing asks one installed source, shared by all devices, for the bytes and sends the text out
 * line by line. Reading checks the three leading numbers first, then collects bytes and fetches
 * continuation lines as it meets a backslash.
 */
#include "raid/byte_list.h"

#include <algorithm>
#include <string>
#include <utility>

#include "base/dos_line.h"
#include "base/text_reader.h"

namespace zova {
namespace {

constexpr size_t kKeyPrefixBytes = 128;
constexpr size_t kBreakAt = 80;
// The largest count the form allows; the bytes are taken as they are read.
constexpr int64_t kMaxCount = 0x7FFF0000;
// Caps the first reservation, so a large count in the text cannot by itself claim that much
// memory.
constexpr size_t kReserveStep = 4096;
constexpr char kHex[] = "0123456789ABCDEF";

// A local static is built on first use, so a source can be installed during static initialization
// too.
CurrentVolumeListSource& Source() {
  static CurrentVolumeListSource source;
  return source;
}

bool WriteText(uint16_t handle, const std::string& text) { return DosWriteLine(handle, text.c_str(), int(text.size())); }

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// A decimal number up to ";".
bool Field(const char*& p, int64_t& v) {
  bool negative = *p == '-';
  if (negative) ++p;
  if (*p < '0' || *p > '9') return false;
  v = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    // Refuses the number before the next step could overflow 64 bits.
    if (v > (INT64_MAX - 9) / 10) return false;
    v = v * 10 + (*p - '0');
  }
  if (negative) v = -v;
  if (*p != ';') return false;
  ++p;
  return true;
}

}  // namespace

void SetCurrentVolumeListSource(CurrentVolumeListSource source) { Source() = std::move(source); }

bool RaidByteListWrite(DeviceObject& device, uint16_t handle, const char* keyPrefix) {
  CurrentVolumeList list;
  list.device = &device;
  if (!Source() || !Source()(list) || list.bytes.empty()) return true;
  std::string line(keyPrefix ? keyPrefix : "");
  line.resize(std::min(line.size(), kKeyPrefixBytes));
  line += "\"0;" + std::to_string(list.firstIndex) + ";" + std::to_string(list.bytes.size()) + ";";
  for (size_t i = 0; i < list.bytes.size(); ++i) {
    line += kHex[list.bytes[i] >> 4];
    line += kHex[list.bytes[i] & 0xF];
    line += ',';
    // The last byte gets no break, so the closing quote stays on its line. With the key
    // scan_currvol= and 100 bytes from index 0, 22 characters precede the bytes and the first
    // break comes after 20 bytes, at 82 characters.
    if (line.size() >= kBreakAt && i + 1 < list.bytes.size()) {
      if (!WriteText(handle, line + "\\")) return false;
      line.clear();
    }
  }
  return WriteText(handle, line + "\"");
}

bool RaidByteListRead(TextReader* reader, char* line, const char* text, CurrentVolumeList& list) {
  RaidByteListFree(list);
  const char* p = text;
  int64_t ignored = 0, first = 0, count = 0;
  if (*p++ != '"' || !Field(p, ignored) || !Field(p, first) || !Field(p, count)) return false;
  if (count < 1 || count > kMaxCount || first < INT32_MIN || first > INT32_MAX) return false;
  std::vector<uint8_t> bytes;
  bytes.reserve(size_t(std::min<int64_t>(count, kReserveStep)));
  while (int64_t(bytes.size()) < count) {
    if (*p == ' ') ++p;
    // Reading the next line overwrites line, which text may point into, so p has to start again at
    // its beginning.
    if (*p == '\\') {
      if (!reader || !TextReaderReadLine(reader, line)) break;
      p = line;
    }
    const int high = HexDigit(p[0]);
    // The second character is looked at only after a valid first one, so a line that ends here is
    // not read past its terminator.
    const int low = high < 0 ? -1 : HexDigit(p[1]);
    if (low < 0) return false;
    bytes.push_back(uint8_t(high << 4 | low));
    p += 2;
    if (*p != ',') break;
    ++p;
  }
  list.firstIndex = int32_t(first);
  list.bytes = std::move(bytes);
  return true;
}

void RaidByteListFree(CurrentVolumeList& list) {
  list.bytes.clear();
  list.bytes.shrink_to_fit();
}

}  // namespace zova
