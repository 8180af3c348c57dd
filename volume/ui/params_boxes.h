#pragma once
// The message boxes of the parameter check that every file system shares.
#include <cstdint>

#include "volume/params_answers.h"

namespace zova {

class View;

// A parameter problem under `message`: with detection offered, a choice of
// "Auto detect" or "Continue" (`preferContinue` picks the second first);
// else with `allowContinue` a Yes/No "continue anyway" question; else a
// notice, answered kCancel.
ParamsAnswer ParamsProblemBox(View* owner, uint16_t message, bool offerDetection, bool preferContinue,
                              bool allowContinue);
// "The volume does not fit": keep its size or decrease it.
FitAnswer VolumeDoesNotFitBox(View* owner);

}  // namespace zova
