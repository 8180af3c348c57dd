#pragma once
// The signature test of a sample file: the sample, opened as a device, is
// scanned whole by a private raw scan with the types being edited, and the
// findings are summed up: the type the sample starts with, the size end
// detection gives it, and the other signatures found inside.
#include <cstdint>
#include <functional>
#include <string>

#include "scan/raw/raw_file_end.h"
#include "scan/raw/raw_types.h"

namespace zova {

struct DeviceObject;

struct RawSampleReport {
  int32_t mainType = 0;  // 0: no type starts at the sample's start
  std::string mainName;
  RawEnd mainEnd;  // of the main type's first file
  int64_t sampleBytes = 0;
  // "name(count) @position; ..." of the other found signatures; for the main
  // type its further files, the first that ends at its own marker marked
  // "+EOF".
  std::string others;
  bool aborted = false;
};

// Asked between blocks with the found entries so far and the percentage
// done; true stops the scan (what was found is still reported).
using RawSampleProgress = std::function<bool(uint64_t found, int32_t percent)>;

RawSampleReport RawTestSample(DeviceObject& device, RawTypeList& types, const RawSampleProgress& progress);

}  // namespace zova
