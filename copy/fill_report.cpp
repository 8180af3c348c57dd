#include "copy/fill_report.h"

#include <algorithm>
#include <cstring>
#include <functional>

#include "base/dos_file.h"
#include "base/dos_line.h"
#include "base/dos_open.h"
#include "base/dos_system.h"
#include "base/dos_wide.h"
#include "base/format.h"
#include "base/utf.h"
#include "copy/copy_hooks.h"
#include "device/device_names.h"
#include "device/display_name.h"
#include "device/info_text.h"

namespace zova {
namespace {

constexpr int kPieceBytes = 512;
constexpr int kDisplayNameUnits = 511;
constexpr int kModelBytes = 127;
constexpr int kSerialBytes = 20;
constexpr char kTimeFormat[] = "%04hu-%02hu-%02hu %02hu:%02hu:%02hu.%02hu";
constexpr char kCouldNotOpen[] = "Could not open";
constexpr char kErrorReading[] = "Error reading file";

std::string Format(const char* format, const ArgRecord& args) {
  char text[kPieceBytes];
  const int n = FormatNarrow(text, format, args, kPieceBytes - 1);
  return std::string(text, size_t(n));
}

std::string Utf8(const char16_t* text) {
  char out[kPieceBytes];
  const int n = WideToUtf8(text, out, -1, kPieceBytes - 1);
  return std::string(out, size_t(n));
}

std::string Time(const DateTimeRec& t) {
  ArgRecord args;
  args.u16(t.year).u16(t.month).u16(t.day).u16(t.hour).u16(t.minute).u16(t.second).u16(t.fraction);
  return Format(kTimeFormat, args);
}

std::string Grouped(int64_t value) {
  ArgRecord args;
  args.u64(uint64_t(value));
  return Format("% I", args);
}

std::string Size(int64_t bytes) {
  ArgRecord args;
  args.u64(uint64_t(bytes));
  return Format("%IV", args);
}

std::string Filler(const FillParams& p) {
  ArgRecord args;
  if (p.kind == FillPatternKind::kHex) {
    args.u32(p.hexLength).bytes(p.hex, p.hexLength);
    return Format("%*csx", args);
  }
  return "\"" + Utf8(p.patternFile) + "\"";
}

int64_t BlockSizeOf(const FillParams& p) { return p.device ? std::max<int64_t>(p.device->blockSize, 1) : 1; }

int64_t AbortedLba(const FillParams& p, const FillRunContext& c) { return c.abortedPosition / BlockSizeOf(p); }

std::string Status(const FillParams& p, const FillRunContext& c) {
  if (c.completed) return "OK";
  std::string text;
  if (c.writeErrors > 0) text = "Write errors: " + std::to_string(c.writeErrors);
  if (c.aborted) text += " Aborted LBA: " + std::to_string(AbortedLba(p, c));
  return text;
}

std::string Guid() {
  uint8_t guid[16];
  NewRandomGuid(guid);
  char text[kGuidTextChars + 1];
  FormatGuid(guid, text);
  return text;
}

// The value of a placeholder, or false when it has none here.
using Value = std::function<bool(const FillParams&, const FillRunContext&, std::string&)>;

bool DeviceModel(const FillParams& p, std::string& out) {
  const DeviceObject* d = p.device;
  if (!d) return false;
  if (IsCompositeDevice(*d)) {
    out = "Virtual RAID";
    return true;
  }
  const char* model = d->descriptor.identification.model;
  if (DescIsImageFile(d->descriptor) || !model[0]) {
    char16_t name[kDisplayNameUnits + 1];
    DevDisplayName(d, nullptr, name, kDisplayNameUnits + 1, true, false);
    out = Utf8(name);
  } else {
    out.assign(model, std::min<size_t>(std::strlen(model), kModelBytes));
  }
  return true;
}

bool IdentityText(const FillParams& p, const char* text, size_t limit, std::string& out) {
  if (!p.device || IsCompositeDevice(*p.device)) return false;
  out.assign(text, std::min(std::strlen(text), limit));
  return true;
}

struct Placeholder {
  std::string_view name;
  Value value;
};

const std::vector<Placeholder>& Placeholders() {
  static const std::vector<Placeholder> table = {
      {"%SWTITLEEX%", [](auto& p, auto&, std::string& o) { return o = p.product.titleEx, true; }},
      {"%SWTITLE%", [](auto& p, auto&, std::string& o) { return o = p.product.title, true; }},
      {"%DEVMODEL%", [](auto& p, auto&, std::string& o) { return DeviceModel(p, o); }},
      {"%DEVFIRMWARE%",
       [](auto& p, auto&, std::string& o) {
         return p.device && IdentityText(p, p.device->descriptor.identification.revision, kModelBytes, o);
       }},
      {"%DEVSERIAL%",
       [](auto& p, auto&, std::string& o) {
         return p.device && IdentityText(p, p.device->descriptor.identification.serial, kSerialBytes, o);
       }},
      {"%DEVSIZELBA%",
       [](auto& p, auto&, std::string& o) { return p.device && (o = Grouped(p.device->geometry.totalSectors), true); }},
      {"%DEVSIZETXT%", [](auto& p, auto&, std::string& o) { return p.device && (o = Size(DevSizeBytes(*p.device)), true); }},
      {"%FILLER%", [](auto& p, auto&, std::string& o) { return o = Filler(p), true; }},
      {"%STARTLBA%", [](auto& p, auto&, std::string& o) { return o = Grouped(p.startSector), true; }},
      {"%SIZELBA%", [](auto& p, auto&, std::string& o) { return o = Grouped(p.sectorCount), true; }},
      {"%ENDLBA%", [](auto& p, auto&, std::string& o) { return o = Grouped(p.startSector + p.sectorCount - 1), true; }},
      {"%SIZETXT%",
       [](auto& p, auto&, std::string& o) {
         return p.device && (o = Size(p.sectorCount * int64_t(p.device->geometry.bytesPerSector)), true);
       }},
      {"%TMSTARTTXT%", [](auto& p, auto&, std::string& o) { return o = Time(p.startTime), true; }},
      {"%TMENDTXT%", [](auto& p, auto&, std::string& o) { return o = Time(p.endTime), true; }},
      {"%REPSTATUS%", [](auto& p, auto& c, std::string& o) { return o = Status(p, c), true; }},
      {"%REPUUID%", [](auto&, auto&, std::string& o) { return o = Guid(), true; }},
      {"%REPDATETXT%", [](auto& p, auto&, std::string& o) { return o = Time(p.endTime).substr(0, 10), true; }},
      {"%SWVERSTXT%", [](auto& p, auto&, std::string& o) { return o = p.product.version, true; }},
  };
  return table;
}

bool WriteAll(int32_t handle, std::string_view text) {
  uint32_t written = 0;
  return handle >= 0 && DosWriteHandle(uint16_t(handle), text.data(), uint32_t(text.size()), &written) &&
         written == text.size();
}

bool WriteStartPart(const FillParams& p) {
  const uint16_t h = uint16_t(p.reportHandle);
  const std::string filler = p.kind == FillPatternKind::kHex ? "Filler-Hex:\r\n" + Filler(p)
                                                               : "Filler-File:\r\n" + Utf8(p.patternFile);
  ArgRecord range;
  range.u64(uint64_t(p.startSector)).u64(uint64_t(p.sectorCount));
  return DosWriteLine(h, filler.c_str(), -1) && DosWriteLine(h, "\r\nFill disk and range:", -1) &&
         (!p.device || DevInfoText(h, *p.device, "\r\n", false)) &&
         DosWriteLine(h, Format("\\nLBA Start: %I  LBA Size: %I", range).c_str(), -1) &&
         DosWriteLine(h, ("\r\nTIME START: " + Time(p.startTime)).c_str(), -1);
}

bool LoadTemplate(FillParams& p) {
  p.templateText.clear();
  p.templateLoaded = false;
  const int h = DosOpenWide(p.templatePath, kDosModeRead);
  const int64_t size = h >= 0 ? DosFileSizeHandle(uint16_t(h)) : -1;
  if (h < 0 || size <= 0 || size >= kFillTemplateMaxBytes) {
    if (h >= 0) DosCloseHandle(uint16_t(h));
    CopyAsk(p.owner, TextPtr(kCouldNotOpen), p.templatePath, kCopyAskErrorLine);
    return false;
  }
  p.templateText.resize(size_t(size));
  uint32_t got = 0;
  const bool read = DosReadHandle(uint16_t(h), p.templateText.data(), uint32_t(size), &got) && got == size;
  DosCloseHandle(uint16_t(h));
  if (!read) {
    p.templateText.clear();
    CopyAsk(p.owner, TextPtr(kErrorReading), p.templatePath, kCopyAskErrorLine);
    return false;
  }
  p.templateLoaded = true;
  return true;
}

bool WriteEnd(FillParams& p, const FillRunContext& c) {
  const bool ok = p.templatePath[0] ? !p.templateLoaded || WriteAll(p.reportHandle,
                                                                    FillReportExpandTemplate(p, c, p.templateText))
                                    : DosWriteLine(uint16_t(p.reportHandle), FillReportEndText(p, c).c_str(), -1);
  const bool closed = p.reportHandle >= 0 && DosCloseHandle(uint16_t(p.reportHandle));
  p.reportHandle = -1;
  return ok && closed;
}

}  // namespace

std::string FillReportEndText(const FillParams& p, const FillRunContext& c) {
  std::string text = "TIME END:   " + Time(p.endTime) + "\r\n\r\nWrite errors: " + std::to_string(c.writeErrors) +
                     "\r\n";
  if (c.completed)
    text += "Completed";
  else if (c.aborted)
    text += "Aborted LBA: " + std::to_string(AbortedLba(p, c));
  else
    text += "Not completed";
  return text;
}

std::string FillReportExpandTemplate(const FillParams& p, const FillRunContext& c, std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t at = 0;
  while (at < text.size()) {
    const size_t mark = text.find('%', at);
    if (mark == std::string_view::npos) break;
    out.append(text.substr(at, mark - at));
    at = mark;
    std::string value;
    const Placeholder* hit = nullptr;
    for (const Placeholder& ph : Placeholders())
      if (text.substr(mark, ph.name.size()) == ph.name && ph.value(p, c, value)) {
        hit = &ph;
        break;
      }
    if (hit) {
      out += value;
      at += hit->name.size();
    } else {
      out += '%';
      ++at;
    }
  }
  out.append(text.substr(std::min(at, text.size())));
  return out;
}

bool FillReportBegin(FillParams& p, FillRunContext&, bool start) {
  if (start) DosGetDateTime(&p.startTime);
  if (p.templatePath[0]) {
    if (start) LoadTemplate(p);
    return true;
  }
  return WriteStartPart(p);
}

bool FillReportWrite(FillParams& p, const FillRunContext& c) {
  DosGetDateTime(&p.endTime);
  return WriteEnd(p, c);
}

bool FillReportRewrite(FillParams& p, const FillRunContext& c) {
  if (!p.templatePath[0] && !WriteStartPart(p)) {
    if (p.reportHandle >= 0) DosCloseHandle(uint16_t(p.reportHandle));
    p.reportHandle = -1;
    return false;
  }
  return WriteEnd(p, c);
}

}  // namespace zova
