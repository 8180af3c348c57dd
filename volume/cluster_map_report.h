#pragma once
// The cluster list report ("Cluster Map Report", default "cluslist.txt"):
// one line "start count" per interval of the cluster map, in clusters or in
// bytes from the disk start, optionally only files or marked files, each
// with its owner's path on a line of its own after ";", optionally only
// inside sector ranges the user gave.
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "volume/cluster_map_hooks.h"
#include "volume/fs_view.h"

namespace zova {

constexpr char16_t kClusterReportFileName[] = u"cluslist.txt";
constexpr int32_t kClusterReportPathBytes = 768;
constexpr int32_t kClusterReportNameUnits = 260;

struct ClusterReportOptions {
  bool filesOnly = false;
  bool markedOnly = false;
  bool paths = false;
  bool inBytes = false;
};

enum class ClusterReportAnswer { kCancel, kOk, kRebuildMap };

// What the report dialog gives back: the created output file (a DOS
// handle), its name, the three check boxes and the sector ranges.
struct ClusterReportChoice {
  ClusterReportAnswer answer = ClusterReportAnswer::kCancel;
  bool somethingMarked = false;  // in: the first box reads "marked files only"
  bool numbered = false;         // in: the map has item numbers
  bool firstBox = false;         // "files only" / "marked files only"
  bool paths = false;
  bool inBytes = false;
  uint16_t handle = 0;
  char16_t fileName[kClusterReportNameUnits] = {};
  std::vector<ByteRange> ranges;
};

// Writes one line; false when the write failed.
using ReportLineSink = std::function<bool(std::string_view line)>;

struct ClusterReportResult {
  int64_t lines = 0;
  bool writeFailed = false;
  bool aborted = false;
};

// The report over the view's built map into the sink.
ClusterReportResult ClusterReportWrite(FsView& view, const ClusterReportOptions& options,
                                       std::span<const ByteRange> ranges, const ReportLineSink& sink);
// A path as it goes into the report: UTF-8, at most 768 bytes, with control
// characters written as "\xHH" so that a name cannot start a line of its own.
std::string ClusterReportPathText(const char16_t* path, int32_t length);
// The command: without a built map it asks for one first (build command with
// the report as its argument); else the dialog, then the report.
void FsViewClusterListReport(FsView& view, void* owner);

}  // namespace zova
