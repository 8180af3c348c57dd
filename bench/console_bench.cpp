// The console's screen path: the program's flush of changed cells into
// video memory, and the terminal presenter's redraw of what changed. The
// counters give the bytes sent to the terminal per frame.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "base/dpmi.h"
#include "base/screen.h"
#include "base/video.h"
#include "host/console_hardware.h"
#include "host/machine.h"

namespace zova {
namespace {

MachineOptions Headless() {
  MachineOptions o;
  o.headless = true;
  return o;
}

// A headless machine in 80x50 with the screen set up.
class Console80x50 {
 public:
  Console80x50() : machine_(Headless(), clock_, 0) {
    DpmiUnitInit();
    ScreenFontHeight = 8;
    VideoModeSetup();
  }
  ~Console80x50() { ScreenDone(); }
  ConsoleHardware& hw() { return machine_.console(); }

  // Every cell changes from one frame to the next, and the colours change
  // from cell to cell (the presenter's worst case).
  void drawFrame(int n) {
    for (int i = 0; i < 80 * 50; ++i) cells_[i] = {uint8_t('A' + (i + n) % 26), uint8_t((i + n) % 2 ? 0x1E : 0x4F)};
    ScreenWriteRect({{0, 0}, {80, 50}}, 80, cells_.data());
    ScreenUpdateFlushAll(true);
  }

 private:
  ManualClock clock_;
  Machine machine_;
  std::vector<Cell> cells_ = std::vector<Cell>(80 * 50);
};

void BM_ProgramFlushChangingEveryCell(benchmark::State& state) {
  Console80x50 console;
  int n = 0;
  for (auto _ : state) console.drawFrame(n++);
  state.SetItemsProcessed(state.iterations() * 80 * 50);
}
BENCHMARK(BM_ProgramFlushChangingEveryCell);

void BM_PresentChangingEveryCell(benchmark::State& state) {
  Console80x50 console;
  TerminalOutput output(state.range(0) ? TerminalColors::kTrueColor : TerminalColors::kSixteen);
  std::string bytes;
  int n = 0;
  size_t total = 0;
  for (auto _ : state) {
    state.PauseTiming();
    console.drawFrame(n++);
    bytes.clear();
    state.ResumeTiming();
    console.hw().presentTo(output, bytes);
    total += bytes.size();
  }
  state.counters["bytes/frame"] = double(total) / double(state.iterations());
  state.SetBytesProcessed(int64_t(total));
}
BENCHMARK(BM_PresentChangingEveryCell)->Arg(0)->Arg(1);

void BM_PresentUnchangedFrame(benchmark::State& state) {
  Console80x50 console;
  console.drawFrame(0);
  TerminalOutput output(TerminalColors::kSixteen);
  std::string bytes;
  console.hw().presentTo(output, bytes);
  size_t total = 0;
  for (auto _ : state) {
    bytes.clear();
    console.hw().presentTo(output, bytes);
    total += bytes.size();
  }
  state.counters["bytes/frame"] = double(total) / double(state.iterations());
}
BENCHMARK(BM_PresentUnchangedFrame);

}  // namespace
}  // namespace zova
