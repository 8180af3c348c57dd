// "Export to Text File": the rendered lines of whole blocks, as the screen
// shows them (header line first), one text line per screen line.
#include <algorithm>
#include <cstring>

#include "base/dos_file.h"
#include "base/dos_wide.h"
#include "base/message_ids.h"
#include "device/ui/run_guarded_window.h"
#include "editor/ui/cell_sink.h"
#include "editor/ui/editor_messages.h"
#include "editor/ui/editor_view.h"
#include "ui/canvas.h"
#include "ui/file_dialog.h"
#include "ui/progress.h"

namespace zova {
namespace {

constexpr char16_t kDefaultName[] = u"export.txt";
constexpr char kExportMask[] = "*.txt";
constexpr char kLineEnd[] = "\r\n";
constexpr int32_t kExportLines = 10000;

// Collects rows as text lines instead of drawing them.
class EditorExportSink : public EditorCellSink {
 public:
  // The base gets no canvas, since nothing is drawn. The handle is borrowed, and
  // EditorViewExportText closes it.
  explicit EditorExportSink(uint16_t handle) : EditorCellSink(nullptr), handle_(handle) {}

  void DrawCells(int32_t x, int32_t line, const Cell* cells, int32_t rows, int32_t count) override {
    if (failed || x >= kEditorLineCells) return;
    for (int32_t r = 0; r < rows; ++r, ++line) {
      while (lineCounter < line && !failed) {
        Write(kLineEnd, 2);
        ++lineCounter;
      }
      char text[2 * kEditorLineCells];
      int32_t n = 0;
      for (int32_t i = 0; i < x; ++i) text[n++] = ' ';
      for (int32_t i = 0; i < count && x + i < kEditorLineCells; ++i) {
        const uint8_t ch = cells[i].ch;
        // Empty cells become blanks, so those at the end of a row are trimmed with the other
        // trailing blanks.
        text[n++] = ch == kEmptyCellChar || ch == 0 ? ' ' : char(ch);
      }
      while (n > 0 && text[n - 1] == ' ') --n;
      Write(text, n);
    }
  }
  // Cleared areas need no output, as a line nobody draws on comes out empty.
  void ClearRect(const Rect&, uint8_t) override {}

  // Ends the block's last line, because DrawCells puts breaks before lines and not after them.
  void Flush() {
    if (!failed) Write(kLineEnd, 2);
  }

  // The line within the current block that the file has reached; EditorExportRows resets it for
  // each block.
  int32_t lineCounter = 0;
  bool failed = false;

 private:
  void Write(const char* bytes, int32_t n) {
    if (n <= 0) return;
    uint32_t written = 0;
    // A short write counts as a failure too. The flag is not reset, so it stops all further
    // output.
    if (!DosWriteHandle(handle_, bytes, uint32_t(n), &written) || written != uint32_t(n)) failed = true;
  }

  uint16_t handle_;
};

int32_t PercentOf(int64_t done, int64_t total) { return total > 0 ? int32_t(done * 100 / total) : 100; }

struct ExportContext {
  EditorView* view;
  EditorExportSink* sink;
  int64_t next;
  int64_t last;
  bool aborted = false;
};

// Runs under DevRunGuarded and returns 1 even when it stops early; the outcome is left in the
// context and the sink.
int32_t EditorExportRows(DeviceObject& device, void* data) {
  ExportContext& c = *static_cast<ExportContext*>(data);
  Progress* progress = DevAttachedProgress(device);
  if (progress) ProgressSetAbortQuestion(progress, 0);
  const int64_t first = c.next;
  const Rect clip = MakeRect(0, 0, kEditorLineCells, kExportLines);
  Cell cells[kEditorLineCells];
  for (; c.next <= c.last; ++c.next) {
    if (progress) {
      // Measured from the first block exported: for blocks 10 to 13, starting block 12 shows 2 of
      // 4, or 50 percent.
      ProgressSetPercent(progress, PercentOf(c.next - first, c.last - first + 1));
      if (ProgressQueryAbort(progress)) {
        c.aborted = true;
        break;
      }
    }
    int32_t line = 0;
    Rect deferred{};
    if (!EditorViewRenderBlock(c.view, *c.sink, clip, cells, kReadFull, c.next, true, line, deferred) ||
        c.sink->failed) {
      c.aborted = true;
      break;
    }
    c.sink->Flush();
    c.sink->lineCounter = 0;
  }
  return 1;
}

}  // namespace

void EditorViewExportText(EditorView* view, View* window) {
  if (!EditorViewHasPosition(view) || !view->dataRef->device) return;
  int64_t first = view->currentBlock.number;
  int64_t last = first;
  // A selection is widened to whole blocks, both ends included; without one, just the current
  // block is exported.
  if (!EditorViewSelectionEmpty(view)) {
    first = view->selectionStart.block;
    last = view->selectionEnd.block;
  }
  char16_t path[kFilePathMax + 1] = {};
  // The size is in bytes and includes the terminating zero.
  std::memcpy(path, kDefaultName, sizeof kDefaultName);
  if (!FileDialogRun(window, path, kExportMask, kMsgWriteToFile, kFileDlgSave)) return;
  const int handle = DosCreateWide(path, 0);
  if (handle < 0) {
    EditorShowError(window, kMsgCouldNotCreate, path);
    return;
  }
  EditorExportSink sink{uint16_t(handle)};
  ExportContext context{view, &sink, first, last};
  Progress* progress = nullptr;
  DevRunGuarded(*view->dataRef->device, EditorExportRows, &context, &progress, kGuardAttachProgress);
  DosCloseHandle(uint16_t(handle));
  // Only write errors are reported here; stopping from the progress window ends without a message.
  if (sink.failed) EditorShowError(window, kMsgCouldNotWriteTo, path);
}

}  // namespace zova
