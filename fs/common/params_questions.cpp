/*
 * Keeps one unowned, process-wide pointer to the installed dialogs; while it is null, ParamsAsk
 * hands out a static object that declines.
 */
#include "fs/common/params_questions.h"

namespace zova {
namespace {

ParamsQuestions* g_questions = nullptr;

}  // namespace

void SetParamsQuestions(ParamsQuestions* questions) { g_questions = questions; }

ParamsQuestions& ParamsAsk() {
  static ParamsQuestions declining;
  return g_questions ? *g_questions : declining;
}

}  // namespace zova
