/*
 * Turns the bytes of a copy log into a range list and a summary. CopyLogRead reads chunks from the
 * handle and feeds the splitter, which passes lines on to the reader; the reader keeps the unit in
 * force, how far the newest run got and what is covered so far. The summary is shared with the
 * bounds question, which remembers its answer there. The splitter's Finish has to come before the
 * reader's, since a last line without a line end still counts.
 */
#include "copy/copy_log_read.h"

#include <algorithm>
#include <vector>

#include "base/dos_file.h"
#include "copy/copy_hooks.h"
#include "device/change_questions.h"

namespace zova {
namespace {

// A CR LF pair ends two lines, the second of them empty, so whatever receives the lines must cope
// with empty text.
constexpr char kLineEnds[] = {'\r', '\n', '\0'};
constexpr char kEndOfText = 0x1A;
constexpr uint32_t kReadChunkBytes = 65536;
constexpr const char kOutOfBoundsQuestion[] =
    "Some extents are beyond the source bounds and will be omitted.\nA different source is probably selected.\n"
    "Do you wish to load extents beyond the source bounds?";
constexpr const char kReadingText[] = "Reading copy log...";

bool IsLineEnd(char c) { return std::find(std::begin(kLineEnds), std::end(kLineEnds), c) != std::end(kLineEnds); }

}  // namespace

// A line cut by the end of a chunk waits in line_ for the next call; one cut by 1Ah waits there
// for Finish.
bool CopyLogLineSplitter::Feed(std::string_view bytes, const std::function<bool(std::string_view)>& line) {
  for (size_t i = 0; i < bytes.size() && !ended_; ++i) {
    const char c = bytes[i];
    if (c == kEndOfText) {
      ended_ = true;
      break;
    }
    if (IsLineEnd(c)) {
      const bool go = line(line_);
      line_.clear();
      overlong_ = false;
      if (!go) return false;
      continue;
    }
    if (line_.size() < kCopyLogReadLineBytes)
      line_.push_back(c);
    else
      overlong_ = true;
  }
  return true;
}

bool CopyLogLineSplitter::Finish(const std::function<bool(std::string_view)>& line) {
  ended_ = true;
  if (line_.empty()) return true;
  const bool go = line(line_);
  line_.clear();
  return go;
}

// The error bounds start at size and 0, so that both tests in FindBad fail while no bad range was
// added: the reached offsets they are compared with are clamped to 0..size.
CopyLogReader::CopyLogReader(int64_t base, int64_t size, uint32_t unit, CopyLogSummary& summary,
                             CopyRangeList& list, std::function<CopyLogBoundsAnswer(CopyLogSummary&)> ask)
    : base_(base), size_(size), unit_(unit), summary_(summary), list_(list), ask_(std::move(ask)),
      lowestError_(size) {
  const bool askFlag = summary.ask;
  summary = CopyLogSummary{};
  summary.ask = askFlag;
}

bool CopyLogReader::Line(std::string_view line) {
  CopyLogRangeLine r;
  if (!CopyLogParseRange(unit_, line, r)) {
    uint32_t unit = 0;
    if (CopyLogParseUnit(line, unit))
      unit_ = unit;
    else if (CopyLogIsStartLine(line))
      newRun_ = true;
    return true;
  }
  // Leaves before Reach, so a skipped range changes neither the direction marks nor the reached
  // position.
  if (r.status == char(CopyLogStatus::kSkipped)) return true;
  summary_.lastreverse = r.reverse;
  summary_.lastrunreverse = r.runReverse;
  if (r.status == char(CopyLogStatus::kReached)) {
    // Makes Reach take this line whatever the run had reached before.
    newRun_ = true;
    if (summary_.complete) summary_.pastcomplete = true;
  }
  Reach(r);
  if (r.status != char(CopyLogStatus::kCopied) && r.status != char(CopyLogStatus::kReadError)) return true;
  return Range(r);
}

void CopyLogReader::Reach(const CopyLogRangeLine& r) {
  // Positions here are absolute and not clipped. Once a forward run has reached 0-300, the range
  // 300-301 is taken because 301 > 300, while a later 100-200 of the same run is not.
  const bool take = newRun_ || (r.runReverse ? r.start < reachedStart_ : r.end > reachedEnd_);
  if (take) {
    reachedStart_ = r.start;
    reachedEnd_ = r.end;
  }
  newRun_ = false;
}

// Offsets within the copied range, clipped to it: parts outside the source
// can never be copied, and counting them would make an incomplete log look
// complete. A range that lay outside asks once whether to go on.
bool CopyLogReader::Clip(int64_t& start, int64_t& end) {
  const bool outside = start < base_ || end > base_ + size_;
  if (outside && ask_ && ask_(summary_) == CopyLogBoundsAnswer::kCancel) return false;
  start = std::max(start, base_) - base_;
  end = std::min(end, base_ + size_) - base_;
  return true;
}

bool CopyLogReader::Range(const CopyLogRangeLine& r) {
  int64_t start = r.start, end = r.end;
  // An empty range is dropped before Clip, so that it can't raise the question.
  if (end <= start) return true;
  if (!Clip(start, end)) return false;
  // Empty by now means wholly outside: with base 1000 and size 200, 1200-1210 becomes 200-200.
  if (end <= start) return true;
  const CopyRangeKind kind =
      r.status == char(CopyLogStatus::kCopied) ? CopyRangeKind::kCopied : CopyRangeKind::kReadError;
  if (!CopyRangeListAdd(list_, kind, start, end)) return false;
  if (kind == CopyRangeKind::kReadError) {
    lowestError_ = std::min(lowestError_, start);
    highestError_ = std::max(highestError_, end);
  }
  // Tested before the totals, so the range that completes the log does not itself count as past
  // it.
  if (summary_.complete)
    summary_.pastcomplete = true;
  else if (list_.copiedTotal + list_.errorTotal >= size_)
    summary_.complete = true;
  return true;
}

void CopyLogReader::Finish() {
  // Nothing was reached at all. If the last start line follows an earlier run, that run's position
  // is still held and is used below.
  if (newRun_ && reachedStart_ >= reachedEnd_) return;
  summary_.reachedstart = std::clamp(reachedStart_ - base_, int64_t(0), size_);
  summary_.reachedend = std::clamp(reachedEnd_ - base_, int64_t(0), size_);
  if (!summary_.complete)
    FindGap();
  else if (summary_.pastcomplete && list_.errorTotal > 0)
    FindBad();
}

// Whether uncovered space remains beyond the reached position, walking
// from the far end of the run's direction towards it.
void CopyLogReader::FindGap() {
  // Relies on the list being in ascending order; read errors count as covered, just like copied
  // ranges. With size 1000 and a forward run that covered 0-400, walked starts at 1000, the last
  // range ends at 400, and so there is a gap and suggestofs is 400.
  const CopyLogSummary& s = summary_;
  bool gap = false;
  if (s.lastrunreverse) {
    int64_t walked = 0;
    for (uint32_t i = 0; i < list_.count() && walked < s.reachedstart && !gap; ++i) {
      if (list_.at(i).start > walked)
        gap = true;
      else
        walked = std::max(walked, list_.at(i).end);
    }
    // The loop can also run out of ranges without meeting a hole, as with an empty list; walked
    // then falls short of the reached position.
    if (gap || (walked < s.reachedstart && walked < size_)) {
      summary_.gapleft = true;
      summary_.suggestofs = s.reachedstart;
    }
    return;
  }
  int64_t walked = size_;
  for (uint32_t i = list_.count(); i > 0 && walked > s.reachedend && !gap; --i) {
    if (list_.at(i - 1).end < walked)
      gap = true;
    else
      walked = std::min(walked, list_.at(i - 1).start);
  }
  if (gap || (walked > s.reachedend && walked > 0)) {
    summary_.gapleft = true;
    summary_.suggestofs = s.reachedend;
  }
}

void CopyLogReader::FindBad() {
  const CopyLogSummary& s = summary_;
  if (s.lastrunreverse ? lowestError_ < s.reachedstart && s.reachedstart > 0
                       : highestError_ > s.reachedend && s.reachedend < size_) {
    summary_.badleft = true;
    summary_.suggestofs = s.lastrunreverse ? s.reachedstart : s.reachedend;
  }
}

CopyLogBoundsAnswer CopyLogAskOutOfBounds(void* owner, CopyLogSummary& summary) {
  if (!summary.ask || !owner) return summary.loadoutside ? CopyLogBoundsAnswer::kLoad : CopyLogBoundsAnswer::kOmit;
  const int32_t answer = CopyAsk(owner, TextPtr(kOutOfBoundsQuestion), nullptr, kCopyAskYesNoCancel);
  // Any other answer counts as Cancel and leaves ask set, as no choice was made.
  if (answer != kAnswerYes && answer != kAnswerNo) return CopyLogBoundsAnswer::kCancel;
  summary.loadoutside = answer == kAnswerYes;
  summary.ask = false;
  return summary.loadoutside ? CopyLogBoundsAnswer::kLoad : CopyLogBoundsAnswer::kOmit;
}

bool CopyLogRead(void* owner, bool ask, int32_t handle, int64_t base, int64_t size, uint32_t& unit,
                 CopyLogSummary& summary, CopyRangeList& list) {
  // Has to be set before the reader is built, whose constructor resets the summary but carries
  // this flag over.
  summary.ask = ask;
  CopyLogReader reader(base, size, unit, summary, list,
                       [owner](CopyLogSummary& s) { return CopyLogAskOutOfBounds(owner, s); });
  const int64_t fileSize = DosFileSizeHandle(uint16_t(handle));
  std::unique_ptr<CopyProgress> progress;
  if (fileSize > kCopyLogProgressBytes) progress = CopyProgressOpen(owner, 0);
  int64_t position = 0;
  uint32_t lines = 0;
  bool aborted = false;
  auto line = [&](std::string_view text) {
    // Progress exists only for large files, so fileSize can't be 0 in the division below. The
    // position moves by whole chunks: the first one of a 2 MiB file shows 65536 * 100 / 2097152 =
    // 3 percent.
    if (progress && ++lines % kCopyLogProgressLines == 0) {
      ArgRecord none;
      progress->SetText(TextPtr(kReadingText), none, int32_t(position * 100 / fileSize));
      if (progress->PollAbort(nullptr)) {
        aborted = true;
        return false;
      }
    }
    return reader.Line(text);
  };
  CopyLogLineSplitter splitter;
  std::vector<char> chunk(kReadChunkBytes);
  while (!splitter.ended()) {
    uint32_t got = 0;
    if (!DosReadHandle(uint16_t(handle), chunk.data(), kReadChunkBytes, &got)) break;
    if (got == 0) break;
    position += got;
    if (!splitter.Feed(std::string_view(chunk.data(), got), line)) return false;
  }
  if (!splitter.Finish(line) || aborted) return false;
  reader.Finish();
  // The caller's unit changes on success alone.
  unit = reader.unit();
  return true;
}

}  // namespace zova
