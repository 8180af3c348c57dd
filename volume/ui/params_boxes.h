#pragma once
// The message boxes of the parameter check that every file system shares.
#include <cstdint>

#include "volume/params_answers.h"
#include "volume/params_check.h"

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

// The question of ParamsCheck as a box: "Invalid FS/parameters" with
// detection offered.
class ParamsCheckQuestionsUi : public ParamsCheckQuestions {
 public:
  ParamsAnswer InvalidParams(View* owner) override;
};
// Installs the box as the check's question; every file system whose dialog
// ends in ParamsCheck calls it when its ui part is made.
void InstallParamsCheckUi();

}  // namespace zova
