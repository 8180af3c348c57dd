/*
 * Turns a list of copied and unreadable ranges into text and hands it piece by piece to a sink.
 * CopyLogExportWrite joins neighbouring ranges and drives an Exporter through Header, then Group
 * for each joined range in list order, then Trailer, and stops at the first false. The Exporter
 * remembers where the last group ended, which shows the gaps, and which unit was last announced.
 * Offsets stay relative to the copied range until a line is about to be formatted, when srcofs is
 * added.
 */
#include "copy/copy_export.h"

#include <algorithm>

#include "base/dos_system.h"
#include "base/format.h"
#include "copy/copy_hooks.h"
#include "copy/copy_log_line.h"

namespace zova {
namespace {

constexpr uint32_t kProgressEvery = 100;
// The CopyLogWrite functions bound their output by kCopyLogLineBytes, not by this size, so this
// must not drop below that; the three-line map header has to fit as well.
constexpr int kLineBytes = 160;
// In the mapfile a line ends with LF alone, which the format language's
// "\n" would make CR LF.
constexpr char kMapHeader[] = "# current_pos  current_status\n0x%08Ix     %c\n#      pos        size  status\n";
constexpr char kMapLine[] = "0x%08Ix  0x%08Ix  %c\n";
constexpr char kBadLine[] = "%I %I\\n";

class Exporter {
 public:
  Exporter(CopyExportFormat format, const CopyExportSource& source, const CopyExportSink& sink)
      : format_(format), source_(source), sink_(sink) {}

  bool Header(const CopyRangeList& list, const CopyLogSummary& summary);
  bool Group(const CopyRange& group);
  bool Trailer(const CopyLogSummary& summary);

 private:
  bool Put(const char* text, int length) { return sink_(std::string_view(text, size_t(length))); }
  bool Mark(const char* word);
  bool CopyLogExportMapLine(MapStatus status, int64_t start, int64_t end);
  // reverse comes before runReverse here, the other way round than in CopyLogWriteRange; both are
  // bool, so a swap would still compile.
  bool CopyLogExportLine(CopyLogStatus status, bool reverse, bool runReverse, int64_t start, int64_t end);
  uint32_t UnitFor(int64_t start, int64_t end);

  CopyExportFormat format_;
  // Held by reference, as is the sink: both must outlive the Exporter.
  const CopyExportSource& source_;
  const CopyExportSink& sink_;
  uint32_t lineUnit_ = 0;  // the unit of the previous line, 0 before the first
  int64_t previousEnd_ = 0;
  int64_t highestEnd_ = 0;
};

bool Exporter::Mark(const char* word) {
  DateTimeRec now;
  DosGetDateTime(&now);
  char line[kLineBytes];
  return Put(line, CopyLogWriteMark(line, word, now));
}

bool Exporter::CopyLogExportMapLine(MapStatus status, int64_t start, int64_t end) {
  ArgRecord args;
  // The second number is a size, not an end: with srcofs 0, the range 0x200 to 0x600 gives 0x200
  // and 0x400.
  args.u64(uint64_t(source_.srcofs + start)).u64(uint64_t(end - start)).u32(uint8_t(status));
  char line[kLineBytes];
  return Put(line, FormatNarrow(line, kMapLine, args, kLineBytes - 1));
}

uint32_t Exporter::UnitFor(int64_t start, int64_t end) {
  // The device's sector size wins, then a log unit above 1, then whatever unit the previous line
  // used.
  uint32_t unit = source_.sectorUnit ? source_.sectorUnit : source_.logUnit > 1 ? source_.logUnit : lineUnit_;
  if (unit == 0) unit = 1;
  // Both ends must be whole multiples, so that the caller's divisions lose nothing. With unit 512,
  // 1024 to 1536 keeps 512, while 1000 to 1536 falls back to 1.
  return start % unit == 0 && end % unit == 0 ? unit : 1;
}

bool Exporter::CopyLogExportLine(CopyLogStatus status, bool reverse, bool runReverse, int64_t start, int64_t end) {
  const int64_t first = source_.srcofs + start, last = source_.srcofs + end;
  const uint32_t unit = UnitFor(first, last);
  char line[kLineBytes];
  // A unit line holds for the lines after it, so one is written just when the unit changes, and
  // before the line that needs it. The sink gets it before the same buffer is filled again.
  if (unit != lineUnit_ && !Put(line, CopyLogWriteUnit(line, unit))) return false;
  lineUnit_ = unit;
  if (format_ == CopyExportFormat::kSortedLog)
    return Put(line, CopyLogWriteRange(line, status, 0, first / unit, last / unit, runReverse, reverse));
  ArgRecord args;
  args.u64(uint64_t(first / unit)).u64(uint64_t((last - first) / unit));
  return Put(line, FormatNarrow(line, kBadLine, args, kLineBytes - 1));
}

bool Exporter::Header(const CopyRangeList& list, const CopyLogSummary& summary) {
  if (format_ == CopyExportFormat::kSortedLog) return Mark("EXPORT START");
  if (format_ != CopyExportFormat::kMapfile) return true;
  // A copy with nothing left to do is finished, as ddrescue marks one;
  // otherwise it is still copying.
  const bool finished = summary.complete && !(summary.pastcomplete && summary.badleft);
  ArgRecord args;
  args.u64(uint64_t(source_.srcofs + CopyMapCurrentPosition(list, summary, source_.srcsize)));
  args.u32(uint8_t(finished ? MapStatus::kFinished : MapStatus::kNonTried));
  char text[kLineBytes];
  return Put(text, FormatNarrow(text, kMapHeader, args, kLineBytes - 1));
}

bool Exporter::Group(const CopyRange& g) {
  // Any kind other than kReadError is written as copied.
  const bool error = g.kind == CopyRangeKind::kReadError;
  const bool gap = previousEnd_ < g.start;
  bool ok = true;
  switch (format_) {
    case CopyExportFormat::kMapfile:
      // A gap was never read: ddrescue is to try it as new.
      if (gap) ok = CopyLogExportMapLine(MapStatus::kNonTried, previousEnd_, g.start);
      ok = ok && CopyLogExportMapLine(error ? MapStatus::kBadSector : MapStatus::kFinished, g.start, g.end);
      break;
    case CopyExportFormat::kSortedLog:
      ok = CopyLogExportLine(error ? CopyLogStatus::kReadError : CopyLogStatus::kCopied, false, false, g.start, g.end);
      break;
    case CopyExportFormat::kBadRanges:
      if (gap) ok = CopyLogExportLine(CopyLogStatus::kSkipped, false, false, previousEnd_, g.start);
      if (ok && error) ok = CopyLogExportLine(CopyLogStatus::kReadError, false, false, g.start, g.end);
      break;
  }
  // Moved on after the switch, which needs the old value to find the gap before this group.
  previousEnd_ = g.end;
  highestEnd_ = std::max(highestEnd_, g.end);
  return ok;
}

bool Exporter::Trailer(const CopyLogSummary& s) {
  if (format_ == CopyExportFormat::kMapfile) {
    // What lies after the highest range (all of it for an empty list) was never tried.
    if (highestEnd_ >= source_.srcsize) return true;
    return CopyLogExportMapLine(MapStatus::kNonTried, highestEnd_, source_.srcsize);
  }
  if (format_ != CopyExportFormat::kSortedLog) return true;
  // An empty reached range gets no line, but the end mark still follows.
  if (s.reachedstart < s.reachedend &&
      !CopyLogExportLine(CopyLogStatus::kReached, s.lastreverse, s.lastrunreverse, s.reachedstart, s.reachedend))
    return false;
  return Mark("EXPORT END");
}

}  // namespace

int64_t CopyMapCurrentPosition(const CopyRangeList& list, const CopyLogSummary& s, int64_t srcsize) {
  if ((!s.complete && s.gapleft) || (s.pastcomplete && s.badleft)) return s.suggestofs;
  if (list.count() == 0) return s.lastreverse ? srcsize : 0;
  // Taken from items, not through at(), which the export walks: the last element counts as the
  // newest range, wherever it lies on the source.
  const CopyRange& newest = list.items.back();
  const int64_t at = s.lastreverse ? newest.start : newest.end;
  // A forward copy whose newest range ends at srcsize has no position after it, so the answer
  // wraps to 0.
  return at < srcsize ? at : 0;
}

bool CopyLogExportWrite(CopyExportFormat format, const CopyExportSource& source, const CopyRangeList& list,
                        const CopyLogSummary& summary, const CopyExportSink& sink, CopyProgress* progress) {
  Exporter out(format, source, sink);
  if (!out.Header(list, summary)) return false;
  uint32_t groupStart = 0;
  for (uint32_t i = 0; i < list.count(); ++i) {
    if (progress && i % kProgressEvery == 0) {
      // Widened first, because i * 100 would overflow 32 bits from i = 42949673.
      progress->SetPercent(int32_t(uint64_t(i) * 100 / list.count()));
      if (progress->PollAbort(nullptr)) return false;
    }
    const CopyRange& r = list.at(i);
    // A range is held back while the next one has its kind and starts at its end. Copied 0-100 and
    // 100-200 followed by an error 200-300 give two groups, 0-200 and 200-300.
    const bool continues = i + 1 < list.count() && list.at(i + 1).kind == r.kind && list.at(i + 1).start == r.end;
    if (continues) continue;
    if (!out.Group({list.at(groupStart).start, r.end, r.kind})) return false;
    groupStart = i + 1;
  }
  return out.Trailer(summary);
}

}  // namespace zova
