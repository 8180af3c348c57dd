#pragma once
// Per-device I/O parameters: error questions, retries, jumps over bad areas,
// filler patterns, buffer size, back-end timeouts and the handler script.
#include <cstdint>

namespace zova {

struct DevIoScript;  // the device-I/O handler script, owned by the record

// The run-time state of the jump machinery; never stored.
struct ErrorZone {
  int64_t lowest = 0;
  int64_t start = 0;
  int64_t resume = 0;
  uint8_t readBackStarted = 0;
  uint8_t kind = 0;
};

// Four pattern bytes written as one little-endian number.
constexpr uint32_t kBadFillerDefault = 0x20444142;   // "BAD "
constexpr uint32_t kSkipFillerDefault = 0x50494B53;  // "SKIP"
constexpr int32_t kMaxRetries = 9999;
constexpr int32_t kMaxIoBufferBytes = 2097152;
constexpr int32_t kMinAutoResumeDelayMs = 200;

struct IoParams {
  uint8_t queryIoErrors = 1;  // effective values
  uint8_t queryNotReady = 1;
  uint8_t queryIoErrorsCfg = 1;  // configured values
  uint8_t queryNotReadyCfg = 1;
  int32_t retries = 1;
  int32_t seekRetries = 1;
  uint8_t badFillerOn = 1;
  uint32_t badFiller = kBadFillerDefault;
  int32_t jumpSectors = 0;
  uint8_t jumpReturn = 1;
  uint32_t skipFiller = kSkipFillerDefault;
  int32_t bufferBytes = 32768;
  int32_t scsiTimeout = 5;
  int32_t ataTimeout = 200;  // 10-ms units
  int32_t atapiTimeout = 600;
  uint8_t ataResetIfBusy = 1;
  int32_t ataResetTimeout = 300;
  uint8_t autoResume = 0;
  int32_t autoResumeDelay = 0;  // ms: 0, or at least 200
  int32_t checkHandleDelay = 0;
  DevIoScript* script = nullptr;
  ErrorZone errorZone;
};

// The values the settings file gave, through the keys of
// RegisterDeviceSettings (device/device_settings.h).
IoParams& IoParamsDefaults();

// Fills from the defaults; no script, a cleared error zone, automatic resume
// off; the two delays are left as they are.
void DefaultIoParams(IoParams& params);

// Copies the record. With detach the script now belongs to the destination
// only (the source forgets it); without, the destination keeps the script
// pointer it had.
void IoParamsCopy(IoParams& source, IoParams& destination, bool detach);
// Frees a held handler script and clears the pointer.
void IoParamsFreeScript(IoParams& params);

}  // namespace zova
