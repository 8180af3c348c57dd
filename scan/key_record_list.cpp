#include "scan/key_record_list.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "base/mem.h"
#include "scan/scan_word_list.h"

namespace zova {

namespace {

constexpr int kRunFields = 3;
constexpr const char kCompactMarker[] = "!";
constexpr int kLineBreakAt = 80;
constexpr int kKeyMax = 128;
constexpr int kLineCapacity = 512;  // key, under 80 characters and one record of at most 40
constexpr int kOldestLevel = 2;

void ToFields(const KeyRec& r, int64_t* values) {
  values[0] = int64_t(r.key);
  values[1] = int64_t(r.value);
  values[2] = int64_t(r.typeIndex);
}

// A stored type index through the log map; the compact form gives index 0
// to one the map does not know.
int16_t MapCompactIndex(const ScanLogTypeMap& map, int64_t stored) {
  int16_t t = int16_t(stored);
  if (t < 0) return t;
  if (t >= kScanLogTypeMapEntries || map[size_t(t)] <= 0) return 0;
  return int16_t(map[size_t(t)] - 1);
}

// Builds a sorted list from records that mostly come in order: one that
// goes at the end is added at once; the others wait and are merged in one
// pass at the end, so that no line makes building the list quadratic. twins
// counts the records that went in and have a twin when they go in (those
// merged at the end: in the merged list); one already there is no new one.
// The index of a record equal to r (KeyRecSame) in the run of records equal
// in order from index from on, or -1.
int32_t FindSame(const KeyRec* list, int32_t count, int32_t from, const KeyRec& r) {
  for (int32_t k = from; k < count && KeyRecCompare(list[k], r) == 0; ++k)
    if (KeyRecSame(list[k], r)) return k;
  return -1;
}

class SortedListBuilder {
 public:
  SortedListBuilder(KeyRec*& list, int32_t& count, int32_t* twins) : list_(list), count_(count), twins_(twins) {}
  ~SortedListBuilder() { MemFreeAndNil(pending_); }
  SortedListBuilder(const SortedListBuilder&) = delete;
  SortedListBuilder& operator=(const SortedListBuilder&) = delete;

  // False when memory ran out or a line offered more records than a list
  // may hold.
  bool Add(const KeyRec& r) {
    if (++taken_ > kScanLogMaxListRecords) return false;
    if (count_ == 0 || KeyRecCompare(list_[count_ - 1], r) <= 0) {
      int32_t before = count_;
      int32_t at = KeyRecListFindOrAdd(list_, count_, 0, r);
      if (at < 0) return false;
      if (count_ > before && KeyRecHasTwin(list_, count_, at)) ++*twins_;
      return true;
    }
    if (pendingCount_ == pendingCapacity_) {
      int64_t capacity = pendingCapacity_ ? int64_t(pendingCapacity_) * 2 : 64;
      void* p = pending_;
      if (capacity > std::numeric_limits<int32_t>::max() || !MemRealloc(p, size_t(capacity) * sizeof(KeyRec)))
        return false;
      pending_ = static_cast<KeyRec*>(p);
      pendingCapacity_ = int32_t(capacity);
    }
    pending_[pendingCount_++] = r;
    return true;
  }

  // Merges the waiting records; false when memory ran out (the list then
  // keeps only the records added at once). Nothing waits afterwards.
  bool Finish() {
    if (pendingCount_ == 0) return true;
    int32_t waiting = pendingCount_;
    pendingCount_ = 0;
    std::sort(pending_, pending_ + waiting, [](const KeyRec& a, const KeyRec& b) {
      int c = KeyRecCompare(a, b);
      return c != 0 ? c < 0 : a.value < b.value;  // equal ones side by side
    });
    int64_t most = int64_t(count_) + waiting;
    if (most > std::numeric_limits<int32_t>::max()) return false;
    auto* merged = static_cast<KeyRec*>(MemAlloc(size_t(KeyRecCapacityFor(most)) * sizeof(KeyRec)));
    if (!merged) return false;
    // Merge; the waiting records that went in are kept at the front.
    int32_t n = 0, i = 0, inserted = 0;
    KeyRec previous{};
    for (int32_t j = 0; j < waiting; ++j) {
      const KeyRec r = pending_[j];
      bool repeat = j > 0 && KeyRecSame(previous, r);
      previous = r;
      if (repeat) continue;
      while (i < count_ && KeyRecCompare(list_[i], r) < 0) merged[n++] = list_[i++];
      if (FindSame(list_, count_, i, r) >= 0) continue;
      merged[n++] = r;
      pending_[inserted++] = r;
    }
    while (i < count_) merged[n++] = list_[i++];
    for (int32_t j = 0; j < inserted; ++j) {
      const KeyRec& r = pending_[j];
      *twins_ += KeyRecHasTwin(merged, n, FindSame(merged, n, KeyRecLowerBound(merged, n, 0, r), r));
    }
    MemFreeAndNil(list_);
    list_ = merged;
    count_ = n;
    return true;
  }

 private:
  KeyRec*& list_;
  int32_t& count_;
  int32_t* twins_;
  KeyRec* pending_ = nullptr;
  int32_t pendingCount_ = 0;
  int32_t pendingCapacity_ = 0;
  int32_t taken_ = 0;  // records offered, found ones too
};

KeyRec FromFields(const ScanLogTypeMap& map, const int64_t* values) {
  return KeyRec{uint32_t(values[0]), uint32_t(values[1]), MapCompactIndex(map, values[2])};
}

// ---- dotted form -------------------------------------------------------

class DottedLine {
 public:
  explicit DottedLine(const ScanLogOut& out) : out_(out) {}
  void Format(const char* fmt, const ArgRecord& args) {
    len_ += FormatNarrow(buf_ + len_, fmt, args, kLineCapacity - 3 - len_);
  }
  void Append(const char* text) { Format("%s", ArgRecord().ptr(text)); }
  int Length() const { return len_; }
  bool Write() {
    std::memcpy(buf_ + len_, "\r\n", 2);
    bool ok = out_(buf_, uint32_t(len_ + 2));
    len_ = 0;
    return ok;
  }

 private:
  const ScanLogOut& out_;
  char buf_[kLineCapacity];
  int len_ = 0;
};

bool WriteDotted(const ScanLogOut& out, const char* key, const ArgRecord* keyArgs, const KeyRec* records,
                 int32_t count) {
  DottedLine line(out);
  char keyText[kKeyMax + 1];
  ArgRecord none;
  FormatNarrow(keyText, key, keyArgs ? *keyArgs : none, kKeyMax);
  line.Append(keyText);
  line.Format("\"%l;", ArgRecord().i32(count));
  bool rSet = false;
  for (int32_t i = 0; i < count; ++i) {
    const KeyRec& r = records[i];
    bool rFlag = (r.value & kKeyRecRFlag) != 0;
    if (rFlag != rSet) {
      line.Append(rFlag ? ";R" : ";U");
      rSet = rFlag;
    }
    if (i > 0) line.Append(",");
    line.Format("%l", ArgRecord().i32(int32_t(r.key)));
    uint32_t value = r.value & kKeyRecValueMask;
    bool sameValue = i > 0 && value == (records[i - 1].value & kKeyRecValueMask);
    bool sameType = i > 0 && r.typeIndex == records[i - 1].typeIndex;
    if (!(sameValue && sameType)) {
      if (sameType)
        line.Format(".%l", ArgRecord().i32(int32_t(value)));
      else
        line.Format(".%l.%l", ArgRecord().i32(int32_t(value)).i32(r.typeIndex));
    }
    if (i + 1 < count && line.Length() >= kLineBreakAt) {
      line.Append("\\");
      if (!line.Write()) return false;
    }
  }
  line.Append("\"");
  return line.Write();
}

void SkipBlanks(const char*& p) {
  while (*p == ' ' || *p == '\t') ++p;
}

bool ReadInt32(const char*& p, int32_t* out) {
  const char* q = p;
  SkipBlanks(q);
  int64_t v = 0;
  if (!ScanLogScanNumber(q, &v) || v < std::numeric_limits<int32_t>::min() || v > int64_t(UINT32_MAX)) return false;
  *out = int32_t(uint32_t(v));
  p = q;
  return true;
}

// The key of the next dotted record, following ";R"/";U" on the way.
enum class DottedKey { kRead, kEnd };
DottedKey ReadDottedKey(const char*& p, bool first, uint32_t previous, bool* rState, uint32_t* key) {
  for (;;) {
    const char* q = p;
    SkipBlanks(q);
    int32_t v = 0;
    if (q[0] == ';' && (q[1] == 'R' || q[1] == 'U')) {
      *rState = q[1] == 'R';
      p = q + 2;
      continue;
    }
    if (first) {
      if (!ReadInt32(q, &v)) return DottedKey::kEnd;
      *key = uint32_t(v);
    } else if (*q == ',' || *q == '+') {
      bool relative = *q++ == '+';
      if (!ReadInt32(q, &v)) return DottedKey::kEnd;
      *key = relative ? previous + uint32_t(v) : uint32_t(v);
    } else {
      return DottedKey::kEnd;
    }
    p = q;
    return DottedKey::kRead;
  }
}

bool ReadDotted(TextReader* reader, const ScanLogTypeMap& map, char* line, const char* text, KeyRec*& list,
                int32_t& count, int32_t* twins) {
  const char* p = text;
  int32_t total = 0;
  if (*p++ != '"' || !ReadInt32(p, &total) || *p++ != ';') return false;
  bool rState = false;
  uint32_t key = 0, value = 0;
  int16_t type = -1;
  bool previousLeftOut = false;
  int32_t taken = 0;
  SortedListBuilder builder(list, count, twins);
  for (bool first = true; taken < total; first = false) {
    if (*p == '\\') {
      if (!ScanLogNextLine(reader, line)) break;
      p = line;
    }
    if (ReadDottedKey(p, first, key, &rState, &key) == DottedKey::kEnd) break;
    int32_t v = 0;
    bool ownValue = *p == '.' && (++p, ReadInt32(p, &v));
    if (ownValue) value = uint32_t(v) & kKeyRecValueMask;
    int32_t t = 0;
    bool ownType = ownValue && *p == '.' && (++p, ReadInt32(p, &t));
    if (first && !ownType) break;
    bool leftOut = previousLeftOut;
    if (ownType) {
      leftOut = t >= kScanLogTypeMapEntries || (t >= 0 && map[size_t(t)] <= 0);
      if (!leftOut) type = t < 0 ? int16_t(t < INT16_MIN ? -1 : t) : int16_t(map[size_t(t)] - 1);
    }
    previousLeftOut = leftOut;
    if (leftOut) continue;
    if (!builder.Add(KeyRec{key, value | (rState ? kKeyRecRFlag : 0), type})) break;
    ++taken;
  }
  return builder.Finish() && taken == total;
}

// Whether the list after its header is the codec's plain decimal form
// ("k:v:t,...") rather than the dotted one.
bool IsPlainDecimalList(const char* text) {
  const char* p = std::strchr(text, ';');
  if (!p) return false;
  for (++p; *p && *p != '"' && *p != ','; ++p) {
    if (*p == ':') return true;
    if (*p == '.') return false;
  }
  return false;
}

}  // namespace

bool ScanLogWriteRuns(const ScanLogOut& out, const char* key, const ArgRecord* keyArgs, const KeyRec* records,
                      int32_t count) {
  if (count <= 0 || !records) return true;
  if (ScanLogCompatLevel() == kOldestLevel) return WriteDotted(out, key, keyArgs, records, count);
  auto source = [records](int64_t* values, int32_t index, int32_t) {
    ToFields(records[index], values);
    return true;
  };
  return ScanLogWriteRecords(out, key, kCompactMarker, source, kRunFields, false, count, keyArgs);
}

bool ScanLogWriteRuns(uint16_t handle, const char* key, const ArgRecord* keyArgs, const KeyRec* records,
                      int32_t count) {
  return ScanLogWriteRuns(ScanLogOutToHandle(handle), key, keyArgs, records, count);
}

bool ScanLogReadRuns(TextReader* reader, const ScanLogTypeMap& typeMap, char* line, const char* text,
                     KeyRec*& list, int32_t& count, int32_t* twins) {
  *twins = 0;
  bool compact = text[0] == kCompactMarker[0];
  if (!compact && !IsPlainDecimalList(text)) return ReadDotted(reader, typeMap, line, text, list, count, twins);
  // The compact form, or the decimal single line of compatibility level 1.
  int32_t total = ScanLogReadNumber(text, kCompactMarker);
  SortedListBuilder builder(list, count, twins);
  bool added = true;
  auto sink = [&](const int64_t* values, int32_t) {
    added = builder.Add(FromFields(typeMap, values));
    return added;
  };
  int32_t got = ScanLogParseRecords(reader, line, text, sink, kRunFields, 0, kCompactMarker);
  return builder.Finish() && got >= 0 && added && got == total;
}

bool ScanLogWriteItemRuns(const ScanLogOut& out, const char* key, const char* itemKey, int32_t itemCount,
                          const ScanLogItemRunsGetter& getter) {
  if (ScanLogCompatLevel() == kOldestLevel) {
    for (int32_t i = 0; i < itemCount; ++i) {
      const KeyRec* records = nullptr;
      int32_t n = 0;
      if (!getter(i, &records, &n)) return true;
      if (n > 0 && !ScanLogWriteRuns(out, itemKey, &ArgRecord().i32(i), records, n)) return false;
    }
    return true;
  }
  const KeyRec* records = nullptr;
  int32_t n = 0;
  auto source = [&](int64_t* values, int32_t item, int32_t sub) {
    if (sub < 0) {
      if (!getter(item, &records, &n)) return false;
      values[0] = records ? n : 0;
      return true;
    }
    ToFields(records[sub], values + 1);
    return true;
  };
  return ScanLogWriteRecords(out, key, nullptr, source, kRunFields, true, itemCount, nullptr);
}

bool ScanLogWriteItemRuns(uint16_t handle, const char* key, const char* itemKey, int32_t itemCount,
                          const ScanLogItemRunsGetter& getter) {
  return ScanLogWriteItemRuns(ScanLogOutToHandle(handle), key, itemKey, itemCount, getter);
}

bool ScanLogReadField(TextReader* reader, const ScanLogTypeMap& typeMap, char* line, const char* text,
                      const ScanLogItemRunsDone& done, int32_t itemCount) {
  int32_t item = -1;
  KeyRec* list = nullptr;
  int32_t count = 0, twins = 0;
  bool refused = false;
  SortedListBuilder builder(list, count, &twins);
  // Hands the list built so far to its item.
  auto handOver = [&]() {
    bool merged = builder.Finish();
    if (!list) return merged;
    bool taken = done(item, list, count, twins);
    list = nullptr;
    count = twins = 0;
    refused = !taken;
    return taken && merged;
  };
  auto sink = [&](const int64_t* values, int32_t index) {
    if (index != item && !handOver()) return false;
    item = index;
    if (!values) return true;
    return builder.Add(FromFields(typeMap, values + 1));
  };
  int32_t got = ScanLogParseRecords(reader, line, text, sink, kRunFields, itemCount, nullptr);
  // A list cut short still goes to its item: what was read is kept.
  if (!refused) handOver();
  return got >= 0;
}

}  // namespace zova
