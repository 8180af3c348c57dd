#pragma once
// The places an editor window visited, in order: each a whole open-file
// record (object, view mode, position), so stepping back can reopen another
// object or view. An entry either opened its record's handle or shares the
// handle of the nearest earlier entry that did; the owner closes it.
#include <cstdint>
#include <vector>

#include "volume/file_ref.h"

namespace zova {

constexpr int32_t kNavHistoryMax = 1024;

struct NavHistoryEntry {
  FileRef place;
  std::vector<uint8_t> attached;  // the opening view's saved state
  uint32_t attachedLength = 0;    // 0: the record carries its own length
  bool ownsHandle = false;
};

class NavigationHistory {
 public:
  NavigationHistory();
  virtual ~NavigationHistory();
  NavigationHistory(const NavigationHistory&) = delete;
  NavigationHistory& operator=(const NavigationHistory&) = delete;

  // byLastMove: the direction back to the other of the last two places.
  virtual bool NavHistoryCanStep(bool byLastMove, bool forward) const;

  uint32_t context = 0;
  int32_t count = 0;
  int32_t current = -1;
  bool movedBack = false;
  std::vector<NavHistoryEntry> entries;  // count of them are used
};

// A new place after the current one; the places forward of it are dropped,
// and the oldest when the history is full.
void NavHistoryPush(NavigationHistory& history, const FileRef& ref, bool ownsHandle, std::vector<uint8_t> attached,
                    uint32_t attachedLength, uint32_t context);
// A copy of the current place that shares its handle; false without one.
bool NavHistoryPushCurrent(NavigationHistory& history);
bool NavHistoryStep(NavigationHistory& history, bool forward);
// The current place, or null when there is none or it names nothing.
FileRef* NavHistoryCurrent(NavigationHistory& history);
NavHistoryEntry* NavHistoryCurrentEntry(NavigationHistory& history);
// Removes the entries [from, to), closing the handles nobody shares any more.
void NavHistoryTruncate(NavigationHistory& history, int32_t from, int32_t to);

}  // namespace zova
