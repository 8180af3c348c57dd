#include "volume/params_check.h"

#include "partition/device_part.h"
#include "volume/scan_results.h"

namespace zova {
namespace {

ParamsCheckQuestions* g_questions = nullptr;

}  // namespace

void SetParamsCheckQuestions(ParamsCheckQuestions* questions) { g_questions = questions; }

ParamsCheckQuestions& ParamsCheckAsk() {
  static ParamsCheckQuestions declining;
  return g_questions ? *g_questions : declining;
}

void ParamsCheck::Verify() {
  DeviceObjectPart part(device_);
  uint8_t abort = 0;
  CopyState first = kCopyAbsent;
  CopyState second = kCopyAbsent;
  // The module keeps its verdicts in the copy; an abort leaves none.
  module_.VerifyParamsOnDevice(part, Copy(), VolumeAdder(), abort, 0, first, second);
}

void ParamsCheck::SearchRange() {
  edit_.search = true;
  int64_t start = 0;
  int64_t end = 0;
  Range(start, end);
  if (end <= start) end = DevSizeBytes(device_);
  edit_.start = start;
  edit_.end = end;
  if (ScanResults().RangeCovered(&device_, 1u << uint32_t(module_.scanKind), start, end)) edit_.search = false;
}

bool ParamsCheck::Run() {
  canSearch_ = edit_.search;
  edit_.changed = false;
  edit_.start = -1;
  for (;;) {
    if (showDialog_ && !Dialog(owner_)) {
      edit_.search = false;
      return false;
    }
    if (!Normalize(showDialog_)) continue;
    edit_.changed = !SameAsRecord();
    if (edit_.changed) ClearVerdicts();
    if (!HasVerdict()) Verify();
    edit_.search = false;
    if (canSearch_) SearchRange();
    if (!Usable() && edit_.search) {
      const ParamsAnswer answer = ParamsCheckAsk().InvalidParams(owner_);
      if (answer == ParamsAnswer::kAutoDetect) return false;
      if (answer == ParamsAnswer::kCancel) {
        if (showDialog_) continue;
        edit_.search = false;
        return false;
      }
    }
    // Taken: nothing is left to search for.
    edit_.search = false;
    Accept();
    return true;
  }
}

}  // namespace zova
