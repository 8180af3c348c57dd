#pragma once
// fsdump runs without anyone to answer: every question the modules ask takes
// its default answer, and is written to the error stream as one line.
#include <cstdio>
#include <string>

#include "ui/dialog.h"

namespace zova {

// "question: [TITLE: ]TEXT ... -> ANSWER" of a dialog about to take its
// default; "-> (none)" when it has no default button.
std::string QuestionLine(const Dialog& dialog);

// Answers every dialog with its default while alive, each written to err.
class DefaultAnswers {
 public:
  explicit DefaultAnswers(std::FILE* err);
  ~DefaultAnswers();
  DefaultAnswers(const DefaultAnswers&) = delete;
  DefaultAnswers& operator=(const DefaultAnswers&) = delete;
};

}  // namespace zova
