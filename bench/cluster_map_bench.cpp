// The cluster map on an 80x50 screen over a map of a million fragments of
// four clusters (every file in two pieces, the volume's allocation state
// changing every few clusters): the redraw of one full screen, in cluster
// mode and in compact mode.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

#include "base/codepage.h"
#include "base/console_test_machine.h"
#include "base/video.h"
#include "editor/ui/cluster_map_view.h"
#include "editor/view_modes.h"
#include "fs/fat/fat_facts.h"
#include "ui/modal.h"
#include "ui/screen_view.h"
#include "ui/view_draw.h"
#include "ui/view_state.h"
#include "volume/interval_list.h"
#include "volume/navigator.h"

namespace zova {
namespace {

constexpr int64_t kFragments = 1000000;
constexpr int64_t kFragmentClusters = 4;
constexpr int64_t kStride = 5;  // one free cluster after each fragment
constexpr int64_t kStateRun = 7;

// A volume's reader with an allocation bitmap whose state flips every few
// clusters, counting the queries a redraw makes.
class BitmapReader : public NavigatingReader<FsReader> {
 public:
  BitmapReader() : NavigatingReader(nullptr, kFsFat) { runSource.unitSize = 4096; }
  int64_t LastRecordIndex() override { return kFragments * kStride; }
  bool HasAllocationInfo() override { return true; }
  uint8_t AllocationState(int64_t& count, int64_t start, int64_t maximum) override {
    ++queries;
    count = std::min(kStateRun - start % kStateRun, maximum);
    return (start / kStateRun) % 2 ? kAllocAllocated : 0;
  }
  int64_t queries = 0;
};

// File f has fragments 2f and 2f + 1, the second placed before the first,
// so that links go both ways.
void FillMap(IntervalList& map) {
  for (int64_t f = 0; f < kFragments / 2; ++f) {
    const int64_t first = (2 * f + 1) * kStride;
    map.IntervalListInsert(first, kFragmentClusters, f | kOwnerFirstRun);
    map.IntervalListInsert(first - kStride, kFragmentClusters, f);
  }
}

class MapScreen {
 public:
  explicit MapScreen(bool compact) : volume_(VfsTreeSource{&reader_, nullptr, kFsFat, nullptr}, 0) {
    TranslitEnable = false;
    ScreenFontHeight = 8;
    VideoModeSetup();
    ScreenViewInit();
    reader_.volume = &volume_;
    volume_.clusterMap = IntervalList::Create();
    FillMap(*volume_.clusterMap);
    volume_.mapBuilt = 1;
    ref_.viewMode = kViewModeClusterMap;
    ClusterMapRememberedCompact() = compact;
    View* root = ScreenRoot();
    view_ = ClusterMapViewNew(&ref_, &target_, &reader_);
    view_->SetBounds(ViewExtent(root));
    GroupAdd(root, view_);
    ViewFocusFront(view_);
    ClusterMapRecount(view_, false);
    ClusterMapSetPosition(view_, view_->cellCount / 2);
    UiDispatchMessages();
    ClusterMapRememberedCompact() = false;
  }
  ~MapScreen() {
    ViewDestroy(view_);
    reader_.volume = nullptr;
    ScreenViewDone();
  }
  ClusterMapView* view() { return view_; }
  BitmapReader& reader() { return reader_; }

 private:
  ConsoleTestMachine machine_;
  BitmapReader reader_;
  FsView volume_;
  FileRef ref_;
  FileRef target_;
  ClusterMapView* view_ = nullptr;
};

void Redraw(benchmark::State& state, bool compact) {
  MapScreen screen(compact);
  const int64_t before = screen.reader().queries;
  for (auto _ : state) {
    ViewRedraw(screen.view());
    UiDispatchMessages();
  }
  const double frames = double(std::max<int64_t>(int64_t(state.iterations()), 1));
  state.counters["frames_per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["cells"] = double(screen.view()->size.y - 1) * screen.view()->cellsPerRow;
  state.counters["bitmap_queries_per_frame"] = double(screen.reader().queries - before) / frames;
}

void BM_ClusterMapRedrawClusterMode(benchmark::State& state) { Redraw(state, false); }
BENCHMARK(BM_ClusterMapRedrawClusterMode)->Unit(benchmark::kMicrosecond);

void BM_ClusterMapRedrawCompactMode(benchmark::State& state) { Redraw(state, true); }
BENCHMARK(BM_ClusterMapRedrawCompactMode)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace zova
