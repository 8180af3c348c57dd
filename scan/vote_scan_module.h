#pragma once
// What the ReFS and APFS scanners share: metadata pages found in the scanned
// data become nodes, kept in one array with an index by device position;
// each node votes for the volume start its own page number implies, and the
// starts with most votes are the results, ranked onto the three pages. The
// nodes and their page (or address) lists travel in the scanner's section
// of a scan log; loading one rebuilds the index and the votes from them.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "base/command_ids.h"
#include "base/dos_line.h"
#include "base/message_ids.h"
#include "base/text_reader.h"
#include "scan/scan_log_codec.h"
#include "scan/scan_module.h"
#include "scan/scan_table.h"
#include "scan/scan_track.h"
#include "scan/scan_word_list.h"

namespace zova {

constexpr int32_t kVoteScanStep = 4096;
constexpr uint32_t kVoteScanUnit = 512;
// The most a scanned page is tested over: both scanners read up to 64 KiB.
constexpr uint32_t kVoteScanMaxPage = 65536;
// More nodes than any scan finds; a log asking for more is cut there.
constexpr int32_t kVoteScanMaxNodes = 1 << 24;

// One volume start with its votes. layout and signature tell starts apart
// that lie at one position (ReFS: the cluster layout and the volume
// signature; APFS: the block-size shift).
struct VoteCandidate {
  int64_t start = 0;
  uint32_t signature = 0;
  uint8_t layout = 0;
  int32_t nodeCount = 0;
  bool changed = false;
  int64_t end = 0;  // the end of the farthest page that voted for the start
};

// The size a candidate's result shows.
using VoteSizeOf = std::function<int64_t(const VoteCandidate&)>;

// The candidates with their search index (start signed, layout, signature)
// and their rank order (votes, highest first; equal votes by number).
class VoteCandidates {
 public:
  void Clear();
  // The candidate with exactly this key, or -1.
  int32_t Find(int64_t start, uint8_t layout, uint32_t signature) const;
  // One vote for the key from a page that ends at pageEnd; a new key
  // becomes a candidate.
  void Vote(int64_t start, uint8_t layout, uint32_t signature, int64_t pageEnd);
  // Marks every candidate changed, so that the next ranking shows each anew.
  void TouchAll();
  // Places the candidates on the result pages of the module, revisiting only
  // changed ones unless a threshold moved.
  void Rank(ScanModuleBase& module, const VoteSizeOf& sizeOf);
  int32_t Count() const { return int32_t(items.size()); }
  // The page (0 to 2) or 3 (no entry) of a vote count under thresholds.
  static int32_t ClassOf(int32_t count, const std::array<int32_t, 3>& thresholds);

  std::vector<VoteCandidate> items;
  std::vector<int32_t> searchIndex;
  std::vector<int32_t> rank;
  std::array<int32_t, 3> thresholds = {};
  int32_t changedCount = 0;
  int32_t highestEntry = -1;  // the highest candidate number with a result entry

 private:
  size_t LowerBound(int64_t start, uint8_t layout, uint32_t signature) const;
  void RankUp(int32_t c, int32_t oldCount);
  void Publish(ScanModuleBase& module, int32_t c, int32_t cls, const VoteSizeOf& sizeOf);
};

// The arrays grow in steps of 4096 entries.
template <class T>
void VoteScanReserve(std::vector<T>& v) {
  if (v.size() == v.capacity()) v.reserve((v.size() + kVoteScanStep) / kVoteScanStep * kVoteScanStep);
}

// A found page: its device position, what the page test said of it and the
// page numbers (or addresses) it lists.
template <class Descriptor>
struct VoteScanNode {
  int64_t position = 0;
  Descriptor d;
  std::vector<uint64_t> list;
};

// What one scanner sets beside its page test, vote, log fields and
// fragment rows (the virtual operations below).
struct VoteScanShape {
  const char* header = nullptr;    // the section header
  uint32_t minAvailable = 0;       // buffered bytes a position needs to be tested
  uint32_t listLimit = 0;          // list entries kept per node
  int32_t nodeFields = 0;          // fields of a "nodes=" record
};

template <class Descriptor>
class VoteScanModule : public ScanModuleBase {
 public:
  using Node = VoteScanNode<Descriptor>;

  VoteScanModule(DeviceScanState& state, int32_t kind, const VoteScanShape& shape)
      : ScanModuleBase(state, kind), shape_(shape) {
    overlapNeed = kVoteScanMaxPage;
  }

  // The first slot of the position index below limit whose node is not
  // before position; limit when none.
  int32_t FindIndex(int32_t limit, int64_t position) const {
    limit = std::clamp<int32_t>(limit, 0, int32_t(positionIndex.size()));
    return int32_t(std::lower_bound(positionIndex.begin(), positionIndex.begin() + limit, position,
                                    [this](int32_t n, int64_t p) { return nodes[size_t(n)].position < p; }) -
                   positionIndex.begin());
  }
  // The node at exactly position, or -1.
  int32_t NodeAt(int64_t position) const {
    const int32_t slot = FindIndex(NodeCount(), position);
    return slot < NodeCount() && nodes[size_t(positionIndex[size_t(slot)])].position == position
               ? positionIndex[size_t(slot)]
               : -1;
  }
  int32_t NodeCount() const { return int32_t(nodes.size()); }

  // A recognised page at position: a new node votes; one already there
  // stays as it is (no second vote) but takes a list it lacks.
  int32_t AddNode(int64_t position, const Descriptor& d, const uint64_t* list, uint32_t count) {
    const int32_t slot = FindIndex(NodeCount(), position);
    int32_t n = -1;
    if (slot < NodeCount() && nodes[size_t(positionIndex[size_t(slot)])].position == position) {
      n = positionIndex[size_t(slot)];
    } else {
      if (NodeCount() >= kVoteScanMaxNodes) return -1;
      VoteScanReserve(nodes);
      VoteScanReserve(positionIndex);
      n = NodeCount();
      nodes.push_back(Node{position, d, {}});
      positionIndex.insert(positionIndex.begin() + slot, n);
      Vote(nodes.back());
    }
    Node& node = nodes[size_t(n)];
    if (count > 0 && node.list.empty()) {
      count = std::min(count, shape_.listLimit);
      node.list.assign(list, list + count);
      listEntries_ += count;
    }
    return n;
  }

  // A block of data only adds nodes and votes of the module's own.
  BlockExamination NextBlockExamination() const override { return BlockExamination::kSideBySide; }
  bool ProcessBlock(const ScanBlock& block) override {
    if (block.between) {
      int32_t mode = 0;
      uint32_t options = 0;
      // No calculation pass follows: what is due counts as calculated.
      if (active && ScanModuleCheckCalcDue(*this, &table, mode, options, -1)) ScanModuleTakeRange(*this, mode);
      CalculateResults();
      return false;
    }
    if (block.valid < kVoteScanUnit || !block.data) return false;
    const uint32_t available = block.Readable();
    const uint32_t sectorBytes = block.sectorBytes ? block.sectorBytes : kVoteScanUnit;
    const int64_t position = block.sector * int64_t(sectorBytes);
    const uint32_t end = std::min(block.valid, available);
    for (uint32_t o = 0; o + kVoteScanUnit <= end; o += kVoteScanUnit) {
      if (available - o < shape_.minAvailable) break;
      ExamineAt(block.data + o, available - o, position + o, sectorBytes);
    }
    return true;
  }

  int64_t MemoryUsage(bool quick) override {
    const int64_t tableBytes = ScanTableMemoryUse(table, quick);
    if (quick) return tableBytes;
    return 60 * int64_t(nodes.capacity()) + 32 * int64_t(candidates.items.capacity()) + tableBytes +
           8 * listEntries_;
  }
  int64_t FoundCount() override { return listEntries_ + ScanTableBlockCount(table) + NodeCount(); }
  int32_t InitResults() override {
    ScanModuleAddResultPage(*this, 0, kMsgMainResults);
    ScanModuleAddResultPage(*this, 1, kMsgAdditionalResults);
    ScanModuleAddResultPage(*this, 2, kMsgRestResults);
    passWord = 0;
    return ScanModuleBase::InitResults();
  }
  void CalculateResults() override {
    if (sizeEvidenceChanged_) {
      sizeEvidenceChanged_ = false;
      candidates.TouchAll();
    }
    candidates.Rank(*this, [this](const VoteCandidate& x) { return CandidateSize(x); });
  }
  void EnsureCalculated(bool, Progress*) override { CalculateResults(); }
  // The calculation commands offer the options, but no pass follows: the
  // module is never busy.
  bool HandleCommand(int32_t, int32_t command, bool) override;

  bool GetResultLink(int32_t item, int64_t key, int32_t value, bool, ScanLinkRecord& link) override {
    if (table.itemCount < NodeCount() && !ScanTableGrow(table, NodeCount(), 0)) return false;
    ScanModuleGetResultLink(*this, item, key, value, link);
    link.table = &table;
    link.subIndex = kScanLinkSubNone;
    const int32_t c = link.item;
    const VoteCandidate* candidate = c >= 0 && c < candidates.Count() ? &candidates.items[size_t(c)] : nullptr;
    for (int32_t i = 0; i < NodeCount(); ++i) FillRow(nodes[size_t(i)], candidate, table.records[i]);
    return true;
  }

  bool SaveSection(uint16_t handle) override;
  bool LoadSection(char* line, int32_t context) override;

  std::vector<Node> nodes;
  std::vector<int32_t> positionIndex;
  VoteCandidates candidates;
  ScanTable table;
  uint32_t passWord = 0;

 protected:
  // Tests the data at one position (available bytes from there on).
  virtual void ExamineAt(const uint8_t* data, uint32_t available, int64_t position, uint32_t sectorBytes) = 0;
  virtual void Vote(const Node& node) = 0;
  // The size the scanner's own evidence (a boot record or superblock of the
  // candidate's volume) gives; 0 when it has none. Asked only for starts at
  // or after the device start.
  virtual int64_t EvidenceSize(const VoteCandidate&) const { return 0; }
  // New evidence of sizes: the next ranking shows every candidate anew.
  void SizeEvidenceChanged() { sizeEvidenceChanged_ = true; }
  // The evidence in the log: written after the module's lists, and each
  // line of it taken back before the nodes vote again (false: no line of
  // the evidence). A loaded log sizes its candidates as the scan did.
  virtual bool SaveEvidence(uint16_t) const { return true; }
  virtual bool LoadEvidence(TextReader*, char*) { return false; }
  virtual void ClearEvidence() {}
  // The evidence's size, else the span of the pages that voted.
  int64_t CandidateSize(const VoteCandidate& x) const {
    // A start before the device (a page number that wrapped) has no size.
    if (x.start < 0) return 0;
    const int64_t claimed = EvidenceSize(x);
    return claimed > 0 ? claimed : std::max<int64_t>(x.end - x.start, 0);
  }
  virtual void ToFields(const Node& node, int64_t* values) const = 0;
  virtual void FromFields(const int64_t* values, Node& node) const = 0;
  // The fragment row of a node against the result's candidate (or none).
  virtual void FillRow(const Node& node, const VoteCandidate* candidate, ScanRecord& row) const = 0;

 private:
  void FreeData() {
    nodes.clear();
    positionIndex.clear();
    candidates.Clear();
    ScanTableFree(table, false);
    listEntries_ = 0;
    nodeRecordsRead_ = 0;
    listRecordsRead_ = 0;
  }
  void ReadNodes(TextReader* reader, char* line, const char* text);
  void ReadLists(TextReader* reader, char* line, const char* text);
  void RebuildAfterLoad();

  VoteScanShape shape_;
  int64_t listEntries_ = 0;
  bool sizeEvidenceChanged_ = false;
  // Node and list records the section's lines gave so far, kept or not:
  // never more than the module keeps, however often the lines repeat.
  int64_t nodeRecordsRead_ = 0;
  int64_t listRecordsRead_ = 0;
};

template <class Descriptor>
bool VoteScanModule<Descriptor>::HandleCommand(int32_t, int32_t command, bool) {
  if (command != kCmdScanRecalcFsVolumes && command != kCmdScanRecalcVolume) return false;
  const DeviceScanState& s = *ownerState;
  const bool selected = s.results.focusSlot >= 0 && s.results.focusSlot < kScanModuleSlots &&
                        s.modules.moduleSlots[size_t(s.results.focusSlot)] == this;
  if (!selected) return false;
  if (command == kCmdScanRecalcVolume && (s.results.focusItem < 0 || s.results.focusItem >= candidates.Count()))
    return false;
  uint32_t options = 0;
  ScanOptionsMenu(nullptr, *this, options);
  return false;
}

template <class Descriptor>
bool VoteScanModule<Descriptor>::SaveSection(uint16_t handle) {
  if (!DosWriteLine(handle, shape_.header, -1) || !ScanLogWriteModuleTrack(handle, moduleTrack)) return false;
  const ScanLogRecordSource nodeSource = [this](int64_t* v, int32_t i, int32_t) {
    if (i < 0 || i >= NodeCount()) return false;
    ToFields(nodes[size_t(i)], v);
    return true;
  };
  if (!ScanLogWriteRecords(handle, "nodes=", nullptr, nodeSource, shape_.nodeFields, false, NodeCount(), nullptr))
    return false;
  const ScanLogRecordSource listSource = [this](int64_t* v, int32_t i, int32_t sub) {
    if (i < 0 || i >= NodeCount()) return false;
    const std::vector<uint64_t>& list = nodes[size_t(i)].list;
    if (sub < 0) {
      v[0] = int64_t(list.size());
      return true;
    }
    if (size_t(sub) >= list.size()) return false;
    v[1] = int64_t(list[size_t(sub)]);
    return true;
  };
  if (!ScanLogWriteRecords(handle, "nodepages=", nullptr, listSource, 1, true, NodeCount(), nullptr)) return false;
  return SaveEvidence(handle) && ScanLogWriteBlocks(handle, table);
}

template <class Descriptor>
void VoteScanModule<Descriptor>::ReadNodes(TextReader* reader, char* line, const char* text) {
  const int32_t count = ScanLogReadNumber(text, nullptr);
  if (count < 0) return;
  const int32_t limit = std::min(count, kVoteScanMaxNodes);
  nodes.clear();
  listEntries_ = 0;
  const ScanLogRecordSink sink = [this, limit](const int64_t* v, int32_t) {
    if (!v) return true;
    if (NodeCount() >= limit || ++nodeRecordsRead_ > kVoteScanMaxNodes) return false;
    VoteScanReserve(nodes);
    Node node;
    FromFields(v, node);
    nodes.push_back(std::move(node));
    return true;
  };
  if (ScanLogParseRecords(reader, line, text, sink, shape_.nodeFields, 0, nullptr) < 0) nodes.clear();
}

template <class Descriptor>
void VoteScanModule<Descriptor>::ReadLists(TextReader* reader, char* line, const char* text) {
  int32_t current = -1;
  // Lists of nodes the log does not have end the line: what follows is no
  // node's either.
  const int64_t budget = int64_t(NodeCount()) * (int64_t(shape_.listLimit) + 1);
  const ScanLogRecordSink sink = [this, &current, budget](const int64_t* v, int32_t index) {
    if (!v) return true;
    if (index < 0 || index >= NodeCount() || ++listRecordsRead_ > budget) return false;
    std::vector<uint64_t>& list = nodes[size_t(index)].list;
    if (index != current) {
      // A node listed again takes its last list.
      listEntries_ -= int64_t(list.size());
      list.clear();
      current = index;
    }
    if (list.size() < shape_.listLimit) {
      list.push_back(uint64_t(v[1]));
      ++listEntries_;
    }
    return true;
  };
  ScanLogParseRecords(reader, line, text, sink, 1, std::max(NodeCount(), 1), nullptr);
}

template <class Descriptor>
void VoteScanModule<Descriptor>::RebuildAfterLoad() {
  // A position listed twice keeps its first node: a second one would vote
  // again for the same page.
  std::vector<int32_t> order(nodes.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = int32_t(i);
  std::stable_sort(order.begin(), order.end(),
                   [this](int32_t a, int32_t b) { return nodes[size_t(a)].position < nodes[size_t(b)].position; });
  std::vector<bool> keep(nodes.size(), false);
  for (size_t i = 0; i < order.size(); ++i)
    keep[size_t(order[i])] = i == 0 || nodes[size_t(order[i])].position != nodes[size_t(order[i - 1])].position;
  std::vector<int32_t> renumbered(nodes.size(), -1);
  std::vector<Node> kept;
  kept.reserve(nodes.size());
  for (size_t n = 0; n < nodes.size(); ++n) {
    if (!keep[n]) {
      listEntries_ -= int64_t(nodes[n].list.size());
      continue;
    }
    renumbered[n] = int32_t(kept.size());
    kept.push_back(std::move(nodes[n]));
  }
  nodes = std::move(kept);
  positionIndex.clear();
  positionIndex.reserve(nodes.size());
  for (const int32_t n : order)
    if (renumbered[size_t(n)] >= 0) positionIndex.push_back(renumbered[size_t(n)]);
  TextReader* reader = ownerState->logReader;
  for (int32_t n = 0; n < NodeCount(); ++n) {
    if (n % 256 == 0 && reader && reader->progress)
      ScanModuleProgressTick(*this, kMsgLoadingLog, nullptr, int32_t(int64_t(n) * 100 / NodeCount()), 0);
    Vote(nodes[size_t(n)]);
  }
}

template <class Descriptor>
bool VoteScanModule<Descriptor>::LoadSection(char* line, int32_t) {
  DeviceScanState& s = *ownerState;
  TextReader* reader = s.logReader;
  if (!reader || !line) return false;
  const size_t headerLength = std::strlen(shape_.header);
  if (std::strncmp(line, shape_.header, headerLength) != 0 && !TextReaderFindSection(reader, shape_.header, line))
    return false;
  FreeData();
  ClearEvidence();
  moduleTrack = ScanModuleTrack{};
  int32_t tableItems = table.itemCount;
  while (ScanLogNextLine(reader, line)) {
    if (ScanLogReadModuleTrack(line, moduleTrack)) continue;
    if (std::strncmp(line, "nodes=", 6) == 0) {
      ReadNodes(reader, line, line + 6);
      continue;
    }
    if (std::strncmp(line, "nodepages=", 10) == 0) {
      ReadLists(reader, line, line + 10);
      continue;
    }
    if (LoadEvidence(reader, line)) continue;
    ScanLogReadBlocks(reader, line, table, tableItems, std::max(NodeCount(), 1), nullptr);
  }
  SizeEvidenceChanged();
  RebuildAfterLoad();
  table.optionWord = s.modules.moduleFlags[size_t(kind)] & calcCapabilities;
  candidates.highestEntry = -1;
  return true;
}

}  // namespace zova
