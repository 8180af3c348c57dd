// The object editor window's searches: the string search from the cursor
// under the device's runner, with a progress window that asks before it
// stops.
#include "base/format.h"
#include "device/device.h"
#include "device/ui/run_guarded_window.h"
#include "editor/search_params.h"
#include "editor/ui/editor_window.h"
#include "editor/ui/search_string.h"
#include "ui/message_box.h"
#include "ui/progress.h"

namespace zova {
namespace {

constexpr int32_t kTextFieldChars = 80;
constexpr uint32_t kNotFoundBox = 1024;
constexpr char kNotFound[] = "String not found.";
constexpr char kAbortQuestion[] = "Abort?";
constexpr char kProgressText[] = "Sector: %~I (%l%%)";

// Carries the search through the runner's untyped data pointer. position goes in as the starting
// offset and comes back as that of the match.
struct SearchTask {
  const FileRef* ref = nullptr;
  const SearchPattern* pattern = nullptr;
  int64_t position = 0;
  SearchResult result = SearchResult::kNothing;
};

// Returns 1 whatever the search found; the outcome travels in result, so a search without a match
// stays distinct from a run that did not take place.
int32_t SearchStringTask(DeviceObject& device, void* data) {
  SearchTask& t = *static_cast<SearchTask*>(data);
  Progress* progress = DevAttachedProgress(device);
  if (progress) ProgressSetAbortQuestion(progress, TextPtr(kAbortQuestion));
  t.result = SearchStringEngine(
      *t.ref, *t.pattern,
      [progress](int64_t sector, int32_t percent) {
        // Without a progress window there is nobody to ask, so the search goes on; a return of
        // false stops it.
        if (!progress) return true;
        ArgRecord args;
        args.u64(uint64_t(sector)).i32(percent);
        ProgressSetTextFmt(progress, TextPtr(kProgressText), args, percent);
        return !ProgressQueryAbort(progress);
      },
      t.position);
  return 1;
}

}  // namespace

void ObjectEditorWindowSearchString(ObjectEditorWindow* window, View* owner) {
  if (!SearchStringRun(owner, kTextFieldChars)) return;
  // Set after the dialog is confirmed, so a cancelled dialog leaves the remembered search as it
  // was.
  LastSearchFlags() |= kLastSearchString;
  ObjectEditorWindowStartSearch(window, owner);
}

void ObjectEditorWindowSearchAgain(ObjectEditorWindow* window, View* owner) {
  if ((LastSearchFlags() & kLastSearchString) && SearchParamsMade()) {
    // A repeat of a whole-object search must also go on from the cursor. This changes the shared
    // pattern, so the next dialog opens with that scope.
    SearchParamsGet().pattern.fromCursor = true;
    ObjectEditorWindowStartSearch(window, owner);
    return;
  }
  ObjectEditorWindowSearchSpecialAgain(window, owner);
}

int64_t ObjectEditorWindowStartSearch(ObjectEditorWindow* window, View* owner) {
  EditorView* view = window->view;
  if (!view || !view->dataRef->device) return -1;
  SearchTask task;
  task.ref = view->dataRef;
  task.pattern = &SearchParamsGet().pattern;
  task.position = EditorViewHasPosition(view) ? EditorViewCursorFileOffset(view) : 0;
  Progress* progress = nullptr;
  if (!DevRunGuarded(*view->dataRef->device, SearchStringTask, &task, &progress, kGuardAttachProgress)) return -1;
  // Just a completed search without a match is reported; one the user stopped ends silently, and
  // both return -1.
  if (task.result == SearchResult::kNotFound) MsgBoxId(owner, TextPtr(kNotFound), kNotFoundBox);
  if (task.result != SearchResult::kFound) return -1;
  const BlockPosition at = FileRefSplitOffset(*view->dataRef, task.position);
  if (at.block < 0) return -1;
  EditorViewSetPosition(view, owner, kRowAtOffset, at.block, at.remainder, MoveMode::kCentre);
  return task.position;
}

}  // namespace zova
