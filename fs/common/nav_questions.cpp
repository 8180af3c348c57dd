/*
 * Holds the current question object behind a pointer that is never null: without an installed one,
 * or after installing null, the default answers false.
 */
#include "fs/common/nav_questions.h"

namespace zova {
namespace {

ExtBtrfsNavQuestions g_default;
ExtBtrfsNavQuestions* g_questions = &g_default;

}  // namespace

bool ExtBtrfsNavQuestions::InodeNumber(View*, TextArg, TextArg, int64_t, int64_t&) { return false; }
ExtBtrfsNavQuestions& ExtBtrfsNavAsk() { return *g_questions; }
void SetExtBtrfsNavQuestions(ExtBtrfsNavQuestions* questions) { g_questions = questions ? questions : &g_default; }

}  // namespace zova
