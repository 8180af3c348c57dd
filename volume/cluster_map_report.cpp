#include "volume/cluster_map_report.h"

#include <algorithm>
#include <cstdio>

#include "base/dos_file.h"
#include "base/dos_line.h"
#include "base/message_ids.h"
#include "base/path_shorten.h"
#include "base/utf.h"
#include "volume/cluster_map.h"
#include "volume/file_ref.h"
#include "volume/vfs_marks.h"
#include "volume/vfs_node_text.h"
#include "volume/volume_views.h"

namespace zova {

namespace {

constexpr int32_t kOwnerOpenMode = 384;
constexpr int32_t kProgressStep = 256;  // intervals between progress updates
constexpr int32_t kPathUnits = 259;
constexpr char16_t kFirstPrintable = 0x20;
constexpr char16_t kDelete = 0x7F;

// An interval and what the report says of its owner.
struct Row {
  int64_t start = 0;
  int64_t count = 0;
  bool keep = true;
  std::string path;
};

class Report {
 public:
  Report(FsView& view, const ClusterReportOptions& options, const ReportLineSink& sink)
      : view_(view), map_(*view.clusterMap), options_(options), sink_(sink) {}

  ClusterReportResult Run(std::span<const ByteRange> ranges) {
    if (ranges.empty())
      WalkFrom(0, INT64_MAX, [&](int32_t p) { return Share(p); });
    for (size_t r = 0; r < ranges.size() && !Stopped(); ++r) WalkRange(ranges[r], r, ranges.size());
    if (!Stopped()) Flush();
    return result_;
  }

 private:
  bool Stopped() const { return result_.aborted || result_.writeFailed; }
  int32_t Share(int32_t position) const { return int32_t(int64_t(position + 1) * 100 / std::max(1, map_.Count())); }

  void WalkRange(const ByteRange& range, size_t index, size_t total) {
    const int64_t area = view_.clusterAreaStart;
    const int64_t size = view_.clusterSize;
    if (range.end <= area || size <= 0) return;
    const int64_t first = range.start < area ? 0 : (range.start - area) / size + view_.firstCluster;
    const int64_t end = (range.end - area + size - 1) / size + view_.firstCluster;
    // A range that begins in a free stretch still lists the intervals that
    // start later inside it.
    const IntervalFind f = map_.IntervalListFind(first);
    const int32_t from = f.position >= 0 ? f.position : map_.IntervalListInsertPos(first);
    WalkFrom(from, end, [&](int32_t p) {
      const int64_t start = map_.IntervalListEntryValue(map_.IntervalListAt(p), 0);
      const int64_t inRange = end > first ? std::clamp<int64_t>((start - first) * 100 / (end - first), 0, 100) : 100;
      const int32_t ranged = int32_t((int64_t(index) * 100 + inRange) / int64_t(total));
      return std::max(Share(p), ranged);
    });
  }

  template <typename PercentOf>
  void WalkFrom(int32_t from, int64_t end, const PercentOf& percent) {
    for (int32_t p = from; p < map_.Count() && !Stopped(); ++p) {
      Row row;
      int64_t owner = 0;
      row.start = map_.IntervalListGet(map_.IntervalListAt(p), &row.count, &owner);
      if (row.start >= end) return;
      if (options_.paths || options_.filesOnly) Resolve(owner, row);
      if (row.keep) Emit(row);
      if (++work_ % kProgressStep != 0) continue;
      Views().ProgressText(view_.progressWindow, kMsgReport, nullptr, percent(p));
      if (Views().ProgressAbort(view_.progressWindow, true)) result_.aborted = true;
    }
  }

  void Resolve(int64_t owner, Row& row) {
    if (!view_.itemNumbers.HasLow()) return ResolveByCluster(row);
    VfsItemId item;
    if (!FsViewOwnerToItem(view_, owner & kOwnerKeyMask, item)) return;
    if (VfsItemIsNode(item) && options_.filesOnly) row.keep = false;
    if (options_.markedOnly && VfsItemMarkKind(view_, item) != kVfsWhollyMarked) row.keep = false;
    if (!row.keep || !options_.paths) return;
    char16_t path[kPathUnits + 1] = {};
    int32_t n = 0;
    if (VfsItemIsNode(item)) {
      n = VfsItemPath(view_, item, path, true, kPathUnits);
    } else {
      FileRef file;
      int32_t room = kPathUnits;
      if (view_.FsViewItemInfo(item, path, room, kOwnerOpenMode, &file, 0)) n = kPathUnits - room;
      FileRefClose(file);
    }
    row.path = ClusterReportPathText(path, n);
  }

  // A map without item numbers (a volume's own map): the volume opens the
  // owner at the cluster.
  void ResolveByCluster(Row& row) {
    char16_t path[kPathUnits + 1] = {};
    FileRef file;
    OwnerOpen open{path, kPathUnits, kOwnerOpenMode, &file, 0};
    int32_t cursor = -1;
    view_.FsViewClusterOwner(0, cursor, row.start, open);
    if (file.handle && file.viewMode) {
      if (options_.filesOnly && file.reader->HandleTypeFlags(file.handle) == 0) row.keep = false;
      row.path = ClusterReportPathText(path, int32_t(std::char_traits<char16_t>::length(path)));
    }
    FileRefClose(file);
  }

  void Emit(const Row& row) {
    if (options_.paths) {
      Line(row.start, row.count);
      Write(";" + row.path);
      return;
    }
    if (pending_ && row.start <= pendingEnd_) {
      pendingEnd_ = std::max(pendingEnd_, row.start + row.count);
      return;
    }
    Flush();
    pending_ = true;
    pendingStart_ = row.start;
    pendingEnd_ = row.start + row.count;
  }

  void Flush() {
    if (!pending_) return;
    pending_ = false;
    Line(pendingStart_, pendingEnd_ - pendingStart_);
  }

  void Line(int64_t start, int64_t count) {
    if (options_.inBytes) {
      start = (start - view_.firstCluster) * view_.clusterSize + view_.clusterAreaStart;
      count *= view_.clusterSize;
    }
    char text[48];
    const int n = std::snprintf(text, sizeof text, "%lld %lld", static_cast<long long>(start),
                                static_cast<long long>(count));
    Write(std::string_view(text, size_t(n)));
  }

  void Write(std::string_view line) {
    if (Stopped()) return;
    if (!sink_(line)) {
      result_.writeFailed = true;
      return;
    }
    ++result_.lines;
  }

  FsView& view_;
  const IntervalList& map_;
  ClusterReportOptions options_;
  const ReportLineSink& sink_;
  int32_t work_ = 0;
  bool pending_ = false;
  int64_t pendingStart_ = 0;
  int64_t pendingEnd_ = 0;
  ClusterReportResult result_;
};

bool MapReady(FsView& view) {
  IntervalList* map = view.FsViewClusterMap();
  return view.FsViewHasClusterMap() && map && map->Count() > 0;
}

}  // namespace

std::string ClusterReportPathText(const char16_t* path, int32_t length) {
  std::u16string safe;
  for (int32_t i = 0; i < length && path[i]; ++i) {
    const char16_t c = path[i];
    if (c >= kFirstPrintable && c != kDelete) {
      safe += c;
      continue;
    }
    char escaped[8];
    std::snprintf(escaped, sizeof escaped, "\\x%02X", unsigned(c));
    for (const char* e = escaped; *e; ++e) safe += char16_t(*e);
  }
  std::string out(size_t(kClusterReportPathBytes) + 1, '\0');
  // Cut on a whole character: the converter stops rather than split one.
  const int n = WideToUtf8(safe.c_str(), out.data(), int(safe.size()), kClusterReportPathBytes);
  out.resize(size_t(std::max(0, n)));
  return out;
}

ClusterReportResult ClusterReportWrite(FsView& view, const ClusterReportOptions& options,
                                       std::span<const ByteRange> ranges, const ReportLineSink& sink) {
  if (!MapReady(view)) return ClusterReportResult{};
  return Report(view, options, sink).Run(ranges);
}

void FsViewClusterListReport(FsView& view, void* owner) {
  if (!MapReady(view)) {
    Views().PostCommand(kCmdBuildClusterMap, kCmdClusterMapReport);
    return;
  }
  ClusterReportChoice choice;
  choice.somethingMarked = VfsNodeMarkKind(view, kVfsVolumeNode) > 0;
  choice.numbered = view.itemNumbers.HasLow();
  if (!MapHooks().ClusterReportDialog(view, owner, choice)) choice.answer = ClusterReportAnswer::kCancel;
  if (choice.answer == ClusterReportAnswer::kRebuildMap) {
    Views().PostCommand(kCmdBuildClusterMap, kCmdClusterMapReport);
    return;
  }
  if (choice.answer != ClusterReportAnswer::kOk || choice.handle == 0) return;
  ClusterReportOptions options;
  options.filesOnly = choice.firstBox;
  options.markedOnly = choice.firstBox && choice.somethingMarked;
  options.paths = choice.paths;
  options.inBytes = choice.inBytes;
  const uint16_t handle = choice.handle;
  const ReportLineSink sink = [handle](std::string_view line) {
    return DosWriteLine(handle, line.data(), int(line.size()));
  };
  ClusterReportResult result;
  const auto work = [&] {
    result = ClusterReportWrite(view, options, choice.ranges, sink);
    return int32_t(0);
  };
  if (view.device)
    Views().RunGuarded(*view.device, work, &view.progressWindow);
  else
    work();
  DosCloseHandle(handle);
  if (result.writeFailed) MapHooks().ShowError(owner, kMsgCouldNotWriteTo, choice.fileName);
}

}  // namespace zova
