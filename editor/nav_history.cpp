#include "editor/nav_history.h"

#include <algorithm>

namespace zova {
namespace {

bool NamesObject(const FileRef& ref) { return ref.handle && ref.viewMode != 0; }

bool CanStep(const NavigationHistory& h, bool forward) {
  return forward ? h.current + 1 < h.count : h.current > 0;
}

}  // namespace

// The views hold pointers to the entries' records: the table never moves.
NavigationHistory::NavigationHistory() { entries.reserve(kNavHistoryMax); }

NavigationHistory::~NavigationHistory() { NavHistoryTruncate(*this, 0, count); }

bool NavigationHistory::NavHistoryCanStep(bool byLastMove, bool forward) const {
  return CanStep(*this, byLastMove ? movedBack : forward);
}

void NavHistoryPush(NavigationHistory& h, const FileRef& ref, bool ownsHandle, std::vector<uint8_t> attached,
                    uint32_t attachedLength, uint32_t context) {
  if (context) h.context = context;
  ++h.current;
  h.movedBack = false;
  if (h.current < h.count) NavHistoryTruncate(h, h.current, h.count);
  if (h.count >= kNavHistoryMax) NavHistoryTruncate(h, 0, 1);
  if (int32_t(h.entries.size()) <= h.current) h.entries.resize(size_t(h.current) + 1);
  NavHistoryEntry& e = h.entries[size_t(h.current)];
  e.place = ref;
  e.attached = std::move(attached);
  e.attachedLength = attachedLength;
  e.ownsHandle = ownsHandle;
  h.count = h.current + 1;
}

bool NavHistoryPushCurrent(NavigationHistory& h) {
  const FileRef* place = NavHistoryCurrent(h);
  if (!place) return false;
  const FileRef copy = *place;
  NavHistoryPush(h, copy, false, {}, 0, 0);
  return true;
}

bool NavHistoryStep(NavigationHistory& h, bool forward) {
  if (!CanStep(h, forward)) return false;
  h.current += forward ? 1 : -1;
  h.movedBack = !forward;
  return true;
}

NavHistoryEntry* NavHistoryCurrentEntry(NavigationHistory& h) {
  if (h.current < 0 || h.current >= h.count) return nullptr;
  NavHistoryEntry& e = h.entries[size_t(h.current)];
  return NamesObject(e.place) ? &e : nullptr;
}

FileRef* NavHistoryCurrent(NavigationHistory& h) {
  NavHistoryEntry* e = NavHistoryCurrentEntry(h);
  return e ? &e->place : nullptr;
}

void NavHistoryTruncate(NavigationHistory& h, int32_t from, int32_t to) {
  to = std::min(to, h.count);
  from = std::max(from, 0);
  if (from >= to) return;
  NavHistoryEntry* follower = to < h.count ? &h.entries[size_t(to)] : nullptr;
  bool keptSharer = follower && !follower->ownsHandle;
  for (int32_t i = to - 1; i >= from; --i) {
    NavHistoryEntry& e = h.entries[size_t(i)];
    if (e.ownsHandle && !keptSharer) {
      FileRefClose(e.place);
    } else {
      // The first entry kept behind the range shares this handle: it owns it now.
      if (e.ownsHandle) follower->ownsHandle = true;
      FileRefClear(e.place);
    }
    if (e.ownsHandle) keptSharer = false;
    e.attached.clear();
    e.attachedLength = 0;
    e.ownsHandle = false;
  }
  std::move(h.entries.begin() + to, h.entries.begin() + h.count, h.entries.begin() + from);
  const int32_t removed = to - from;
  for (int32_t i = h.count - removed; i < h.count; ++i) h.entries[size_t(i)] = NavHistoryEntry{};
  if (h.current >= to)
    h.current -= removed;
  else if (h.current >= from)
    h.current = from;
  h.count -= removed;
}

}  // namespace zova
