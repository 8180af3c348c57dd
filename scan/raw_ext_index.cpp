#include "scan/raw_ext_index.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "base/dos_line.h"
#include "base/text_reader.h"
#include "base/utf.h"
#include "scan/scan_settings.h"
#include "scan/scan_state.h"

namespace zova {
namespace {

// The pool never reaches this many bytes.
constexpr int32_t kPoolLimit = kRawExtPoolBytes - 1;
constexpr int32_t kPoolEntryOverhead = 4;
constexpr int32_t kLogRestChars = 32;
constexpr size_t kLogLineBreakAt = 80;
constexpr int32_t kFirstNamedType = 11;
constexpr int32_t kNameWindowExtra = 5;

uint32_t LowerAscii(uint32_t c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; }

// Character i of a narrow or wide text.
uint32_t CharAt(const void* text, bool wide, int32_t i) {
  return wide ? static_cast<const char16_t*>(text)[i] : static_cast<const unsigned char*>(text)[i];
}

uint32_t LowerKey(uint32_t key) {
  uint32_t out = 0;
  for (int i = 0; i < kRawExtKeyChars; ++i) {
    const uint32_t c = (key >> (8 * i)) & 0xFF;
    if (c == 0) break;
    out |= LowerAscii(c) << (8 * i);
  }
  return out;
}

const char* RestOf(const RawExtIndex& idx, int32_t entry) {
  const uint16_t offset = idx.restOffsets[size_t(entry)];
  return offset ? &idx.pool[offset] : nullptr;
}

bool RestEquals(const RawExtIndex& idx, int32_t entry, const void* rest, bool wide, int32_t length) {
  const char* own = RestOf(idx, entry);
  if (length <= 0) return own == nullptr;
  if (!own) return false;
  for (int32_t i = 0; i < length; ++i) {
    const uint32_t c = static_cast<unsigned char>(own[i]);
    if (c == 0 || c != LowerAscii(CharAt(rest, wide, i))) return false;
  }
  return own[length] == 0;
}

// The link to follow from entry, or 0; a broken link is cut.
int32_t NextLink(RawExtIndex& idx, int32_t entry) {
  const int32_t next = idx.next[size_t(entry)];
  if (next == 0) return 0;
  if (next <= entry || next >= idx.count || idx.keys[size_t(next)] != idx.keys[size_t(entry)]) {
    idx.next[size_t(entry)] = 0;
    return 0;
  }
  return next;
}

bool SizesKnownFor(const RawFileType& t) {
  return (!t.noEndSize && (t.endType != 0 || t.textFile)) || t.sizeAlways;
}

const RawFileType* TypeOf(const DeviceScanState& state, int32_t type) {
  return type > 0 && type < kRawTypeSlots ? &state.rawTypes.types[size_t(type)] : nullptr;
}

bool Room(const RawExtIndex& idx, int32_t restLength) {
  if (idx.count >= kRawExtEntries) return false;
  return restLength <= 0 || idx.poolUsed + kPoolEntryOverhead + restLength < kPoolLimit;
}

void StoreRest(RawExtIndex& idx, int32_t entry, const char* rest, int32_t length) {
  idx.longestRest = std::max(idx.longestRest, length);
  if (idx.poolUsed == 0) idx.poolUsed = 1;
  idx.restOffsets[size_t(entry)] = uint16_t(idx.poolUsed);
  for (int32_t i = 0; i < length; ++i)
    idx.pool[size_t(idx.poolUsed + i)] = char(LowerAscii(static_cast<unsigned char>(rest[i])));
  idx.pool[size_t(idx.poolUsed + length)] = 0;
  idx.poolUsed += length + 1;
}

bool IsExtKeyChar(uint32_t c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '~';
}

bool FoundAt(const RawFileType& type, int64_t position, const RawFoundFile** record) {
  const std::vector<RawFoundFile>& list = type.found;
  const int32_t at = ScanLowerBound64(list.data(), 0, int32_t(list.size()), position,
                                      [](const RawFoundFile& f) { return f.position; });
  if (at >= int32_t(list.size()) || list[size_t(at)].position != position) return false;
  if (record) *record = &list[size_t(at)];
  return true;
}

bool EqualsIgnoringCase(const std::string& a, size_t length, const std::string& b) {
  if (length != b.size() || a.size() < length) return false;
  for (size_t i = 0; i < length; ++i)
    if (LowerAscii(static_cast<unsigned char>(a[i])) != LowerAscii(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

}  // namespace

int32_t RawExtRegister(DeviceScanState& state, int32_t rawType, const char* text, uint8_t value, int32_t length) {
  if (!text) return -1;
  if (length <= 0) length = int32_t(std::strlen(text));
  if (length <= 0) return -1;
  RawExtIndex& idx = state.extIndex;
  if (idx.shortestExtension == 0 || idx.shortestExtension > length) idx.shortestExtension = length;
  uint32_t key = 0;
  const int32_t keyChars = std::min(length, kRawExtKeyChars);
  for (int32_t i = 0; i < keyChars; ++i) key |= uint32_t(static_cast<unsigned char>(text[i])) << (8 * i);
  return RawExtRegisterKey(state, rawType, key, value, length - keyChars, text + keyChars);
}

int32_t RawExtFind(DeviceScanState& state, uint32_t key, const void* rest, int32_t& head, bool wide,
                   int32_t restLength) {
  RawExtIndex& idx = state.extIndex;
  head = -1;
  for (int32_t e = 0; e < idx.count; ++e)
    if (idx.keys[size_t(e)] == key) {
      head = e;
      break;
    }
  for (int32_t e = head; e >= 0;) {
    if (RestEquals(idx, e, rest, wide, restLength)) return e;
    const int32_t next = NextLink(idx, e);
    e = next ? next : -1;
  }
  return -1;
}

int32_t RawExtRegisterKey(DeviceScanState& state, int32_t rawType, uint32_t key, uint8_t value, int32_t restLength,
                          const char* rest) {
  RawExtIndex& idx = state.extIndex;
  key = LowerKey(key);
  restLength = std::max(restLength, 0);
  int32_t head = -1;
  const int32_t found = RawExtFind(state, key, rest, head, false, restLength);
  // The text is known and no type is given: the entry stays one.
  if (found >= 0 && rawType <= 0) {
    if (value) idx.values[size_t(found)] = value;
    return found;
  }
  int32_t entry = -1;
  int32_t last = -1;
  if (head >= 0) {
    for (int32_t e = head; e >= 0;) {
      last = e;
      if (found >= 0 && RestEquals(idx, e, rest, false, restLength)) {
        if (idx.rawTypes[size_t(e)] <= 0) break;
        if (idx.rawTypes[size_t(e)] == rawType) return e;
      }
      const int32_t next = NextLink(idx, e);
      e = next ? next : -1;
    }
    // An untyped entry of the same text takes the type.
    if (found >= 0 && idx.rawTypes[size_t(last)] <= 0 && RestEquals(idx, last, rest, false, restLength)) entry = last;
  }
  const bool fresh = entry < 0;
  if (fresh) {
    if (!Room(idx, restLength)) return -1;
    entry = idx.count;
    if (last >= 0) idx.next[size_t(last)] = entry;
    idx.keys[size_t(entry)] = key;
    idx.restOffsets[size_t(entry)] = 0;
    if (restLength > 0) StoreRest(idx, entry, rest, restLength);
  }
  idx.rawTypes[size_t(entry)] = rawType;
  idx.values[size_t(entry)] = value;
  const RawFileType* type = TypeOf(state, rawType);
  const bool sizes = type && SizesKnownFor(*type);
  idx.sizesKnown[size_t(entry)] = sizes;
  idx.noLengthKnown[size_t(entry)] = sizes && type->endType != 0 && !type->lengthUnknown;
  if (found >= 0 && entry > found) {
    if (idx.sizesKnown[size_t(entry)]) idx.sizesKnown[size_t(found)] = 1;
    if (idx.noLengthKnown[size_t(entry)]) idx.noLengthKnown[size_t(found)] = 1;
    if (value) idx.values[size_t(found)] = value;
  }
  if (fresh) {
    idx.next[size_t(entry)] = 0;
    ++idx.count;
  } else {
    NextLink(idx, entry);
  }
  return entry;
}

int32_t RawExtLookup(DeviceScanState& state, const void* extension, int32_t length, bool wide) {
  if (!extension || length <= 0) return -1;
  const RawExtIndex& idx = state.extIndex;
  if (length <= kRawExtKeyChars && length < idx.shortestExtension) return -1;
  uint32_t key = 0;
  const int32_t keyChars = std::min(length, kRawExtKeyChars);
  for (int32_t i = 0; i < keyChars; ++i) {
    const uint32_t c = LowerAscii(CharAt(extension, wide, i));
    if (!IsExtKeyChar(c)) return -1;
    key |= c << (8 * i);
  }
  const void* rest = wide ? static_cast<const void*>(static_cast<const char16_t*>(extension) + keyChars)
                          : static_cast<const void*>(static_cast<const char*>(extension) + keyChars);
  int32_t head = -1;
  return RawExtFind(state, key, rest, head, wide, length - keyChars);
}

int32_t RawExtOfName(DeviceScanState& state, const void* name, int32_t length, bool wide) {
  if (!name || length <= 0) return -1;
  const int32_t window = std::min(length, state.extIndex.longestRest + kNameWindowExtra);
  for (int32_t i = length - 1; i >= length - window; --i) {
    if (CharAt(name, wide, i) != '.') continue;
    const void* ext = wide ? static_cast<const void*>(static_cast<const char16_t*>(name) + i + 1)
                           : static_cast<const void*>(static_cast<const char*>(name) + i + 1);
    return RawExtLookup(state, ext, length - i - 1, wide);
  }
  return -1;
}

int32_t RawExtFileAdd(DeviceScanState& state, KeyRec*& array, int32_t& count, KeyRec record) {
  const RawExtIndex& idx = state.extIndex;
  const int32_t entry = record.typeIndex;
  if (entry < 0 || entry >= idx.count || idx.rawTypes[size_t(entry)] <= 0) return -1;
  if (!idx.noLengthKnown[size_t(entry)]) record.value &= ~kKeyRecNoLength;
  if (!idx.sizesKnown[size_t(entry)]) record.value &= ~kKeyRecValueMask;
  const int32_t at = KeyRecListFindOrAdd(array, count, 0, record);
  return at < 0 ? -1 : at;
}

int32_t RawExtFileAddByName(DeviceScanState& state, KeyRec*& array, int32_t& count, bool wide, int32_t nameLength,
                            const void* name, KeyRec& record) {
  record.typeIndex = int16_t(RawExtOfName(state, name, nameLength, wide));
  if (record.typeIndex < 0) return -1;
  return RawExtFileAdd(state, array, count, record);
}

int32_t RawFoundTypeAt(const DeviceScanState& state, int32_t entry, int64_t position) {
  const RawExtIndex& idx = state.extIndex;
  if (entry < 0 || entry >= idx.count) return -1;
  // Read-only walk: a broken link only ends it.
  for (int32_t e = entry;;) {
    const int32_t type = idx.rawTypes[size_t(e)];
    const RawFileType* t = TypeOf(state, type);
    if (!t) return -1;
    if (FoundAt(*t, position + t->sigBase, nullptr)) return type;
    const int32_t next = idx.next[size_t(e)];
    if (next <= e || next >= idx.count || idx.keys[size_t(next)] != idx.keys[size_t(e)]) return -1;
    e = next;
  }
}

const char* RawFoundExtAt(const DeviceScanState& state, int32_t& length, int64_t position) {
  length = 0;
  const int32_t last = std::min(state.rawTypes.typeCount, kRawTypeSlots);
  for (int32_t i = kFirstNamedType; i < last; ++i) {
    const RawFileType& t = state.rawTypes.types[size_t(i)];
    if (t.name.empty() || t.skip) continue;
    const RawFoundFile* record = nullptr;
    if (!FoundAt(t, position, &record)) continue;
    if (t.needsThirdWord && record->word3 == 0) continue;
    return RawTypeExtText(t, length);
  }
  return nullptr;
}

const char* RawTypeExtText(const RawFileType& type, int32_t& length) {
  const std::string* text = nullptr;
  size_t n = 0;
  if (!type.altExt.empty()) {
    text = &type.altExt;
    n = text->size();
  } else if (!type.extraExt.empty()) {
    text = &type.extraExt;
    n = text->size();
  } else if (type.extList.empty()) {
    text = &type.name;
    n = text->size();
  } else {
    text = &type.extList;
    n = std::min(text->find(','), text->size());
  }
  length = int32_t(n);
  return n ? text->c_str() : nullptr;
}

int32_t RawTypeExtLabel(const RawFileType& type, char16_t* buffer, int32_t capacity) {
  std::string list = !type.extList.empty() ? type.extList : type.altExt;
  if (EqualsIgnoringCase(list, list.size(), type.name)) list.clear();
  bool plus = false;
  if (!type.name.empty() && list.size() >= type.name.size() && EqualsIgnoringCase(list, type.name.size(), type.name)) {
    if (list.size() > type.name.size() && list[type.name.size()] == ',') {
      plus = true;
      list = list.substr(type.name.size() + 1);
    } else {
      list.clear();
    }
  }
  if (list.empty() && type.extraExt.empty()) {
    if (buffer && capacity > 0) buffer[0] = 0;
    return 0;
  }
  if (!buffer) return 1;
  std::string label = plus ? "+" : "";
  label += type.extraExt;
  if (!type.extraExt.empty() && !list.empty()) label += ",";
  label += list;
  if (capacity <= 0) return 0;
  return Utf8ToWideN(label.c_str(), buffer, int(label.size()), capacity - 1);
}

bool ScanLogWriteExtIndex(const DeviceScanState& state, uint16_t handle) {
  const RawExtIndex& idx = state.extIndex;
  if (idx.count <= 0) return true;
  std::string line = "extarr=\"" + std::to_string(idx.count) + ";";
  for (int32_t e = 0; e < idx.count; ++e) {
    const uint32_t key = idx.keys[size_t(e)];
    for (int i = 0; i < kRawExtKeyChars && ((key >> (8 * i)) & 0xFF); ++i) line += char((key >> (8 * i)) & 0xFF);
    if (const char* rest = RestOf(idx, e)) line.append(rest, std::min(std::strlen(rest), size_t(kLogRestChars)));
    const bool more = e + 1 < idx.count;
    if (more || ScanSettingsInForce().logCompat) line += ",";
    if (more && line.size() >= kLogLineBreakAt) {
      line += "\\";
      if (!DosWriteLine(handle, line.c_str(), int(line.size()))) return false;
      line.clear();
    }
  }
  line += "\"";
  return DosWriteLine(handle, line.c_str(), int(line.size()));
}

bool ScanLogReadExtIndex(DeviceScanState& state, const char* line, TextReader* reader) {
  static constexpr char kKey[] = "extarr=\"";
  if (!line || std::strncmp(line, kKey, sizeof kKey - 1) != 0) return false;
  const char* at = line + sizeof kKey - 1;
  int64_t count = 0;
  const char* digits = at;
  while (*at >= '0' && *at <= '9' && count <= kRawExtEntries) count = count * 10 + (*at++ - '0');
  while (*at >= '0' && *at <= '9') ++at;
  if (at == digits || *at != ';') return false;
  ++at;
  if (count < 1) return true;
  // The map goes with the index: a value kept from an earlier list would
  // name an entry that no longer exists.
  RawExtIndex& idx = state.extIndex;
  idx = RawExtIndex{};
  std::string current = at;
  std::vector<char> buffer(reader ? size_t(reader->lineLimit) + 1 : 1);
  size_t pos = 0;
  auto blank = [](char c) { return c == ' ' || c == '\t'; };
  for (int32_t i = 0; i < std::min<int64_t>(count, kRawExtEntries); ++i) {
    size_t probe = pos;
    while (probe < current.size() && blank(current[probe])) ++probe;
    if (probe < current.size() && current[probe] == '\\') {
      if (!reader || !TextReaderReadLine(reader, buffer.data())) break;
      current = buffer.data();
      pos = 0;
    }
    while (pos < current.size() && blank(current[pos])) ++pos;
    // A dot belongs to the extension ("tar.gz" is written as one).
    const size_t end = current.find_first_of("\t \",;", pos);
    const size_t stop = end == std::string::npos ? current.size() : end;
    const int32_t length = int32_t(stop - pos);
    if (length > 0) {
      const int32_t entry = RawExtRegister(state, 0, current.c_str() + pos, 0, length);
      if (entry >= 0) idx.logMap[size_t(i)] = entry + 1;
    }
    pos = end == std::string::npos ? current.size() : stop + 1;
  }
  return true;
}

}  // namespace zova
