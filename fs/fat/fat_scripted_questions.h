/*
 * Answers the FAT code's questions without a user, and records each one for the test to check.
 * Constructing the object installs it as the current answerer; a test then sets the answer fields,
 * runs the code and reads the recorded fields. Left alone, it accepts both dialogs unchanged,
 * cancels fit and problem questions, and takes the assembly preset.
 */
#pragma once
// Test support: the FAT questions answered from a script, installed for as
// long as the object lives, with what was asked.
#include <functional>
#include <vector>

#include "fs/fat/fat_questions.h"

namespace zova::test {

class ScriptedQuestions : public FatQuestions {
 public:
  // Keep one instance alive at a time: the destructor installs null rather than whatever was set
  // before.
  ScriptedQuestions() { SetFatQuestions(this); }
  ~ScriptedQuestions() override { SetFatQuestions(nullptr); }

  bool ParamsDialog(View*, FatParamsDialogData& data) override {
    ++dialogs;
    // Copied before editDialog runs, so shown keeps what the caller offered, not the edited data.
    shown = data;
    if (editDialog) editDialog(data);
    return dialogOk;
  }
  void Notice(View*, uint16_t message, int64_t) override { messages.push_back(message); }
  FitAnswer VolumeDoesNotFit(View*) override {
    ++fitQuestions;
    return fit;
  }
  ParamsAnswer Problem(View*, uint16_t message, bool offerDetection, bool, bool) override {
    problems.push_back(message);
    detectionOffered.push_back(offerDetection);
    return problem;
  }
  bool TablesDialog(View*, FatTablesChoice& choice) override {
    // Recorded before the answer is applied, so a refused dialog is still visible to the test.
    tables = choice;
    ++tablesDialogs;
    if (!tablesOk) return false;
    if (tablesChoice >= 0) choice.selected = uint32_t(tablesChoice);
    return true;
  }

  FatAssemblyChoice AssemblyQuestion(View*, const FatAssemblyChoices& choices) override {
    offers.push_back(choices);
    // Scripted answers are used up in order, one per question.
    if (assemblyAnswers.empty()) return choices.preset;
    const FatAssemblyChoice answer = assemblyAnswers.front();
    assemblyAnswers.erase(assemblyAnswers.begin());
    return answer;
  }

  // Answers.
  bool dialogOk = true;
  std::function<void(FatParamsDialogData&)> editDialog;
  FitAnswer fit = FitAnswer::kCancel;
  ParamsAnswer problem = ParamsAnswer::kCancel;
  bool tablesOk = true;
  int tablesChoice = -1;  // -1: as preselected
  std::vector<FatAssemblyChoice> assemblyAnswers;  // then the preset
  // What was asked.
  int dialogs = 0;
  FatParamsDialogData shown;
  std::vector<uint16_t> messages;
  int fitQuestions = 0;
  std::vector<uint16_t> problems;
  std::vector<bool> detectionOffered;  // one per problem
  FatTablesChoice tables;
  int tablesDialogs = 0;
  std::vector<FatAssemblyChoices> offers;
};

}  // namespace zova::test
