#pragma once
// The ReFS scanner of the full scan (kind 7). Every 512-byte position of the
// scanned data goes to the ReFS page classifier; each recognised superblock,
// checkpoint or B+ tree page becomes a node and votes for the volume start
// its own page number implies. Starts with many votes are the results
// ("ReFS" and the number); the ReFS volume finds pages among the nodes by
// device position. The nodes travel in the "[refsscan]" section of a log.
#include <array>
#include <cstdint>
#include <vector>

#include "fs/refs/refs_classify.h"
#include "fs/refs/refs_found_pages.h"
#include "scan/vote_scan_module.h"

namespace zova {

struct RefsParams;

constexpr char kRefsScanHeader[] = "[refsscan]";
constexpr uint32_t kRefsScanSectionVersion = 0x10001;  // 1.1
constexpr uint32_t kRefsScanV1PageShift = 14;
constexpr uint32_t kRefsScanWideCluster = 65536;
constexpr uint32_t kRefsScanSmallCluster = 4096;
// Candidate layouts: the descriptor's version-3 and 64 KiB bits.
constexpr uint8_t kRefsLayoutMask = kRefsInfoV3 | kRefsInfoWide;

// What the classifier says of a page.
using RefsPageDescriptor = RefsPageInfo;
using RefsScanNode = VoteScanNode<RefsPageDescriptor>;

// What a node is tested against: the volume a result or a record describes.
struct RefsScanVolumeKey {
  int64_t volumeStart = 0;
  bool version3 = false;
  uint32_t clusterSize = 0;
  uint32_t volumeSignature = 0;
};

// Where the node's volume begins relative to the node: false when its page
// number gives no usable offset.
bool RefsScanNodeOffset(const RefsPageDescriptor& d, int64_t& offset);
bool RefsScanNodeFits(const RefsScanVolumeKey& volume, const RefsScanNode& node);
bool RefsScanNodeFits(const RefsParams& params, const RefsScanNode& node);

class RefsScanModule : public VoteScanModule<RefsPageDescriptor>, public RefsFoundPageTable {
 public:
  explicit RefsScanModule(DeviceScanState& state);

  int32_t GetName(char16_t* buffer, int32_t capacity) const override;
  int32_t FormatProgress(int32_t item, uint32_t flags, char16_t* buffer, int32_t capacity) const override;
  // The first candidate starting at key (a volume start), or -1.
  int32_t FindItemByKey(int64_t key) override;
  int64_t ItemField(const ScanTable& table, int32_t entry, int32_t code) override;
  int32_t FragmentCellText(const ScanTable& table, int32_t entry, int32_t column, const FsFragmentRow* row,
                           int32_t mode, int32_t subIndex, char16_t* buffer, int32_t capacity) override;
  // The volume core's view: a candidate's fields (refs_found_fields.h).
  int64_t ItemField(int32_t item, int32_t field) const override;

  // The candidate of a parameter record (start, layout, signature), or -1.
  int32_t FindCandidate(const RefsParams& params) const;
  // The volume a candidate stands for.
  RefsScanVolumeKey CandidateVolume(int32_t c) const;
  // The page of the newest root of the table that fits candidate c, or -1.
  int64_t NewestRoot(int32_t c, uint64_t tableId) const;

  // The ReFS volume's view of the nodes.
  int32_t FoundPageCount() const override { return NodeCount(); }
  RefsFoundPage FoundPage(int32_t n) const override;
  int32_t FoundPageAt(int64_t position) const override { return NodeAt(position); }
  bool FoundPageFits(const RefsParams& params, int32_t n) const override;

 protected:
  void ExamineAt(const uint8_t* data, uint32_t available, int64_t position, uint32_t sectorBytes) override;
  void Vote(const RefsScanNode& node) override;
  // The size a boot record at the candidate's start, or its backup in the
  // volume's last sector, gives.
  int64_t EvidenceSize(const VoteCandidate& x) const override;
  void ToFields(const RefsScanNode& node, int64_t* values) const override;
  void FromFields(const int64_t* values, RefsScanNode& node) const override;
  void FillRow(const RefsScanNode& node, const VoteCandidate* candidate, ScanRecord& row) const override;

 private:
  // A boot record seen in the scanned data.
  struct BootSeen {
    int64_t position = 0;
    int64_t bytes = 0;  // the volume's size it gives
    uint32_t sectorBytes = 0;
    bool version3 = false;
  };
  void NoteBootRecord(const uint8_t* data, uint32_t available, int64_t position, uint32_t sectorBytes);
  bool SaveEvidence(uint16_t handle) const override;
  bool LoadEvidence(TextReader* reader, char* line) override;
  void ClearEvidence() override { bootsSeen_.clear(); }

  std::array<uint64_t, kRefsMaxChildren> pageBuffer_ = {};
  std::vector<BootSeen> bootsSeen_;
};

// The first slot of the position index below limit whose node is not
// before position (limit when none).
int32_t RefsScanFindIndex(const RefsScanModule& module, int32_t limit, int64_t position);

ScanModuleBase* MakeRefsScanModule(DeviceScanState& state);
bool IsRefsScanSection(const char* line);

}  // namespace zova
