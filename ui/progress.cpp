#include "ui/progress.h"

#include "base/console_events.h"
#include "ui/dialog_run.h"
#include "ui/message_box.h"
#include "ui/modal.h"
#include "ui/op_stack.h"
#include "ui/progress_window.h"
#include "ui/button.h"
#include "ui/control_wrappers.h"
#include "ui/standard_texts.h"
#include "ui/status_line.h"
#include "ui/events.h"

namespace zova {
namespace {

constexpr int kSpinnerPhases = 4;
constexpr int kSpinnerLength = 3;
constexpr int kSpinnerRoom = 4;
constexpr int32_t kNoPercent = -1;
constexpr uint32_t kAbortQuestionFlags = 0x311;

Progress* g_current = nullptr;

ProgressFull* Full(Progress* progress) {
  return progress && !progress->isSub ? static_cast<ProgressFull*>(progress) : nullptr;
}

void SetText(Progress* p, TextArg text, const ArgRecord* args) {
  p->text[0] = 0;
  if (!text) return;
  if (args)
    TextFormatIdWide(p->text, text, *args, kProgressTextMax);
  else
    TextCopyWide(p->text, text, kProgressTextMax);
}

int Append(char16_t* line, int at, const char16_t* text) {
  while (*text && at < kProgressTextMax) line[at++] = *text++;
  line[at] = 0;
  return at;
}

// Every waiting event to its view; an end of the run stays queued.
void RouteAll() {
  UiEvent event;
  while (UiGetEvent(event, false)) {
    if (event.kind == kEventEndRun) {
      EventPost(event);
      return;
    }
    UiRouteEvent(event);
  }
}

bool OpenWindow(ProgressFull* p) {
  if (!p->dialog) p->dialog = std::make_unique<ProgressDialog>(p);
  ProgressFormatLine(p);
  p->dialog->ShowLine(p->line);
  if (!DialogOpen(p->dialog.get(), kOwnerNone, true, nullptr, 0)) return false;
  p->dialog->openedModeless = true;
  return true;
}

void PumpFull(ProgressFull* p, bool force) {
  if (!p->windowOpen) {
    if (p->showing) {
      if (ProgressFormatLine(p)) {
        StatusSetText(p->line);
        p->statusUsed = true;
      }
      return;
    }
    p->showing = OpenWindow(p);
    if (!p->showing) return;
  }
  if (IntervalElapsedDefault(p->lastRefresh) || force) p->Refresh();
  DialogPumpEvents(p->dialog.get());
}

bool ConfirmAbort(ProgressFull* p, bool* asked) {
  *asked = true;
  if (p->abortSpec.confirm) {
    ProgressPump(p, true);
    return p->abortSpec.confirm(p->abortSpec.argument);
  }
  if (p->abortSpec.question) {
    ProgressPump(p, true);
    return MsgBoxId(nullptr, p->abortSpec.question, kAbortQuestionFlags) == kCmdYes;
  }
  *asked = false;
  return true;
}

}  // namespace

bool ProgressStopRequest = false;

Progress::~Progress() {
  if (g_current == this) g_current = nullptr;
}

ProgressFull::ProgressFull() : Progress(false) { IntervalStamp(lastRefresh); }

ProgressFull::~ProgressFull() = default;

bool ProgressFormatLine(Progress* p) {
  bool changed = p->textChanged || p->percentChanged;
  if (p->isSub && p->text[0] && p->tickCount != p->lastTick) {
    p->lastTick = p->tickCount;
    p->spinnerPhase = (p->spinnerPhase + 1) % kSpinnerPhases;
    changed = true;
  }
  if (!changed) return false;
  int at = 0;
  p->line[0] = 0;
  if (p->isSub) {
    if (p->percent != kNoPercent) {
      ArgRecord args;
      args.u16(uint16_t(p->percent));
      at = FormatWide(p->line, "%h%%", args, kProgressTextMax);
    }
    if (p->text[0] && kProgressTextMax - at >= kSpinnerRoom) {
      char16_t spinner[kSpinnerLength + 1] = u"...";
      spinner[p->spinnerPhase == kSpinnerLength ? 1 : p->spinnerPhase] = u' ';
      at = Append(p->line, at, spinner);
    }
  }
  Append(p->line, at, p->text);
  p->textChanged = p->percentChanged = false;
  return true;
}

void ProgressSub::Refresh() {
  if (ProgressFormatLine(this) && target) target->SetText(TextPtr(line), true);
}

void ProgressFull::Refresh() {
  if (!windowOpen || !dialog || !dialog->textView) return;
  ProgressDialog* d = dialog.get();
  if (titleChanged) {
    titleChanged = false;
    d->SetText(title ? title : StdProgressTitle, false);
  }
  const bool abortChanged = abortEnabled != d->abortMirror;
  d->abortMirror = abortEnabled;
  const TextArg caption = abortCaption;
  abortCaption = 0;
  if (ProgressFormatLine(this)) d->ShowLine(line);
  ProgressBarStep(percent == kNoPercent ? -1 : percent, d->bar);
  if (abortChanged) d->abortButton->SetEnabled(d->abortMirror);
  if (caption) d->abortButton->SetText(caption, false);
}

ProgressFull* ProgressOpenEx(TextArg text, const ArgRecord* args, bool quick) {
  auto* p = new ProgressFull;
  SetText(p, text ? text : StdProgressText, args);
  p->textChanged = true;
  p->quick = quick;
  if (g_current) ProgressPump(g_current, false);
  g_current = p;
  return p;
}

void ProgressEnsure(Progress*& progress) {
  if (!progress) progress = ProgressOpen(0, nullptr);
}

ProgressSub* ProgressSubNew(View* view) { return new ProgressSub(view); }

bool ProgressIsSubOf(const Progress* progress, const View* view) {
  return progress && progress->isSub && static_cast<const ProgressSub*>(progress)->target == view;
}

void ProgressClose(Progress*& progress) {
  if (!progress) return;
  if (progress->isSub) {
    progress->text[0] = 0;
    progress->percent = kNoPercent;
    progress->textChanged = progress->percentChanged = true;
    progress->Refresh();
    return;
  }
  ProgressFull* p = Full(progress);
  if (g_current == p) g_current = nullptr;
  if (p->dialog && p->windowOpen) DialogClose(p->dialog.get());
  p->dialog.reset();
  if (p->statusUsed) StatusClear();
  ProgressFree(progress);
}

void ProgressFree(Progress*& progress) {
  delete progress;
  progress = nullptr;
}

Progress* ProgressCurrent() { return g_current; }
void ProgressCurrentClear() { g_current = nullptr; }

void ProgressPumpCurrent() {
  if (g_current) ProgressPump(g_current, true);
}

void ProgressSetTextValue(Progress* progress, TextArg text, const ArgRecord* args, int32_t percent) {
  if (!progress || (!progress->isSub && text == 0)) return;
  if (text != kProgressKeepText) SetText(progress, text, args);
  progress->textChanged = true;
  if (percent != progress->percent) progress->percentChanged = true;
  progress->percent = percent;
  ProgressPump(progress, false);
}

void ProgressSetTitle(Progress* progress, TextArg title) {
  if (ProgressFull* p = Full(progress)) {
    p->title = title;
    p->titleChanged = true;
  }
}

bool ProgressSetQuick(Progress* progress, bool on) {
  ProgressFull* p = Full(progress);
  if (!p) return false;
  const bool previous = p->quick;
  p->quick = on;
  return previous;
}

void ProgressRefreshNow(Progress* progress) {
  if (!progress || !progress->isSub) return;
  ++progress->tickCount;
  progress->Refresh();
}

void ProgressPump(Progress* progress, bool force) {
  if (!progress) return;
  if (ProgressStopRequest) {
    ProgressStopRequest = false;
    RaiseUserAbort();
  }
  if (progress->isSub) {
    if (force) progress->Refresh();
    RouteAll();
    return;
  }
  PumpFull(Full(progress), force);
}

void ProgressSetAbortMode(Progress* progress, AbortConfirmFn confirm, uintptr_t argOrQuestion, TextArg caption,
                          bool notify) {
  ProgressFull* p = Full(progress);
  if (!p) return;
  p->abortSpec = confirm ? AbortSpec{confirm, argOrQuestion, 0} : AbortSpec{nullptr, 0, argOrQuestion};
  if (notify && p->callback) p->callback(p->callbackData, kProgressAbortModeChanged, uintptr_t(&p->abortSpec));
  p->abortEnabled = true;
  if (caption) p->abortCaption = caption;
}

void ProgressSetAbortQuestion(Progress* progress, TextArg question) {
  ProgressSetAbortMode(progress, nullptr, question ? question : StdAbortQuestion, 0, true);
}

void ProgressEnableAbort(Progress* progress) { ProgressSetAbortMode(progress, nullptr, 0, 0, true); }

bool ProgressAbortEnabled(const Progress* progress) {
  return progress && !progress->isSub && static_cast<const ProgressFull*>(progress)->abortEnabled;
}

void ProgressSetCallback(Progress* progress, AbortSpec** specOut, ProgressCallback callback, void* data) {
  ProgressFull* p = Full(progress);
  if (!p) return;
  p->callback = callback;
  p->callbackData = data;
  if (specOut) *specOut = callback ? &p->abortSpec : nullptr;
  if (callback && (p->abortRequested || p->abortConfirmed)) {
    callback(data, kProgressPendingAbort, p->abortConfirmed);
    p->abortRequested = false;
  }
}

bool ProgressPollAbortEx(Progress* progress, bool consume) {
  ProgressFull* p = Full(progress);
  if (!p) return false;
  if (!p->abortEnabled) ProgressEnableAbort(p);
  ProgressPump(p, false);
  uint32_t flags = (p->abortRequested ? kPollRequested : 0) | (p->abortConfirmed ? kPollConfirmed : 0);
  if (consume) p->abortRequested = p->abortConfirmed = false;
  if (p->callback) {
    p->callback(p->callbackData, consume ? kProgressPollConsume : kProgressPollPeek, uintptr_t(&flags));
    if (!(flags & kPollConfirmed)) flags = 0;
  }
  if (flags == 0) return false;
  if (flags & kPollConfirmed) return true;
  bool asked = false;
  if (!ConfirmAbort(p, &asked)) {
    p->abortRequested = false;
    return false;
  }
  if (asked && !consume) p->abortConfirmed = true;
  return true;
}

void ProgressRequestAbort(Progress* progress, bool viaCallback, bool confirmed) {
  ProgressFull* p = Full(progress);
  if (!p) return;
  p->abortRequested = true;
  if (confirmed || (viaCallback && p->callback)) p->abortConfirmed = true;
}

bool IntervalElapsed(uint32_t& stamp, uint32_t ms) {
  const uint32_t now = ClockMs();
  if (now >= stamp && now - stamp < ms) return false;
  stamp = now;
  return true;
}

void IntervalStamp(uint32_t& stamp) { stamp = ClockMs(); }

}  // namespace zova
