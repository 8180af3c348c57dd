#pragma once
// The result code of every device operation: 0 on success, positive for a
// back end's hardware or DOS code, negative for the engine's own conditions;
// and the one-line text shown for it.
#include <cstdint>

namespace zova {

struct DeviceDescriptor;

using DevStatus = int32_t;

constexpr DevStatus kDevOk = 0;
constexpr DevStatus kDevErrAspi = -7;
constexpr DevStatus kDevErrScsiIo = -33;
constexpr DevStatus kDevErrInvalidSector = -256;
constexpr DevStatus kDevErrWriteNotSupported = -257;
constexpr DevStatus kDevErrTimeout = -258;
constexpr DevStatus kDevErrNoErrorInfo = -259;
constexpr DevStatus kDevErrSenseFailed = -260;
constexpr DevStatus kDevErrReadOnly = -0x7700;
constexpr DevStatus kDevErrSkipUnmapped = -0x7800;  // composite sectors with no member behind them
constexpr DevStatus kDevErrNoData = -0x7900;
constexpr DevStatus kDevErrOverlayFull = -0x7A00;
constexpr DevStatus kDevErrSkipped = -0x7B00;       // jumped over after an error
constexpr DevStatus kDevErrDoubleAccess = -0x7C00;
constexpr DevStatus kDevErrPartial = -0x7D00;
constexpr DevStatus kDevErrAborted = -0x7E00;
constexpr DevStatus kDevErrInternal = -0x7F00;
constexpr DevStatus kDevErrDpmi = -0x20000000;

// The fixed text of a code (UTF-8) or null, and through prefix a format
// (one 32-bit argument: the code) or null. Positive codes are read by the
// descriptor's access method; without a descriptor they have no text.
const char* DevStatusText(const DeviceDescriptor* d, DevStatus code, const char** prefix);
// The table lookups; each sets its prefix, text or not.
const char* SenseKeyText(int32_t key, const char** prefix);
const char* BiosDiskStatusText(int32_t status, const char** prefix);
const char* DosErrorText(int32_t error, const char** prefix);

constexpr int kDevStatusLineUnits = 255;
// The formatted prefix followed by the text; units written (out holds
// maxUnits + 1).
int DevStatusLine(const DeviceDescriptor* d, DevStatus code, char16_t* out, int maxUnits);

// The status line shows the line; the user interface installs where it goes.
using DevStatusLineSink = void (*)(const char16_t* line);
void SetDevStatusLineSink(DevStatusLineSink sink);
void DevShowStatusLine(const char16_t* line);
void DevSetLastError(const DeviceDescriptor* d, DevStatus code);

}  // namespace zova
