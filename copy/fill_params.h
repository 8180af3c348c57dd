#pragma once
// Fill Sectors: the record the dialog edits and the command, the run and
// the report read, and the state of one run.
#include <cstdint>
#include <string>
#include <vector>

#include "base/datetime.h"
#include "device/device.h"

namespace zova {

class CopyProgress;

enum class FillPatternKind : uint32_t { kHex = 0, kFile = 1 };

constexpr int kFillHexBytes = 8;
constexpr int kFillPathUnits = 260;

// What the report calls the program.
struct FillProduct {
  const char* title = "";      // with its version
  const char* titleEx = "";    // the title and a further product name
  const char* version = "";
};

struct FillParams {
  FillPatternKind kind = FillPatternKind::kHex;
  uint32_t hexLength = 1;
  uint8_t hex[kFillHexBytes] = {};
  char16_t patternFile[kFillPathUnits] = {};
  bool align = false;
  int64_t startSector = 0;
  int64_t sectorCount = 1;
  int64_t endSector = 0;
  bool report = false;
  DeviceObject* device = nullptr;
  std::vector<uint8_t> buffer;  // the pattern at its start, then the fill blocks
  uint32_t patternLength = 0;   // hex length or file size
  char16_t templatePath[kFillPathUnits] = {};  // empty: the built-in layout
  std::string templateText;                    // the loaded template
  bool templateLoaded = false;
  int32_t reportHandle = -1;
  char16_t reportName[kFillPathUnits] = {};
  DateTimeRec startTime;
  DateTimeRec endTime;
  FillProduct product;
  void* owner = nullptr;
};

struct FillRunContext {
  DeviceObject* device = nullptr;
  int64_t startByte = 0;
  int64_t totalBytes = 0;
  uint8_t* buffer = nullptr;
  uint32_t bufferSize = 0;
  uint32_t unitLength = 0;  // whole pattern copies at the front of the buffer
  CopyProgress* progress = nullptr;
  int64_t abortedPosition = 0;  // the first byte not written when the user stopped
  bool aborted = false;
  bool completed = false;  // every byte of the range was written without an error
  int64_t writeErrors = 0;  // block writes that failed
};

}  // namespace zova
