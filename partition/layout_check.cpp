#include <vector>

#include "partition/insert.h"
#include "partition/rebuild.h"

namespace zova {
namespace {

constexpr int64_t kChainOverlapBytes = 63;

bool IsTopLevel(const PartitionRecord& r) { return PartIsListed(r) && r.entry.parent <= 0; }

// One level of the check: records placed one after the other from a cursor.
class LevelCheck {
 public:
  LevelCheck(PartitionModel& m, int32_t parent, int64_t cursor) : m_(m), parent_(parent), cursor_(cursor) {}

  // Overlap and gap rules for the next record; false when a gap row failed.
  bool Place(int32_t index) {
    const int64_t start = m_.records[index].start;
    if (start < cursor_) {
      if (previous_ >= 0) PartMarkEntryError(m_, previous_, false, true, true);
      PartMarkEntryError(m_, index, true, false, true);
      m_.layoutConflict = 1;
    } else if (!Gap(start)) {
      return false;
    }
    return true;
  }

  // A gap row up to end when the space exceeds a granule.
  bool Gap(int64_t end) {
    if (cursor_ + m_.granule >= end) return true;
    if (cursor_ < 0 || cursor_ >= m_.deviceSize) {
      m_.layoutConflict = 1;
      return true;
    }
    lastGap_ = PartInsertGap(m_, parent_, cursor_, end - cursor_);
    return lastGap_ >= 0;
  }

  // The end rule against the end of the enclosing record.
  bool Close(int64_t end, bool markLast = true) {
    if (cursor_ > end) {
      if (markLast && previous_ >= 0) PartMarkEntryError(m_, previous_, false, true, true);
      m_.layoutConflict = 1;
      return true;
    }
    return Gap(end);
  }

  void Advance(int32_t index, int64_t end) {
    previous_ = index;
    cursor_ = end;
  }

  int64_t cursor() const { return cursor_; }
  int32_t previous() const { return previous_; }
  int32_t lastGap() const { return lastGap_; }

 private:
  PartitionModel& m_;
  int32_t parent_;
  int64_t cursor_;
  int32_t previous_ = -1;
  int32_t lastGap_ = -1;
};

bool TableDamaged(const PartTablePart& t, bool checkCopy) {
  if (!CopyStateStrict(t.tableState) || t.tableErrors || t.unreadable) return true;
  return checkCopy && t.copyState != kCopyAbsent && !CopyStateStrict(t.copyState);
}

bool HasChild(const PartTablePart& t) {
  for (int32_t c : t.childPerSlot)
    if (c >= 0) return true;
  return false;
}

class LayoutCheck {
 public:
  LayoutCheck(PartitionModel& m) : m_(m), order_(m.treeOrder) {}

  bool Run(int64_t chsEnd, int64_t lastGranuleStart) {
    const int64_t ss = m_.sectorSize;
    LevelCheck top(m_, 0, ss);
    const size_t n = order_.size();
    int32_t protective = -1;
    for (size_t k = 1; k < n; ++k) {
      const int32_t i = order_[k];
      if (!IsTopLevel(m_.records[i])) continue;
      // The MBR entries of a hybrid layout lie in the area the GPT
      // describes; the protective entry does not conflict with them.
      if (protective >= 0 && Covers(protective, i)) continue;
      if (!top.Place(i)) return false;
      top.Advance(i, PartTopRecordEnd(m_, i));
      if (m_.records[i].kind == kKindGpt) protective = i;
      if (m_.records[i].rowClass != kRowTable) continue;
      if (TableDamaged(m_.records[i].table, true)) m_.damagedStructure = 1;
      if (!Inner(i, k)) return false;
    }
    if (m_.deviceSize < top.cursor()) {
      if (top.previous() >= 0) PartMarkEntryError(m_, top.previous(), false, true, true);
      m_.layoutConflict = 1;
    } else {
      const int32_t before = top.lastGap();
      if (!top.Gap(m_.deviceSize)) return false;
      if (top.lastGap() != before) {
        PartitionRecord& gap = m_.records[top.lastGap()];
        if (gap.start == chsEnd || gap.start == lastGranuleStart) gap.kind = kKindSurplus;
      }
    }
    for (int32_t i = 1; i < m_.RecordCount(); ++i) {
      const PartitionRecord& r = m_.records[i];
      if (!PartIsListed(r) || PartRecordEnd(m_, i) <= m_.deviceSize) continue;
      PartMarkEntryError(m_, i, r.start >= m_.deviceSize, true, true);
      m_.layoutConflict = 1;
    }
    return true;
  }

 private:
  bool Covers(int32_t gpt, int32_t index) const {
    const PartitionRecord& r = m_.records[index];
    return r.kind != kKindGpt && r.start >= m_.records[gpt].start &&
           PartRecordEnd(m_, index) <= PartTopRecordEnd(m_, gpt);
  }

  // The records of a table, which follow it deeper in tree order. Gap rows
  // inserted on the way move the record array: records are fetched anew.
  bool Inner(int32_t table, size_t k) {
    const PartitionRecord& t = m_.records[table];
    const int64_t ss = m_.sectorSize;
    const int64_t start = t.kind == kKindGpt        ? t.table.firstUsableLba * ss
                          : t.kind == kKindAppleMap ? t.table.mapEnd
                                                    : t.start + ss;
    const int32_t depth = t.depth;
    LevelCheck level(m_, table, start);
    for (size_t j = k + 1; j < order_.size() && m_.records[order_[j]].depth > depth; ++j) {
      const int32_t c = order_[j];
      if (m_.records[c].depth != depth + 1 || !PartIsListed(m_.records[c])) continue;
      if (!level.Place(c)) return false;
      level.Advance(c, PartRecordEnd(m_, c));
      const PartitionRecord& r = m_.records[c];
      if (r.kind != kKindTable) continue;
      if (TableDamaged(r.table, false)) m_.damagedStructure = 1;
      if (CopyStateValid(r.table.tableState) && HasChild(r.table) && !Link(c, j)) return false;
    }
    return level.Close(PartTopRecordEnd(m_, table));
  }

  // The logical disks behind an EBR link.
  bool Link(int32_t link, size_t j) {
    const int64_t linkStart = m_.records[link].start;
    const int64_t linkEnd = linkStart + m_.records[link].size;
    const int32_t linkDepth = m_.records[link].depth;
    LevelCheck level(m_, link, linkStart + m_.sectorSize);
    for (size_t q = j + 1; q < order_.size() && m_.records[order_[q]].depth > linkDepth; ++q) {
      const int32_t c = order_[q];
      if (!PartIsListed(m_.records[c])) continue;
      const int64_t start = m_.records[c].start;
      const int64_t cursor = level.cursor();
      if (start >= cursor && start <= cursor + m_.granule && start < cursor + kChainOverlapBytes) m_.chainOverlap = 1;
      if (!level.Place(c)) return false;
      level.Advance(c, PartRecordEnd(m_, c));
    }
    return level.Close(linkEnd, level.previous() != link);
  }

  PartitionModel& m_;
  const std::vector<int32_t> order_;  // gap rows added meanwhile are not visited
};

}  // namespace

int64_t PartTopRecordEnd(const PartitionModel& m, int32_t index) {
  const PartitionRecord& r = m.records[index];
  if (r.kind == kKindGpt) return (r.table.lastUsableLba + 1) * m.sectorSize;
  // A map whose length is unknown describes the whole device.
  if (r.kind == kKindAppleMap && r.size <= 0) return m.deviceSize;
  return r.size > 0 ? r.start + r.size : r.start + m.sectorSize;
}

int64_t PartRecordEnd(const PartitionModel& m, int32_t index) {
  const PartitionRecord& r = m.records[index];
  if (r.kind != kKindTable) return r.size > 0 ? r.start + r.size : r.start + m.sectorSize;
  // The EBR's own disks; the next link of the chain is a sibling of the
  // link in the layout, not part of it.
  int64_t end = r.start + m.sectorSize;
  for (int32_t c : r.table.childPerSlot) {
    if (c <= 0 || c >= m.RecordCount() || PartIsExtendedContainer(m.records[c])) continue;
    const PartitionRecord& child = m.records[c];
    const int64_t childEnd = child.size > 0 ? child.start + child.size : child.start + m.sectorSize;
    if (childEnd > end) end = childEnd;
  }
  return end;
}

bool PartLayoutCheck(PartitionModel& m, int64_t chsEnd, int64_t lastGranuleStart) {
  if (m.records.empty()) return true;
  return LayoutCheck(m).Run(chsEnd, lastGranuleStart);
}

}  // namespace zova
