#pragma once
// Test support: a scan table of fragments with two candidate volumes, as
// the selection and the FS Fragments dialog read one.
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "base/mem.h"
#include "scan/fs_fragment_candidates.h"
#include "scan/fs_fragment_selection.h"
#include "scan/scan_state.h"
#include "scan/scan_table.h"
#include "scan/scan_test_support.h"
#include "scan/seed_groups.h"

namespace zova {

constexpr uint32_t kFsTestCluster = 4096;
constexpr uint32_t kFsTestParameter = 1024;

// Records 0-6 are items, 7-8 small records. Groups: g0 {0, 1}, g1 {2},
// g2 {3} (the best member of a volume elsewhere), g3 {4}; records 5 and 6
// belong to no group. Candidate A (start 0): g0 best, g1 correct.
// Candidate B (start 8192): g0 and g3 best, so g3 is related to A.
struct FsFragmentSelectionTable {
  std::unique_ptr<DeviceScanState> state{DeviceScanStateCreate(nullptr)};
  ProbeScanModule* module = AddProbe(*state, 1);
  ScanTable table;
  int32_t a = -1, b = -1;

  FsFragmentSelectionTable() {
    EXPECT_TRUE(ScanTableGrow(table, 7, 2));
    for (int32_t r = 0; r < table.recordCount; ++r) {
      ScanRecord& rec = table.records[r];
      rec.position = int64_t(9 - r) * 4096;  // descending positions
      rec.parameterValue = kFsTestParameter;
      rec.clusterValue = kFsTestCluster;
      rec.length = 10 + r;
      ScanTableEntrySetRef(rec, 100 * r);
    }
    const int32_t firsts[] = {0, 2, 3, 4};
    for (int32_t f : firsts) ScanGroupOfItem(table, f, nullptr);
    ScanGroup& g0 = table.groups[0];
    g0.furtherRecords = static_cast<int32_t*>(MemAlloc(sizeof(int32_t)));
    g0.furtherRecords[0] = 1;
    g0.recordCount = 2;
    table.itemWords[1] = 0;
    for (int32_t g = 1; g < 4; ++g) table.groups[g].recordCount = 1;
    Alternative(0, 0, true);
    Alternative(0, 8192, true);
    Alternative(1, 0, false);
    Alternative(2, 20480, true);
    Alternative(3, 8192, true);
    FsFragmentAlternative none;
    a = FsCandidateKeyFor(table, kFsTestCluster, kFsTestParameter, 0, 0, none);
    b = FsCandidateKeyFor(table, kFsTestCluster, kFsTestParameter, 8192, 0, none);
    table.candidates = static_cast<ScanCandidate*>(MemAlloc(sizeof(ScanCandidate) * size_t(table.keys.capacity)));
    for (int32_t i = 0; i < table.keys.capacity; ++i) table.candidates[i] = ScanCandidate{};
    table.candidateCapacity = table.keys.capacity;
    Member(a, 0, 0, kMemberBest | kMemberInVolume);
    Member(a, 1, 0, kMemberInVolume);
    Member(b, 0, 1, kMemberBest | kMemberInVolume);
    Member(b, 3, 0, kMemberBest | kMemberInVolume);
  }
  void Alternative(int32_t g, int64_t start, bool counted) {
    FsFragmentAlternative alt;
    alt.start = start;
    alt.clusterValue = kFsTestCluster;
    alt.checkCount = int32_t(start / 4096);
    const int32_t j = ScanAlternativeAppend(table.groups[g].alternatives, alt);
    if (counted) table.groups[g].alternatives.items[j].flags |= kAlternativeCounted;
  }
  void Member(int32_t k, int32_t g, int32_t alternative, uint32_t bits) {
    ScanCandidate& c = table.candidates[k];
    ASSERT_TRUE(FsCandidateMembersGrow(c, c.memberCount));
    c.memberGroups[c.memberCount] = g;
    c.memberWords[c.memberCount] = uint32_t(alternative) | bits;
    ++c.memberCount;
  }
  FsFragmentLink Link(int32_t candidate) {
    FsFragmentLink link;
    link.scanner = module;
    link.table = &table;
    link.candidate = candidate;
    return link;
  }
};

// The rows as (record, marked) pairs.
using FsFragmentRows = std::vector<std::pair<int32_t, bool>>;
inline FsFragmentRows FsFragmentRowsOf(const ScanFragmentSelection& s) {
  FsFragmentRows out;
  for (int32_t i = 0; i < s.ItemCount(); ++i) {
    const FsFragmentSelection::Item item = s.ItemLookup(i);
    out.push_back({item.fragment, item.selected});
  }
  return out;
}

}  // namespace zova
