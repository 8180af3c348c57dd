/*
 * Turns a device status code into one line of text and hands it to whatever sink the user
 * interface installed. DevStatusText picks a table by the code's sign and the descriptor's access
 * method, and returns a fixed text, a prefix format or both. DevStatusLine joins the two in a
 * bounded buffer, and DevSetLastError sends the result on through DevShowStatusLine. The sink is
 * the only state kept here.
 */
#include "device/status.h"

#include <iterator>

#include "base/format.h"
#include "base/msgtext.h"
#include "base/utf.h"
#include "device/descriptor.h"
#include "device/ui_fence.h"

namespace zova {
namespace {

// Used alone when a code has no text, so it lacks the trailing full stop and space of the prefixes
// that a text may follow.
constexpr const char* kErrorPrefix = "Error 0x%02lx";
constexpr const char* kBiosPrefix = "Error 0x%02lx. ";
constexpr const char* kDosPrefix = "DOS Error 0x%02lx. ";
constexpr const char* kDosIoPrefix = "DOS I/O Error %02lx";
constexpr const char* kScsiPrefix = "SCSI Error 0x%02lx. ";
// DOS critical-error codes 0..12 are DOS errors 19..31.
constexpr int32_t kLastCriticalError = 12;
// Critical error 2, for example, becomes DOS error 21, "Disk drive not ready".
constexpr int32_t kCriticalErrorBase = 19;

struct CodeText {
  int32_t code;
  const char* text;
};

// Not complete: kDevErrNoData, kDevErrOverlayFull and kDevErrPartial have no row and show as a
// bare number.
constexpr CodeText kEngineTexts[] = {
    {kDevOk, "No error"},
    {kDevErrAspi, "ASPI error"},
    {kDevErrScsiIo, "SCSI I/O Error"},
    {kDevErrInvalidSector, "Invalid sector number"},
    {kDevErrWriteNotSupported, "Write is not supported"},
    {kDevErrTimeout, "Time out"},
    {kDevErrNoErrorInfo, "No error information"},
    {kDevErrSenseFailed, "Sense operation failed"},
    {kDevErrReadOnly, "Read only mode"},
    {kDevErrSkipUnmapped, "Skip sectors"},
    {kDevErrSkipped, "Skip sectors"},
    {kDevErrDoubleAccess, "Device double access"},
    {kDevErrAborted, "Aborted by user"},
    {kDevErrInternal, "Internal error"},
    {kDevErrDpmi, "DPMI error"},
};

// Indexed by the 4-bit sense key; the null entries, 10 and 15, have no text.
constexpr const char* kSenseKeys[16] = {
    "No Sense",       "Recovered Error", "Not Ready",     "Medium Error",    "Hardware Error", "Illegal Request",
    "Unit Attention", "Data protect",    "Blank check",   "Firmware Error",  nullptr,          "Aborted Command",
    "Equal",          "Volume Overflow", "Miscompare",    nullptr,
};

constexpr CodeText kBiosTexts[] = {
    {0x01, "Bad command"},      {0x02, "Bad address mark"}, {0x03, "Write protect"},
    {0x04, "Sector ID bad or not found"},                   {0x05, "Reset failed"},
    {0x06, "Door opened"},      {0x08, "DMA failure"},      {0x09, "DMA overrun"},
    {0x10, "Bad CRC"},          {0x11, "Data corrected"},   {0x20, "Controller failure"},
    {0x40, "Bad seek"},         {0x80, "Time out"},         {0xAA, "Drive not ready"},
    {0xFF, "Sense operation failed"},
};

// Indexed by the error number itself, so a row may not be removed or moved; the last index is 36.
constexpr const char* kDosErrors[] = {
    nullptr,
    "Invalid function number",
    "File not found",
    "Path not found",
    "Too many open files",
    "File access denied",
    "Invalid handle",
    "Memory ctrl blocks destroyed",
    "Insufficient memory",
    "Invalid memory block address",
    "Invalid environment",
    "Invalid format",
    "Invalid /file/ access code",
    "Invalid data",
    "DOS Error 14 (must not be used)",
    "Invalid drive number",
    "Cannot remove current directory",
    "Not same device",
    "No more matching files",
    "Attempted write on write-protected disk",
    "Unknown unit ID",
    "Disk drive not ready",
    "Unknown command",
    "Disk data error (CRC error)",
    "Bad request structure length",
    "Disk seek error",
    "Unknown disk media type",
    "Disk sector not found",
    "Printer out of paper",
    "Write fault error",
    "Read fault error",
    "General failure",
    "File sharing violation",
    "File locking violation",
    "Invalid disk change",
    "FCB unavailable (too many FCBs)",
    "Sharing buffer overflow",
};

// Linear search, null when the code is absent.
template <size_t N>
const char* Find(const CodeText (&table)[N], int32_t code) {
  for (const CodeText& entry : table)
    if (entry.code == code) return entry.text;
  return nullptr;
}

// Null until installed, and shared by the whole program.
DevStatusLineSink g_sink = nullptr;

}  // namespace

const char* SenseKeyText(int32_t key, const char** prefix) {
  *prefix = kScsiPrefix;
  return key >= 0 && key < 16 ? kSenseKeys[key] : nullptr;
}

const char* BiosDiskStatusText(int32_t status, const char** prefix) {
  *prefix = kBiosPrefix;
  return Find(kBiosTexts, status);
}

const char* DosErrorText(int32_t error, const char** prefix) {
  *prefix = kDosPrefix;
  // Zero and negative values are refused before the cast to size_t.
  return error > 0 && size_t(error) < std::size(kDosErrors) ? kDosErrors[error] : nullptr;
}

const char* DevStatusText(const DeviceDescriptor* d, DevStatus code, const char** prefix) {
  *prefix = nullptr;
  // Zero and negative codes mean the same for each back end, so the descriptor is ignored; a
  // positive code without a descriptor gets only the number.
  if (code <= 0 || d == nullptr) {
    const char* text = code <= 0 ? Find(kEngineTexts, code) : nullptr;
    if (text == nullptr) *prefix = kErrorPrefix;
    return text;
  }
  // Selects the DOS text only; the prefix is later formatted with the whole code, so 0x100 prints
  // as 0x100 but takes the text for 0.
  const int32_t low = code & 0xFF;
  switch (d->accessMethod) {
    case DevAccessMethod::DosAbsolute:
    case DevAccessMethod::DosFat32:
      if (low > kLastCriticalError) {
        *prefix = kDosIoPrefix;
        return nullptr;
      }
      // At most 12 + 19 = 31 here, which stays inside the table.
      return DosErrorText(low + kCriticalErrorBase, prefix);
    case DevAccessMethod::Mscdex:
    case DevAccessMethod::ImageFile:
      return DosErrorText(low, prefix);
    case DevAccessMethod::AtapiDirect:
      // The sense key is the low nibble: 0x24 gives key 4, "Hardware Error".
      return SenseKeyText(code & 0x0F, prefix);
    default:
      // Looks up the whole code, not its low byte, so 0x100 finds nothing.
      return BiosDiskStatusText(code, prefix);
  }
}

int DevStatusLine(const DeviceDescriptor* d, DevStatus code, char16_t* out, int maxUnits) {
  const char* prefix = nullptr;
  const char* text = DevStatusText(d, code, &prefix);
  int n = 0;
  // Leaves a valid empty line when nothing is written below, as for kDevOk with maxUnits 0.
  out[0] = 0;
  if (prefix != nullptr) {
    ArgRecord args;
    args.i32(code);
    n = TextFormatIdWide(out, TextPtr(prefix), args, maxUnits);
  }
  // The text gets only the units the prefix left over and is dropped if there are none.
  if (text != nullptr && n < maxUnits) n += Utf8ToWideN(text, out + n, -1, maxUnits - n);
  return n;
}

void SetDevStatusLineSink(DevStatusLineSink sink) { g_sink = sink; }

// Without a sink this returns before the fence is closed; with one, the fence is closed first.
void DevShowStatusLine(const char16_t* line) {
  if (g_sink == nullptr) return;
  DevUiFenceClose();
  g_sink(line);
}

void DevSetLastError(const DeviceDescriptor* d, DevStatus code) {
  // One unit more than the limit passed on, for the terminator. The line is local, so a sink that
  // needs it later must copy it.
  char16_t line[kDevStatusLineUnits + 1];
  DevStatusLine(d, code, line, kDevStatusLineUnits);
  DevShowStatusLine(line);
}

}  // namespace zova
