#include "volume/cluster_map_dump.h"

#include <algorithm>

#include "volume/file_ref.h"

namespace zova {

namespace {

constexpr char kDumpFailedText[] = "Could not dump data.";

}  // namespace

void ExtentRangesAdd(std::vector<ByteRange>& ranges, ByteRange range) {
  if (range.end <= range.start) return;
  auto next = std::upper_bound(ranges.begin(), ranges.end(), range.start,
                               [](int64_t start, const ByteRange& r) { return start < r.start; });
  if (next != ranges.begin()) {
    ByteRange& before = *(next - 1);
    if (before.start == range.start) return;
    if (range.start <= before.end) {
      before.end = std::max(before.end, range.end);
      if (next != ranges.end()) before.end = std::min(before.end, next->start);
      return;
    }
  }
  if (next != ranges.end()) range.end = std::min(range.end, next->start);
  ranges.insert(next, range);
}

std::vector<ByteRange> FileRefDeviceRanges(const FileRef& file) {
  std::vector<ByteRange> ranges;
  if (!file.reader) return ranges;
  ReaderRun run;
  for (int32_t i = 0; file.reader->FsReaderGetRun(file.handle, i, run); ++i, run = ReaderRun()) {
    if (run.length <= 0 || run.devPos == -1) continue;
    ExtentRangesAdd(ranges, {run.devPos, run.devPos + run.length});
  }
  return ranges;
}

void FsViewDumpToVirtualRaid(FsView& view, void* owner, bool hole) {
  if (!view.device || !view.editorFile) return;
  const std::vector<ByteRange> ranges = FileRefDeviceRanges(*view.editorFile);
  bool cancelled = false;
  if (MapHooks().DumpRanges(*view.device, owner, ranges, hole, cancelled) || cancelled) return;
  MapHooks().ShowError(owner, TextPtr(kDumpFailedText), nullptr);
}

}  // namespace zova
