// A volume's file list over one big folder (a synthetic in-memory volume):
// the time from opening the folder to its first screen (reading the folder,
// building and sorting the rows, drawing), a full re-sort by size, and the
// redraw of a screen scrolled to the middle. Each grows by n log n at most
// as the folder grows 10x; the redraw stays flat. held_MiB is what the
// opened folder keeps on the heap (its tree entries and rows); peak_rss_MiB
// the process's peak, the synthetic file system included.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "base/codepage.h"
#include "base/console_test_machine.h"
#include "ui/desktop.h"
#include "ui/list_view.h"
#include "ui/modal.h"
#include "ui/multi_panel.h"
#include "ui/panel_layout.h"
#include "ui/screen_view.h"
#include "ui/view_draw.h"
#include "volume/item_entries.h"
#include "volume/row_texts.h"
#include "volume/synthetic_volume_test_support.h"
#include "volume/ui/file_panel_window.h"
#include "volume/ui/volume_views_ui.h"

namespace zova {
namespace {

using test::SynthDisk;
using test::SyntheticVolume;

int64_t StatusKiB(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string key;
  while (status >> key) {
    if (key == field) {
      int64_t kib = 0;
      status >> kib;
      return kib;
    }
    status.ignore(1 << 12, '\n');
  }
  return -1;
}

// The heap bytes in use.
int64_t HeapInUse() {
  const struct mallinfo2 m = mallinfo2();
  return int64_t(m.uordblks + m.hblkhd);
}

// One folder of n files under the root in no order of name, size or date
// (as a directory holds them), made once per size.
const SynthDisk& DiskOf(int32_t files, int32_t& folder) {
  static std::map<int32_t, std::pair<std::unique_ptr<SynthDisk>, int32_t>> disks;
  auto& slot = disks[files];
  if (!slot.first) {
    slot.first = std::make_unique<SynthDisk>();
    slot.second = slot.first->Folder(0, u"many");
    constexpr int64_t kStride = 7919;  // a prime: a permutation of 0 .. n-1 for n = 10^k
    for (int32_t i = 0; i < files; ++i) {
      const int64_t k = int64_t(i) * kStride % files;
      const std::string n = "file" + std::to_string(k) + ".dat";
      slot.first->File(slot.second, std::u16string(n.begin(), n.end()), (k * 31) % 1000003,
                       test::FileTimeOf(2020, 1, 1, 0, 0) + (files - k) * 10000000);
    }
  }
  folder = slot.second;
  return *slot.first;
}

// A desktop on the test console with the volume's file list filling a
// window, listing the root.
class ListBench {
 public:
  explicit ListBench(const SynthDisk& disk) {
    TranslitEnable = false;
    VideoModeSetup();
    ScreenViewInit();
    MainLayoutRecord() = kMainLayoutDefaults;
    desktop_ = new Desktop(TextPtr("bench"));
    DesktopStartApp(desktop_);
    InstallVolumeUi();
    volume = std::make_unique<SyntheticVolume>(disk);
    VolumeOpenNode(*volume, kVfsRootNode, 0);
    window_ = MultiPanelWindowNew(nullptr, u"SYNTH", -1);
    window_->volume = volume.get();
    list = VolumeCreateFilePanel(*volume, window_, kPanelKindFileList);
    list->PanelNavigateToItem({0, -1});
    list->Activate();
    Show();
  }
  ~ListBench() {
    DesktopCloseWindows(desktop_, &window_, 1, nullptr, nullptr, nullptr, true);
    RemoveVolumeUi();
    ViewDestroy(desktop_);
    volume.reset();
    ScreenViewDone();
  }
  void Show() {
    UiDispatchMessages();
    CanvasFlushAll();
  }
  void OpenFolder(int32_t item) {
    list->rows.listedNode = volume->FolderNode(item);
    list->PanelNavigateToItem({0, -1});
    Show();
  }
  ListView* Content() { return static_cast<ListView*>(list->content); }

  ConsoleTestMachine machine;
  std::unique_ptr<SyntheticVolume> volume;
  FilePanelWindow* list = nullptr;

 private:
  Desktop* desktop_ = nullptr;
  MultiPanelWindow* window_ = nullptr;
};

void BM_FileListFirstScreen(benchmark::State& state) {
  int32_t folder = 0;
  const SynthDisk& disk = DiskOf(int32_t(state.range(0)), folder);
  int64_t held = 0;
  int64_t reads = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto bench = std::make_unique<ListBench>(disk);
    const int64_t before = HeapInUse();
    state.ResumeTiming();
    bench->OpenFolder(folder);
    state.PauseTiming();
    held = HeapInUse() - before;
    reads += bench->volume->detailReads;
    bench.reset();
    state.ResumeTiming();
  }
  state.counters["rows"] = double(state.range(0));
  state.counters["reads_per_row"] = double(reads) / double(state.iterations()) / double(state.range(0));
  state.counters["held_MiB"] = double(held) / (1 << 20);
  state.counters["peak_rss_MiB"] = double(StatusKiB("VmHWM:")) / 1024;
}
BENCHMARK(BM_FileListFirstScreen)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// Name and size in turn, so every pass is a full sort (a second press of
// the same column only reverses the rows).
void BM_FileListFullSort(benchmark::State& state) {
  int32_t folder = 0;
  ListBench bench(DiskOf(int32_t(state.range(0)), folder));
  bench.OpenFolder(folder);
  bench.volume->detailReads = 0;
  bool bySize = true;
  for (auto _ : state) {
    bench.list->PanelSortBy(bySize ? kColumnSize : kColumnName, false);
    bench.Show();
    bySize = !bySize;
  }
  state.counters["rows"] = double(state.range(0));
  state.counters["reads_per_row"] =
      double(bench.volume->detailReads) / double(state.iterations()) / double(state.range(0));
}
BENCHMARK(BM_FileListFullSort)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_FileListRedrawScrolledToTheMiddle(benchmark::State& state) {
  int32_t folder = 0;
  ListBench bench(DiskOf(int32_t(state.range(0)), folder));
  bench.OpenFolder(folder);
  ListFocusItem(bench.Content(), bench.list->RowCount() / 2, true);
  bench.Show();
  bench.volume->detailReads = 0;
  for (auto _ : state) {
    ViewRedraw(bench.Content());
    bench.Show();
  }
  state.counters["reads_per_redraw"] = double(bench.volume->detailReads) / double(state.iterations());
}
BENCHMARK(BM_FileListRedrawScrolledToTheMiddle)->Arg(10000)->Arg(1000000)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace zova
