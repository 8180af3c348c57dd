// The disk editor's hex dump on an 80x50 screen over a 64 GiB sparse image:
// paging down as a held PgDn does (frames per second, and the bytes the
// view reads per frame), and the redraw of one full screen.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <filesystem>
#include <string>

#include "base/codepage.h"
#include "base/console_test_machine.h"
#include "base/video.h"
#include "device/bios_backend.h"
#include "device/conv_buffers.h"
#include "device/layer.h"
#include "editor/ui/hex_dump_view.h"
#include "ui/modal.h"
#include "ui/screen_view.h"
#include "ui/ui_event.h"
#include "ui/view_draw.h"
#include "ui/view_state.h"
#include "volume/sector_range_reader.h"

namespace zova {
namespace {

// Each benchmark builds a HexScreen outside its timed loop, then per pass hands work straight to
// the view and lets UiDispatchMessages handle what that queued. The view reaches the disk through
// a FileRef that joins the device, a CountingReader and one range handle covering the whole image,
// so the reader sees what the view asks for. HexScreen owns all of these and also starts and stops
// the global screen and device layers, in an order that its constructor and destructor must keep
// matched.
constexpr int64_t kImageBytes = int64_t(64) << 30;
constexpr uint16_t kKeyPageDown = 0x5100;

// The whole device's sectors, counting what the view reads of them.
class CountingReader : public SectorRangeReader {
 public:
  using SectorRangeReader::SectorRangeReader;
  FsRead FsReaderReadData(FsHandle* handle, int32_t count, int64_t offset, uint8_t* buffer, ReadOptions flags,
                          int32_t setId) override {
    // Counts the bytes asked for, before the read runs, so a short or failed read still counts in
    // full.
    bytesRead += count;
    return SectorRangeReader::FsReaderReadData(handle, count, offset, buffer, flags, setId);
  }
  int64_t bytesRead = 0;
};

std::string SparseImage() {
  // The path is fixed: opening with "wb" cuts a leftover image to zero length, and the resize then
  // extends it with bytes that read as zeros. resize_file throws if the file could not be created.
  const std::filesystem::path path = std::filesystem::temp_directory_path() / "zova-hex-bench.img";
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f) std::fclose(f);
  std::filesystem::resize_file(path, uint64_t(kImageBytes));
  return path.string();
}

// An 80x50 headless screen with the image as BIOS disk 80h, and a hex dump
// of its whole device filling the screen.
class HexScreen {
 public:
  HexScreen() : image_(SparseImage()), machine_({"--disk", image_}) {
    std::string error;
    machine_.machine().attachDisks(error);
    TranslitEnable = false;
    ScreenFontHeight = 8;
    VideoModeSetup();
    ScreenViewInit();
    DevLayerInit();
    ConvBuffersCreate();
    device_ = OpenDisk();
    reader_ = std::make_unique<CountingReader>(device_);
    auto* range = new SectorRangeHandle;
    range->unit = 512;
    range->size = kImageBytes;
    // 2^36 bytes / 512 = 134217728 blocks.
    range->blockCount = kImageBytes / 512;
    ref_.device = device_;
    ref_.reader = reader_.get();
    ref_.handle = range;
    ref_.viewMode = 3;
    View* root = ScreenRoot();
    // The view is given the addresses of two members, so it has to be destroyed while they still
    // exist.
    view_ = HexDumpViewNew(&ref_, &target_);
    view_->SetBounds(ViewExtent(root));
    GroupAdd(root, view_);
    ViewFocusFront(view_);
    EditorViewSetPosition(view_, nullptr, kRowAtOffset, 0, 0, MoveMode::kCentre);
    UiDispatchMessages();
  }
  ~HexScreen() {
    // The view goes first because it refers to the handle and reader through ref_; the reader goes
    // before the device it was built on.
    ViewDestroy(view_);
    delete ref_.handle;
    reader_.reset();
    if (device_) DevClose(device_);
    ConvBuffersFree();
    DevLayerDone();
    ScreenViewDone();
    std::filesystem::remove(image_);
  }
  HexDumpView* view() { return view_; }
  CountingReader& reader() { return *reader_; }
  int rows() const { return ScreenRows(); }

 private:
  static DeviceObject* OpenDisk() {
    DeviceIdentity id;
    if (!BiosGetExtParams(0x80, id)) return nullptr;
    DeviceDescriptor d;
    d.interface = DevInterface::Bios;
    d.accessMethod = DevAccessMethod::BiosExtended;
    d.backendUnit = 0x80;
    d.isPhysicalDevice = 1;
    d.geometry.bytesPerSector = id.bytesPerSector;
    d.geometry.totalSectors = id.totalSectors;
    d.identification = id;
    return DevOpen(d);
  }

  // Declared before machine_ because members are initialised in this order and machine_ takes the
  // path.
  std::string image_;
  ConsoleTestMachine machine_;
  DeviceObject* device_ = nullptr;
  std::unique_ptr<CountingReader> reader_;
  FileRef ref_;
  FileRef target_;
  HexDumpView* view_ = nullptr;
};

void BM_HexViewPageDownHeld(benchmark::State& state) {
  HexScreen screen;
  // Leaves out what the first drawing in the constructor read.
  const int64_t before = screen.reader().bytesRead;
  for (auto _ : state) {
    UiEvent key;
    key.kind = kEventKeyDown;
    key.setKey(kKeyPageDown, 0, false);
    screen.view()->OnEvent(key);
    UiDispatchMessages();
  }
  state.SetItemsProcessed(int64_t(state.iterations()));
  state.counters["frames_per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
  // The divisor is at least 1, so a run without iterations gives no division by zero.
  state.counters["bytes_read_per_frame"] =
      double(screen.reader().bytesRead - before) / double(std::max<int64_t>(int64_t(state.iterations()), 1));
  state.counters["screen_rows"] = screen.rows();
  // The image ends at 65536 MiB; a figure well below that shows that paging never ran into the
  // end.
  state.counters["offset_reached_MiB"] = double(EditorViewCursorFileOffset(screen.view())) / (1 << 20);
}
BENCHMARK(BM_HexViewPageDownHeld)->Unit(benchmark::kMicrosecond);

void BM_HexViewRedrawFullScreen(benchmark::State& state) {
  HexScreen screen;
  for (auto _ : state) {
    ViewRedraw(screen.view());
    UiDispatchMessages();
  }
  state.counters["screen_rows"] = screen.rows();
}
BENCHMARK(BM_HexViewRedrawFullScreen)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace zova
