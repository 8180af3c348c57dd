#pragma once
// Test support: the ext and Btrfs parameters dialogs and the question of a
// parameters check answered by script, installed for as long as it lives.
#include <functional>

#include "fs/common/params_questions.h"
#include "volume/params_check.h"

namespace zova::test {

class ScriptedQuestions : public ParamsQuestions, public ParamsCheckQuestions {
 public:
  ScriptedQuestions() {
    SetParamsQuestions(this);
    SetParamsCheckQuestions(this);
  }
  ~ScriptedQuestions() override {
    SetParamsQuestions(nullptr);
    SetParamsCheckQuestions(nullptr);
  }
  bool ExtDialog(View*, ExtParamsDialogData& d) override {
    ++dialogs;
    if (editExt) editExt(d);
    return !cancelDialog;
  }
  bool BtrfsDialog(View*, BtrfsParamsDialogData& d) override {
    ++dialogs;
    if (editBtrfs) editBtrfs(d);
    return !cancelDialog;
  }
  ParamsAnswer InvalidParams(View*) override {
    ++questions;
    return answer;
  }
  std::function<void(ExtParamsDialogData&)> editExt;
  std::function<void(BtrfsParamsDialogData&)> editBtrfs;
  bool cancelDialog = false;
  ParamsAnswer answer = ParamsAnswer::kCancel;
  int dialogs = 0;
  int questions = 0;
};

}  // namespace zova::test
