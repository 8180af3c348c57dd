#include "device/descriptor_line.h"

#include <algorithm>
#include <cstring>

#include "base/endian.h"
#include "base/format.h"
#include "base/parse.h"
#include "base/utf.h"
#include "device/device_settings.h"

namespace zova {
namespace {

constexpr const char* kLineFieldsFormat = "%l:%l:%l:%l:0x%lX:%l:%I:";
constexpr const char* kLineParseFormat = "%l:%l:%l:%l:%l:%l:%I:%\"1023W";
constexpr int kLinePathUnits = 1023;
constexpr int kMaxPathUnits = kDevPathUnits - 1;
// UTF-8 of a 259-unit path.
constexpr int kPathUtf8Bytes = kMaxPathUnits * 3;
// Seven numbers with their separators.
constexpr int kFieldsBytes = 127;

size_t NarrowLength(const char (&text)[kDevPathUnits]) {
  const void* nul = std::memchr(text, 0, sizeof text);
  return nul ? size_t(static_cast<const char*>(nul) - text) : sizeof text;
}

template <class C>
bool PathIsExplicit(const C* p) {
  return p[0] == '.' || p[0] == '/' || p[0] == '\\' || (p[0] != 0 && p[1] == ':');
}

template <class C>
size_t DirectoryLength(const C* path) {
  size_t dir = 0;
  for (size_t i = 0; path[i] != 0; ++i)
    if (path[i] == '\\' || path[i] == '/' || (i == 1 && path[i] == ':')) dir = i + 1;
  return dir;
}

size_t WideLength(const char16_t* s) {
  size_t n = 0;
  while (s[n] != 0) ++n;
  return n;
}

int32_t MethodField(const DeviceDescriptor& d, DescKind kind) {
  if (kind == DescKind::Unit) return int32_t(d.accessMethod);
  return kind == DescKind::Image ? d.imageWord : 0;
}

// The path as written: UTF-8 of the wide path (so that it reads back through
// the UTF-16 field), else the narrow path as it stands; relative to the
// directory of baseFile when it lies inside and reads back the same.
void LinePath(const DeviceDescriptor& d, DescKind kind, const char16_t* baseFile, char* out) {
  out[0] = 0;
  if (kind == DescKind::NullMember) return;
  if (d.widePath[0] != 0)
    WideToUtf8(d.widePath, out, -1, kPathUtf8Bytes);
  else {
    const size_t n = NarrowLength(d.narrowPath);
    std::memcpy(out, d.narrowPath, n);
    out[n] = 0;
  }
  if (kind != DescKind::Image || baseFile == nullptr) return;
  char base[kPathUtf8Bytes + 1];
  WideToUtf8(baseFile, base, -1, kPathUtf8Bytes);
  const size_t dir = DirectoryLength(base);
  if (dir == 0 || std::strncmp(out, base, dir) != 0 || out[dir] == 0 || PathIsExplicit(out + dir)) return;
  std::memmove(out, out + dir, std::strlen(out + dir) + 1);
}

// A bare name is looked for in the directory of baseFile. The result must
// fit whole: a cut path would name another file.
bool ResolveImagePath(const char16_t* baseFile, char16_t* path) {
  const size_t length = WideLength(path);
  if (length == 0 || PathIsExplicit(path) || baseFile == nullptr) return length <= size_t(kMaxPathUnits);
  const size_t dir = DirectoryLength(baseFile);
  if (dir > size_t(kMaxPathUnits) || dir + length > size_t(kMaxPathUnits)) return false;
  std::memmove(path + dir, path, (length + 1) * sizeof(char16_t));
  std::memcpy(path, baseFile, dir * sizeof(char16_t));
  return true;
}

}  // namespace

DescKind DescKindOf(const DeviceDescriptor& d) {
  if (d.isNullMember) return DescKind::NullMember;
  return d.isPhysicalDevice || d.isLogicalVolume ? DescKind::Unit : DescKind::Image;
}

int DescLineWrite(const DescLineFields& f, const char* pathUtf8, bool rawPath, char* out, int outSize) {
  if (outSize <= 0) return 0;
  out[0] = 0;
  ArgRecord args;
  args.i32(int32_t(f.kind)).i32(f.interface).i32(f.method).i32(f.unit).u32(f.flags).i32(int32_t(f.bytesPerSector));
  args.u64(uint64_t(f.totalSectors));
  char fields[kFieldsBytes + 1];
  const size_t fieldBytes = size_t(FormatNarrow(fields, kLineFieldsFormat, args, kFieldsBytes));
  const size_t pathBytes = std::strlen(pathUtf8);
  const size_t quotes = rawPath ? 0 : 2;
  // A line cut anywhere reads back as something else, or not at all.
  if (fieldBytes + quotes + pathBytes + 1 > size_t(outSize)) return 0;
  char* p = out;
  std::memcpy(p, fields, fieldBytes);
  p += fieldBytes;
  if (!rawPath) *p++ = '"';
  std::memcpy(p, pathUtf8, pathBytes);
  p += pathBytes;
  if (!rawPath) *p++ = '"';
  *p = 0;
  return int(p - out);
}

int DescToText(const DeviceDescriptor& d, char* out, int outSize, const char16_t* baseFile, bool keepNullText,
               bool rawPath) {
  if (outSize <= 0) return 0;
  const DescKind kind = DescKindOf(d);
  if (kind == DescKind::NullMember && keepNullText && d.narrowPath[0] != 0) {
    const size_t n = NarrowLength(d.narrowPath);
    out[0] = 0;
    if (n + 1 > size_t(outSize)) return 0;
    std::memcpy(out, d.narrowPath, n);
    out[n] = 0;
    return int(n);
  }
  DescLineFields f;
  f.kind = kind;
  f.interface = int32_t(d.interface);
  f.method = MethodField(d, kind);
  f.unit = kind == DescKind::Unit ? d.unit : -1;
  f.flags = d.options & ~uint32_t(kDevOptionWriteAllowed);
  f.bytesPerSector = d.geometry.bytesPerSector;
  f.totalSectors = d.geometry.totalSectors;
  char path[kPathUtf8Bytes + 1];
  LinePath(d, kind, baseFile, path);
  return DescLineWrite(f, path, rawPath, out, outSize);
}

bool AccessChoiceFromMethod(int32_t interface, int32_t method, int32_t* choice) {
  struct Choice {
    int32_t interface, method, choice;
  };
  static constexpr Choice kChoices[] = {
      {-1, 0, 0}, {0, 0, 0}, {0, 1, 1}, {1, 3, 0}, {1, 4, 1}, {2, 5, 0}, {2, 6, 1}, {2, 8, 2}, {3, 7, 0},
  };
  if (interface < -1 || interface > 3) return false;
  if (method == kAccessChoiceAuto) {
    *choice = kAccessChoiceAuto;
    return true;
  }
  for (const Choice& c : kChoices)
    if (c.interface == interface && c.method == method) {
      *choice = c.choice;
      return true;
    }
  return false;
}

bool DescLineParse(const char16_t* baseFile, const char* line, bool convertMethod, DescLineFields& out) {
  char16_t path[kLinePathUnits + 1] = {};
  ArgRecord args;
  args.i32(0).i32(0).i32(0).i32(0).i32(0).i32(0).u64(0).ptr(path);
  if (line == nullptr || ParseFormatted(line, kLineParseFormat, args, false) != 0) return false;
  const uint8_t* a = args.data();
  const int32_t kind = int32_t(LoadLe32(a));
  const int32_t interface = int32_t(LoadLe32(a + 4));
  const int32_t method = int32_t(LoadLe32(a + 8));
  const int32_t bytesPerSector = int32_t(LoadLe32(a + 20));
  const int64_t total = int64_t(LoadLe64(a + 24));
  if (kind < int32_t(DescKind::NullMember) || kind > int32_t(DescKind::Image)) return false;
  if (bytesPerSector != 0 && !SectorSizeValid(uint32_t(bytesPerSector))) return false;
  if (bytesPerSector < 0 || total < 0 || (bytesPerSector != 0 && total > INT64_MAX / bytesPerSector)) return false;
  if (kind == int32_t(DescKind::Image) && !ResolveImagePath(baseFile, path)) return false;
  if (WideLength(path) > size_t(kMaxPathUnits)) return false;

  out = DescLineFields{};
  out.kind = DescKind(kind);
  out.interface = interface;
  out.method = method;
  out.unit = int32_t(LoadLe32(a + 12));
  out.flags = LoadLe32(a + 16);
  out.bytesPerSector = uint32_t(bytesPerSector);
  out.totalSectors = total;
  std::memcpy(out.path, path, sizeof out.path - sizeof(char16_t));
  if (!convertMethod) {
    out.kind = DescKind::NullMember;
    return true;
  }
  if (out.kind == DescKind::NullMember) {
    if (out.totalSectors == 0) out.totalSectors = 1;
    return true;
  }
  return AccessChoiceFromMethod(interface, method, &out.method);
}

int DescLinePathText(const char16_t* baseFile, const char* line, char16_t* out, int maxUnits) {
  DescLineFields f;
  if (DescLineParse(baseFile, line, false, f)) {
    const int n = int(std::min(WideLength(f.path), size_t(std::max(maxUnits, 0))));
    std::memcpy(out, f.path, size_t(n) * sizeof(char16_t));
    out[n] = 0;
    return n;
  }
  return Utf8ToWideN(line == nullptr ? "" : line, out, -1, maxUnits);
}

uint32_t DevTextSize(const char* line, int64_t* size) {
  DescLineFields f;
  *size = 0;
  if (!DescLineParse(nullptr, line, false, f)) return 0;
  *size = int64_t(f.bytesPerSector) * f.totalSectors;
  return f.bytesPerSector;
}

bool DevDescriptorFromText(DescriptorOpener* opener, DeviceDescriptor& d, const char16_t* baseFile, const char* line,
                           bool describe, bool writable) {
  DescLineFields f;
  if (!DescLineParse(baseFile, line, describe, f)) {
    Utf8ToWideN(line == nullptr ? "" : line, d.widePath, -1, kMaxPathUnits);
    return false;
  }
  const DeviceSettings& settings = DevSettings();
  const bool editMode = settings.devloadEditMode && !settings.readOnly;
  const uint32_t flags = writable || editMode ? f.flags | kDevOptionWriteAllowed : f.flags & ~uint32_t(kDevOptionWriteAllowed);
  bool ok = true;
  switch (f.kind) {
    case DescKind::Unit:
      d.isNullMember = 0;
      DefaultIoParams(d.ioParams);
      ok = opener != nullptr && opener->DevDescribeUnit(d, DevInterface(f.interface), f.method, f.unit, flags);
      break;
    case DescKind::Image:
      ok = opener != nullptr && opener->DevOpenImageFile(d, f.method, flags, f.path);
      break;
    case DescKind::NullMember:
      DescMakeNullMember(d, f.bytesPerSector, f.totalSectors);
      return true;
  }
  if (!ok) return false;
  if (f.bytesPerSector != 0) d.geometry.bytesPerSector = f.bytesPerSector;
  if (f.totalSectors != 0) d.geometry.totalSectors = f.totalSectors;
  return true;
}

bool DevDescriptorFromTextEx(DescriptorOpener* opener, DeviceDescriptor& d, const char16_t* baseFile,
                             const char* line, bool writable) {
  return DevDescriptorFromText(opener, d, baseFile, line, true, writable);
}

}  // namespace zova
