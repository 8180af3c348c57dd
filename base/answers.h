#pragma once
// The answers a question box gives: the ending commands of its buttons, as
// the engines and the language loader see them without the text UI.
#include <cstdint>

namespace zova {

constexpr int32_t kAnswerOk = 1;
constexpr int32_t kAnswerCancel = 2;
constexpr int32_t kAnswerYes = 6;
constexpr int32_t kAnswerNo = 7;

}  // namespace zova
