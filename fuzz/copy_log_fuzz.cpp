// A copy log and a sector-range file come from outside: whatever they hold,
// reading them must not crash, every range kept lies inside the copied
// range, the list keeps its invariant, and the exports walk it whole.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "copy/copy_export.h"
#include "copy/copy_log_read.h"
#include "copy/copy_segment.h"
#include "copy/sector_ranges.h"

// The same bytes go through two parsers. As a copy log they are split into lines for one reader,
// which fills the list and summary; the exports and the segment search then work on that list, so
// they follow the reading. As a sector-range file the text is cut at newlines again, into a vector
// of its own. A broken rule ends in abort.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  constexpr int64_t kBase = 4096, kSize = 1 << 20;
  zova::CopyLogSummary summary;
  summary.ask = true;
  zova::CopyRangeList list;
  zova::CopyLogReader reader(kBase, kSize, 512, summary, list,
                             [](zova::CopyLogSummary& s) {
                               s.ask = false;
                               return zova::CopyLogBoundsAnswer::kLoad;
                             });
  zova::CopyLogLineSplitter splitter;
  auto line = [&](std::string_view l) { return reader.Line(l); };
  // A log refused part-way skips reader.Finish, yet the checks below still run on whatever ranges
  // the list holds by then.
  if (splitter.Feed(text, line) && splitter.Finish(line)) reader.Finish();
  if (!list.Valid() || list.copiedTotal + list.errorTotal > kSize) std::abort();
  for (uint32_t i = 0; i < list.count(); ++i)
    if (list.at(i).start < 0 || list.at(i).end > kSize) std::abort();
  for (auto format : {zova::CopyExportFormat::kMapfile, zova::CopyExportFormat::kSortedLog,
                      zova::CopyExportFormat::kBadRanges})
    zova::CopyLogExportWrite(format, {kBase, kSize, 512, reader.unit()}, list, summary,
                             [](std::string_view) { return true; }, nullptr);
  zova::CopySegmentRules rules;
  rules.margin = 64 * 512;
  rules.cutMargins = true;
  for (bool reverse : {false, true}) {
    int64_t pos = reverse ? kSize : 0;
    zova::CopySegment s;
    std::vector<zova::CopySegment> deferred;
    // guard ends a search that would go on for ever. Each segment moves pos to its far edge: 1024
    // to 2048 gives 2048 going forward and 1024 in reverse.
    for (int guard = 0; guard < 100000 && zova::CopyLogNextSegment(rules, list, kSize, reverse, pos, s, &deferred);
         ++guard) {
      if (s.empty() || s.start < 0 || s.end > kSize) std::abort();
      pos = reverse ? s.start : s.end;
    }
  }
  int64_t unit = 512;
  std::vector<zova::SectorRange> ranges;
  size_t at = 0;
  // The <= also parses the empty piece after a final newline: "a\n" gives "a", then an empty line
  // at 2, and at becomes 3.
  while (at <= text.size()) {
    const size_t end = std::min(text.find('\n', at), text.size());
    zova::SectorRangesParseLine(text.substr(at, end - at), unit, ranges);
    at = end + 1;
  }
  for (const zova::SectorRange& r : ranges)
    if (r.end <= r.start) std::abort();
  return 0;
}
