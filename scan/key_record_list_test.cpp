#include "scan/key_record_list.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "base/mem.h"
#include "scan/scan_log_test_support.h"

namespace zova {
namespace {

ScanLogTypeMap IdentityMap() {
  ScanLogTypeMap m{};
  for (int32_t i = 0; i < kScanLogTypeMapEntries; ++i) m[size_t(i)] = i + 1;
  return m;
}

// A sorted, duplicate-free list as the scanners keep them.
struct List {
  KeyRec* items = nullptr;
  int32_t count = 0;
  List() = default;
  List(const List&) = delete;
  ~List() { MemFreeAndNil(items); }
  void Add(uint32_t key, uint32_t value, int16_t type) {
    ASSERT_GE(KeyRecListFindOrAdd(items, count, 0, KeyRec{key, value, type}), 0);
  }
  std::vector<std::tuple<uint32_t, uint32_t, int16_t>> Rows() const {
    std::vector<std::tuple<uint32_t, uint32_t, int16_t>> out;
    for (int32_t i = 0; i < count; ++i) out.emplace_back(items[i].key, items[i].value, items[i].typeIndex);
    return out;
  }
};

std::string WriteRuns(const List& list, const char* key = "k=") {
  WrittenLog log;
  EXPECT_TRUE(ScanLogWriteRuns(log.Out(), key, nullptr, list.items, list.count));
  return log.text;
}

bool ReadRuns(const std::string& text, List& into, int32_t* twins, const ScanLogTypeMap& map = IdentityMap()) {
  LogLines lines(text);
  EXPECT_TRUE(lines.Next());
  return ScanLogReadRuns(lines.Reader(), map, lines.Line(), lines.Value(), into.items, into.count, twins);
}

void RandomList(std::mt19937& rng, List& list, bool withBit30) {
  int n = int(rng() % 300);
  uint32_t key = rng() % 1000;
  for (int i = 0; i < n; ++i) {
    key += rng() % 4 == 0 ? rng() % 100000 : rng() % 3;
    uint32_t value = rng() % 5 == 0 ? uint32_t(rng()) : uint32_t(rng() % 3) * 4096;
    if (!withBit30) value &= ~kKeyRecNoLength;
    list.Add(key, value, int16_t(rng() % 4 == 0 ? -1 : int(rng() % 40)));
  }
}

TEST(KeyRecordList, EveryLevelReadsBackAndWritesTheSameAgain) {
  std::mt19937 rng(123);
  for (int level : {0, 1, 2}) {
    ScanLogCompatOverride compat(level);
    for (int round = 0; round < 60; ++round) {
      List list;
      RandomList(rng, list, level != 2);
      std::string text = WriteRuns(list);
      if (list.count == 0) {
        EXPECT_EQ(text, "");  // no key line at all
        continue;
      }
      if (level == 1 && text.size() > LogLines::kLineLimit) continue;  // one line, read whole only up to the limit
      List back;
      int32_t twins = -1;
      ASSERT_TRUE(ReadRuns(text, back, &twins)) << "level " << level << ": " << text;
      EXPECT_EQ(back.Rows(), list.Rows()) << text;
      // Counted as they are added: in sorted order, each record after the
      // first of its key and R flag.
      int32_t expectTwins = 0;
      for (int32_t i = 1; i < list.count; ++i)
        expectTwins += list.items[i].key == list.items[i - 1].key &&
                       ((list.items[i].value ^ list.items[i - 1].value) & kKeyRecRFlag) == 0;
      EXPECT_EQ(twins, expectTwins);
      EXPECT_EQ(WriteRuns(back), text);
    }
  }
}

TEST(KeyRecordList, DottedFormWritesChangesOnly) {
  ScanLogCompatOverride compat(2);
  List list;
  list.Add(5, 10, 2);
  list.Add(6, 10, 2);
  list.Add(7, 10, 2);
  EXPECT_EQ(WriteRuns(list), "k=\"3;5.10.2,6,7\"\r\n");
  List flagged;
  flagged.Add(5, 10, 2);
  flagged.Add(6, 10, 2);
  flagged.Add(7, kKeyRecRFlag | 10, 2);
  flagged.Add(8, kKeyRecRFlag | 3, 2);
  flagged.Add(9, kKeyRecRFlag | 3, 4);
  EXPECT_EQ(WriteRuns(flagged), "k=\"5;5.10.2,6;R,7,8.3,9.3.4\"\r\n");
  List onlyR;
  onlyR.Add(1, kKeyRecRFlag | 1, 0);
  EXPECT_EQ(WriteRuns(onlyR), "k=\"1;;R1.1.0\"\r\n");
  List back;
  int32_t twins = 0;
  ASSERT_TRUE(ReadRuns("k=\"1;;R1.1.0\"", back, &twins));
  EXPECT_EQ(back.Rows(), onlyR.Rows());
  // "+N" is a key relative to the previous one.
  List relative;
  ASSERT_TRUE(ReadRuns("k=\"2;5.1.0+3\"", relative, &twins));
  List want;
  want.Add(5, 1, 0);
  want.Add(8, 1, 0);
  EXPECT_EQ(relative.Rows(), want.Rows());
}

TEST(KeyRecordList, TypeIndexesGoThroughTheLogMap) {
  ScanLogTypeMap map{};
  map[3] = 8;  // log entry 3 is entry 7 now; every other one is unknown
  // Compact: a known index is translated, an unknown one (also one beyond the
  // map) becomes 0, a negative one stays.
  List in;
  in.Add(1, 1, 3);
  in.Add(2, 1, 5);
  in.Add(3, 1, 2000);
  in.Add(4, 1, -1);
  List back;
  int32_t twins = 0;
  ASSERT_TRUE(ReadRuns(WriteRuns(in), back, &twins, map));
  List want;
  want.Add(1, 1, 7);
  want.Add(2, 1, 0);
  want.Add(3, 1, 0);
  want.Add(4, 1, -1);
  EXPECT_EQ(back.Rows(), want.Rows());
  // Dotted: such records are left out, with the ones inheriting their index;
  // the list then reads as incomplete and keeps what was added.
  List dotted;
  EXPECT_FALSE(ReadRuns("k=\"5;1.1.3,2.1.5,3,4.2,5.1.3\"", dotted, &twins, map));
  List wantDotted;
  wantDotted.Add(1, 1, 7);
  wantDotted.Add(5, 1, 7);
  EXPECT_EQ(dotted.Rows(), wantDotted.Rows());
  List beyond;
  EXPECT_FALSE(ReadRuns("k=\"2;1.1.1024,2.1.3\"", beyond, &twins, map));
  EXPECT_EQ(beyond.count, 1);
}

TEST(KeyRecordList, AddsToAListAndCountsTwins) {
  List list;
  list.Add(10, 1, 0);
  List extra;
  extra.Add(10, 2, 0);  // a twin of the present record
  extra.Add(10, 1, 0);  // already there
  extra.Add(20, 1, 0);
  int32_t twins = 0;
  ASSERT_TRUE(ReadRuns(WriteRuns(extra), list, &twins));
  // Counted as each record goes in: the one already present does not.
  EXPECT_EQ(list.count, 3);
  EXPECT_EQ(twins, 1);
}

TEST(KeyRecordList, RecordsOutOfOrderAreMergedIntoTheList) {
  // A line whose records run backwards, into a list that already holds
  // records above and below them: each would be an insert in the middle.
  std::vector<KeyRec> line;
  for (uint32_t k = 60000; k > 0; --k) line.push_back(KeyRec{k * 2, k % 7 == 0 ? kKeyRecRFlag : 0u, 0});
  line.push_back(line[5]);  // a duplicate
  WrittenLog log;
  ASSERT_TRUE(ScanLogWriteRuns(log.Out(), "k=", nullptr, line.data(), int32_t(line.size())));
  for (int form : {0, 2}) {
    std::string text = log.text;
    if (form == 2) {
      ScanLogCompatOverride compat(2);
      WrittenLog dotted;
      ASSERT_TRUE(ScanLogWriteRuns(dotted.Out(), "k=", nullptr, line.data(), int32_t(line.size())));
      text = dotted.text;
    }
    List list;
    list.Add(3, 0, 0);      // between two of the line's keys
    list.Add(200000, 0, 0);  // above them all
    list.Add(10, 0, 0);     // one the line holds too
    int32_t twins = 0;
    EXPECT_TRUE(ReadRuns(text, list, &twins)) << form;
    EXPECT_EQ(list.count, 60000 + 2);
    for (int32_t i = 1; i < list.count; ++i)
      ASSERT_LT(KeyRecCompare(list.items[i - 1], list.items[i]), 0) << i;
    // The merged list grows on as any other.
    EXPECT_GE(KeyRecListFindOrAdd(list.items, list.count, 0, KeyRec{1, 1, 1}), 0);
    EXPECT_EQ(list.count, 60000 + 3);
  }
}

TEST(KeyRecordList, DamagedListsKeepWhatWasRead) {
  struct Case {
    const char* text;
    int32_t kept;
  };
  const Case cases[] = {
      {"k=!\"3;5:1:0h..\\", 2},        // truncated continuation
      {"k=!\"3;5:1:0h..zz\"", 2},       // a character the codec does not know
      {"k=!3;5:1:0", 0},                  // no header
      {"k=\"3;5.1.0,6,\\", 2},         // dotted, truncated continuation
      {"k=\"3;5.1,6\"", 0},             // dotted first record without its index
      {"k=\"3;;X5.1.0\"", 0},
      {"k=!\"2147483647;0:0:0..==*7FFFFFFF\"", 1},  // endless repeats of one record
  };
  for (const Case& c : cases) {
    List list;
    int32_t twins = 0;
    EXPECT_FALSE(ReadRuns(std::string(c.text) + "\r\n", list, &twins)) << c.text;
    EXPECT_EQ(list.count, c.kept) << c.text;
  }
}

TEST(KeyRecordList, ItemListsInOneLineAndPerItemLines) {
  std::mt19937 rng(9);
  std::vector<List> items(25);
  for (size_t i = 0; i < items.size(); ++i)
    if (i % 4 != 1) RandomList(rng, items[i], false);
  auto getter = [&](int32_t item, const KeyRec** records, int32_t* count) {
    *records = items[size_t(item)].items;
    *count = items[size_t(item)].count;
    return true;
  };
  for (int level : {0, 1, 2}) {
    ScanLogCompatOverride compat(level);
    WrittenLog log;
    ASSERT_TRUE(ScanLogWriteItemRuns(log.Out(), "dirs_ct=", "dir[%l]ct=", int32_t(items.size()), getter));
    std::vector<List> back(items.size());
    LogLines lines(log.text);
    auto done = [&](int32_t item, KeyRec* records, int32_t count, int32_t) {
      EXPECT_EQ(back[size_t(item)].items, nullptr);
      back[size_t(item)].items = records;
      back[size_t(item)].count = count;
      return true;
    };
    ScanLogTypeMap map = IdentityMap();
    if (level == 2) {
      while (lines.Next()) {
        int item = -1;
        ASSERT_EQ(std::sscanf(lines.Line(), "dir[%d]ct=", &item), 1) << lines.Line();
        List& into = back[size_t(item)];
        int32_t twins = 0;
        EXPECT_TRUE(ScanLogReadRuns(lines.Reader(), map, lines.Line(), lines.Value(), into.items, into.count, &twins));
      }
    } else {
      if (level == 1 && log.text.size() > LogLines::kLineLimit) continue;
      ASSERT_TRUE(lines.Next());
      EXPECT_TRUE(ScanLogReadField(lines.Reader(), map, lines.Line(), lines.Value(), done, int32_t(items.size())));
    }
    for (size_t i = 0; i < items.size(); ++i) EXPECT_EQ(back[i].Rows(), items[i].Rows()) << "level " << level;
    // Written again from what was read: the same text.
    auto backGetter = [&](int32_t item, const KeyRec** records, int32_t* count) {
      *records = back[size_t(item)].items;
      *count = back[size_t(item)].count;
      return true;
    };
    WrittenLog again;
    ASSERT_TRUE(ScanLogWriteItemRuns(again.Out(), "dirs_ct=", "dir[%l]ct=", int32_t(items.size()), backGetter));
    EXPECT_EQ(again.text, log.text);
  }
}

TEST(KeyRecordList, ARefusedItemListStopsReading) {
  std::vector<List> items(3);
  for (auto& l : items) l.Add(1, 1, 0);
  auto getter = [&](int32_t item, const KeyRec** records, int32_t* count) {
    *records = items[size_t(item)].items;
    *count = items[size_t(item)].count;
    return true;
  };
  WrittenLog log;
  ASSERT_TRUE(ScanLogWriteItemRuns(log.Out(), "g=", "g[%l]=", 3, getter));
  LogLines lines(log.text);
  ASSERT_TRUE(lines.Next());
  int calls = 0;
  std::vector<KeyRec*> taken;
  EXPECT_TRUE(ScanLogReadField(
      lines.Reader(), IdentityMap(), lines.Line(), lines.Value(),
      [&](int32_t, KeyRec* records, int32_t, int32_t) {
        taken.push_back(records);
        return ++calls < 2;
      },
      3));
  EXPECT_EQ(calls, 2);
  for (KeyRec* r : taken) MemFreeAndNil(r);
  EXPECT_FALSE(ScanLogReadField(lines.Reader(), IdentityMap(), lines.Line(), "nothing", nullptr, 3));
}

}  // namespace
}  // namespace zova
