#pragma once
// Progress of long operations: a text, an optional percentage and an
// optional Abort button whose use is confirmed. A full record shows a small
// modeless window at its first update and keeps it alive while the
// operation runs inside its command; a sub-record shows the same line
// (percentage, spinner, text) in an existing view.
#include <cstdint>
#include <memory>

#include "base/format.h"
#include "base/msgtext.h"
#include "ui/view.h"

namespace zova {

class ProgressDialog;

constexpr int kProgressTextMax = 2047;
constexpr uint32_t kProgressRefreshMs = 200;
// ProgressSetTextValue: keep the text as it is.
constexpr TextArg kProgressKeepText = ~TextArg(0);

// Callback codes.
constexpr int kProgressAbortModeChanged = 0;
constexpr int kProgressPollConsume = 1;
constexpr int kProgressPollPeek = 2;
constexpr int kProgressAbortPressed = 3;
constexpr int kProgressPendingAbort = 4;
// Poll flags the callback receives by pointer.
constexpr uint32_t kPollRequested = 1;
constexpr uint32_t kPollConfirmed = 2;

using ProgressCallback = void (*)(void* data, int code, uintptr_t value);
using AbortConfirmFn = bool (*)(uintptr_t argument);

struct AbortSpec {
  AbortConfirmFn confirm = nullptr;
  uintptr_t argument = 0;
  TextArg question = 0;
};

class Progress {
 public:
  explicit Progress(bool sub) : isSub(sub) {}
  virtual ~Progress();
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;
  virtual void Refresh() = 0;

  bool isSub;
  int32_t spinnerPhase = 0;
  int32_t lastTick = -1;
  int32_t tickCount = 0;
  int32_t percent = -1;
  bool textChanged = false;
  bool percentChanged = false;
  char16_t text[kProgressTextMax + 1] = {};
  char16_t line[kProgressTextMax + 1] = {};
};

class ProgressSub : public Progress {
 public:
  explicit ProgressSub(View* view) : Progress(true), target(view) {}
  void Refresh() override;
  View* target;
};

class ProgressFull : public Progress {
 public:
  ProgressFull();
  ~ProgressFull() override;
  void Refresh() override;

  std::unique_ptr<ProgressDialog> dialog;
  bool abortRequested = false;
  bool abortConfirmed = false;
  bool showing = false;
  bool windowOpen = false;
  bool statusUsed = false;
  bool titleChanged = false;
  bool abortEnabled = false;
  ProgressCallback callback = nullptr;
  void* callbackData = nullptr;
  AbortSpec abortSpec;
  TextArg abortCaption = 0;
  uint32_t lastRefresh = 0;
  bool quick = false;
  TextArg title = 0;
};

// The stop request: the next pump clears it and raises the user abort.
extern bool ProgressStopRequest;

ProgressFull* ProgressOpenEx(TextArg text, const ArgRecord* args, bool quick);
inline ProgressFull* ProgressOpen(TextArg text, const ArgRecord* args) { return ProgressOpenEx(text, args, false); }
inline ProgressFull* ProgressOpenQuick(TextArg text, const ArgRecord* args) { return ProgressOpenEx(text, args, true); }
void ProgressEnsure(Progress*& progress);
ProgressSub* ProgressSubNew(View* view);
bool ProgressIsSubOf(const Progress* progress, const View* view);
void ProgressClose(Progress*& progress);
void ProgressFree(Progress*& progress);
Progress* ProgressCurrent();
void ProgressCurrentClear();
void ProgressPumpCurrent();

// text: 0 clears, kProgressKeepText keeps, else a message id or UTF-8
// text, formatted with args when given.
void ProgressSetTextValue(Progress* progress, TextArg text, const ArgRecord* args, int32_t percent);
inline void ProgressSetText(Progress* progress, TextArg text, int32_t percent) {
  ProgressSetTextValue(progress, text, nullptr, percent);
}
inline void ProgressSetTextFmt(Progress* progress, TextArg text, const ArgRecord& args, int32_t percent) {
  ProgressSetTextValue(progress, text, &args, percent);
}
inline void ProgressSetPercent(Progress* progress, int32_t percent) {
  ProgressSetTextValue(progress, kProgressKeepText, nullptr, percent);
}
void ProgressSetTitle(Progress* progress, TextArg title);
bool ProgressSetQuick(Progress* progress, bool on);
void ProgressRefreshNow(Progress* progress);
void ProgressPump(Progress* progress, bool force);
// The line as shown; true when it changed.
bool ProgressFormatLine(Progress* progress);

void ProgressSetAbortMode(Progress* progress, AbortConfirmFn confirm, uintptr_t argOrQuestion, TextArg caption,
                          bool notify);
// question 0: the standard question.
void ProgressSetAbortQuestion(Progress* progress, TextArg question);
void ProgressEnableAbort(Progress* progress);
bool ProgressAbortEnabled(const Progress* progress);
void ProgressSetCallback(Progress* progress, AbortSpec** specOut, ProgressCallback callback, void* data);
bool ProgressPollAbortEx(Progress* progress, bool consume);
inline bool ProgressQueryAbort(Progress* progress) { return ProgressPollAbortEx(progress, true); }
inline bool ProgressPeekAbort(Progress* progress) { return ProgressPollAbortEx(progress, false); }
void ProgressRequestAbort(Progress* progress, bool viaCallback, bool confirmed);
inline void ProgressRequestAbortSimple(Progress* progress) { ProgressRequestAbort(progress, true, false); }

// True, with the stamp renewed, when ms have passed or the clock went back.
bool IntervalElapsed(uint32_t& stamp, uint32_t ms);
inline bool IntervalElapsedDefault(uint32_t& stamp) { return IntervalElapsed(stamp, kProgressRefreshMs); }
void IntervalStamp(uint32_t& stamp);

}  // namespace zova
