#pragma once
// Reading a copy log back: the ranges that were read without error or with
// a read error become a range list of offsets within the copied range, and
// a summary tells where the last run got to, whether everything has been
// passed and where a continued copy should go on.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "copy/copy_log_line.h"
#include "copy/copy_range_list.h"

namespace zova {

struct CopyLogSummary {
  bool ask = false;          // ask whether to load ranges outside the source (cleared once asked)
  bool loadoutside = false;  // the answer
  bool lastreverse = false;     // range direction mark of the last range line
  bool lastrunreverse = false;  // run direction mark of the last range line
  int64_t reachedstart = 0;  // the range the last run reached furthest, as offsets
  int64_t reachedend = 0;
  bool complete = false;      // copied and bad ranges together cover the whole size
  bool pastcomplete = false;  // range lines followed once the log was complete
  bool gapleft = false;       // uncovered parts remain beyond the reached position
  bool badleft = false;       // in a complete log, bad ranges remain beyond it
  int64_t suggestofs = 0;     // where to continue, with gapleft or badleft
};

enum class CopyLogBoundsAnswer { kLoad, kOmit, kCancel };

// Cuts a byte stream into lines at CR, LF or NUL; 1Ah ends the text. A line
// longer than the reader looks at keeps its first bytes; the rest up to its
// end is dropped, so that it can never pass for a line of its own.
class CopyLogLineSplitter {
 public:
  // Calls line for each complete line; false when line said stop.
  bool Feed(std::string_view bytes, const std::function<bool(std::string_view)>& line);
  // The last line when the text did not end with a line end.
  bool Finish(const std::function<bool(std::string_view)>& line);
  bool ended() const { return ended_; }

 private:
  std::string line_;
  bool overlong_ = false;
  bool ended_ = false;
};

// The reader, fed one line at a time. base: the first byte of the copied
// range on its source; size: its length. Ranges are clipped to the copied
// range; one that lay outside asks once (through ask) whether the log
// belongs to another source.
class CopyLogReader {
 public:
  CopyLogReader(int64_t base, int64_t size, uint32_t unit, CopyLogSummary& summary, CopyRangeList& list,
                std::function<CopyLogBoundsAnswer(CopyLogSummary&)> ask);
  // False when the read must fail: Cancel to the question, or a full list.
  bool Line(std::string_view line);
  // The summary's conclusions, after the last line.
  void Finish();
  uint32_t unit() const { return unit_; }

 private:
  bool Range(const CopyLogRangeLine& r);
  void Reach(const CopyLogRangeLine& r);
  bool Clip(int64_t& start, int64_t& end);
  void FindGap();
  void FindBad();

  int64_t base_;
  int64_t size_;
  uint32_t unit_;
  CopyLogSummary& summary_;
  CopyRangeList& list_;
  std::function<CopyLogBoundsAnswer(CopyLogSummary&)> ask_;
  bool newRun_ = true;
  int64_t reachedStart_ = 0;  // absolute
  int64_t reachedEnd_ = 0;
  int64_t lowestError_;  // offsets
  int64_t highestError_ = 0;
};

// Logs larger than this show a progress window while they are read.
constexpr int64_t kCopyLogProgressBytes = 0x100000;
constexpr uint32_t kCopyLogProgressLines = 100;

// Reads the whole log from the handle's current position into the list
// (emptied by the caller); unit is the unit in force, updated by "logsec="
// lines. False when the user aborted, answered Cancel, or the list was full.
bool CopyLogRead(void* owner, bool ask, int32_t handle, int64_t base, int64_t size, uint32_t& unit,
                 CopyLogSummary& summary, CopyRangeList& list);
// The question about ranges outside the source, asked once; later ranges
// get the remembered answer, and without an owner the answer is omit.
CopyLogBoundsAnswer CopyLogAskOutOfBounds(void* owner, CopyLogSummary& summary);

}  // namespace zova
