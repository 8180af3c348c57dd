#pragma once
// Signature auto-detection: from working sample files of one file type, the
// bytes the samples share at fixed positions become signature rows for the
// editor. Samples that fall into groups with different headers give one
// alternative each.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "scan/raw/raw_type_edit.h"

namespace zova {

constexpr int32_t kRawSamplesMax = 2000;
constexpr int32_t kRawSampleBytes = 4096;
constexpr int32_t kRawSampleMinBytes = 64;

struct RawSample {
  std::vector<uint8_t> bytes;  // the file's first bytes, 64 to 4096 of them
  std::u16string path;
};

class RawSampleSet {
 public:
  // Takes the first bytes of a file; false when it is too short, the same
  // as one held, or the set is full.
  bool Add(const uint8_t* data, size_t length, const std::u16string& path);
  const std::vector<RawSample>& samples() const { return samples_; }
  bool Full() const { return int32_t(samples_.size()) >= kRawSamplesMax; }

 private:
  std::vector<RawSample> samples_;
};

struct RawDetectResult {
  std::vector<RawEditRow> rows;     // [OR] starts each alternative
  std::vector<size_t> unexplained;  // samples no signature covers
  int32_t explained = 0;
};

// Asked whether to go on when few samples share bytes (the most that share
// one, the samples to explain); and polled for an abort.
struct RawDetectHooks {
  std::function<bool(int32_t most, int32_t toExplain)> goOnWithFew;
  std::function<bool()> aborted;
};

RawDetectResult RawDetectSignatures(const RawSampleSet& set, const RawDetectHooks& hooks);

}  // namespace zova
