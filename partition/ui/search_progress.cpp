// The window of the partition code's long work: reading the tables and the
// search run as the device's guarded operation with a progress window whose
// Abort is confirmed and reaches the reads.
#include "base/msgtext.h"
#include "device/ui/run_guarded_window.h"
#include "partition/part_progress.h"
#include "partition/search.h"
#include "partition/ui/partition_ui.h"
#include "partition/ui/edit_boxes.h"
#include "ui/progress.h"

namespace zova {
namespace {

// The engine reports at every chunk and polls at every table; the window is
// refreshed and its events are taken at most this often.
constexpr uint32_t kRefreshMs = 100;
constexpr int kTextBytes = 80;

Progress* g_window = nullptr;
uint32_t g_shown = 0;
uint32_t g_polled = 0;

// The window of one run: current while it runs, closed again also when an
// exception passes.
class RunWindow {
 public:
  RunWindow() : previous_(g_window), window_(ProgressOpenQuick(0, nullptr)) {
    ProgressEnableAbort(window_);
    g_window = window_;
    g_shown = g_polled = 0;
  }
  ~RunWindow() {
    g_window = previous_;
    ProgressClose(window_);
  }
  RunWindow(const RunWindow&) = delete;
  RunWindow& operator=(const RunWindow&) = delete;
  Progress** variable() { return &window_; }

 private:
  Progress* previous_;
  Progress* window_;
};

int32_t RunWithWindow(DeviceObject& device, DevGuardedCallback callback, void* context) {
  RunWindow window;
  return DevRunGuarded(device, callback, context, window.variable(), 0);
}

void Show(int32_t volumeEntries, int64_t lba) {
  if (!g_window || !IntervalElapsed(g_shown, kRefreshMs)) return;
  char text[kTextBytes];
  FormatSearchProgress(text, kTextBytes, volumeEntries, lba);
  ProgressSetText(g_window, TextPtr(text), -1);
}

bool AbortConfirmed() { return g_window && IntervalElapsed(g_polled, kRefreshMs) && ProgressQueryAbort(g_window); }

const PartProgressHooks kHooks = {RunWithWindow, Show, AbortConfirmed};

}  // namespace

void InstallPartitionUi() {
  SetPartProgressHooks(&kHooks);
  InstallPartEditBoxes();
}

void RemovePartitionUi() {
  SetPartProgressHooks(nullptr);
  RemovePartEditBoxes();
}

}  // namespace zova
