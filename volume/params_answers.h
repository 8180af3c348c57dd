#pragma once
// Answers to the questions every file system asks while it checks the
// parameters of a volume to open.

namespace zova {

// Parameters that do not verify: search for them, use them as they stand,
// or give up.
enum class ParamsAnswer { kAutoDetect, kContinue, kCancel };
// A volume larger than its partition or device: keep its size, shrink it to
// fit, or give up.
enum class FitAnswer { kKeep, kDecrease, kCancel };

}  // namespace zova
