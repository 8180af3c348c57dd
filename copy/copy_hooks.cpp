/*
 * Forwards the engines' questions and progress windows through two file-level function pointers
 * that the setters replace. Giving a setter null restores its default: a Cancel answer, or no
 * window.
 */
#include "copy/copy_hooks.h"

#include "device/change_questions.h"

namespace zova {
namespace {

CopyAskHook g_ask = nullptr;
CopyProgressOpenHook g_progressOpen = nullptr;

}  // namespace

void SetCopyAskHook(CopyAskHook hook) { g_ask = hook; }

int32_t CopyAsk(void* owner, TextArg message, const char16_t* argument, uint32_t flags) {
  return g_ask ? g_ask(owner, message, argument, flags) : kAnswerCancel;
}

void SetCopyProgressOpenHook(CopyProgressOpenHook hook) { g_progressOpen = hook; }

std::unique_ptr<CopyProgress> CopyProgressOpen(void* owner, TextArg abortQuestion) {
  return g_progressOpen ? g_progressOpen(owner, abortQuestion) : nullptr;
}

}  // namespace zova
