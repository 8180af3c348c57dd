#pragma once
// A disk's fault map: ranges of sectors that fail or misbehave when read.
// The text form is one "FIRST_LBA COUNT KIND" line per range, KIND being
// "unc", "idnf", "slow=MS" or "flaky=N"; '#' starts a comment. Where ranges
// overlap, the later line wins for the sectors they share.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace zova {

enum class FaultKind : uint8_t {
  kUncorrectable,  // every read fails with a data error
  kNotFound,       // the sector's address is never found, for reads and writes
  kSlow,           // reads succeed, each sector taking `value` ms longer
  kFlaky,          // the first `value` reads of each sector fail, later ones succeed
};

// Sectors [first, end) all behave as `kind`.
struct FaultRange {
  uint64_t first = 0;
  uint64_t end = 0;
  FaultKind kind = FaultKind::kUncorrectable;
  uint32_t value = 0;
};

class FaultMap {
 public:
  // Later calls override earlier ones where they overlap; count must be > 0
  // and first + count must not overflow.
  void add(uint64_t first, uint64_t count, FaultKind kind, uint32_t value = 0);
  // The range holding `lba`, else the first range after it; null when none.
  const FaultRange* atOrAfter(uint64_t lba) const;
  bool empty() const { return ranges_.empty(); }
  size_t rangeCount() const { return ranges_.size(); }

 private:
  std::map<uint64_t, FaultRange> ranges_;  // keyed by first sector, disjoint
};

// False with "line N: what" when any line is malformed; `out` is then unusable.
bool ParseFaultMap(std::string_view text, FaultMap& out, std::string& error);
// Reads and parses the file; errors name the file.
bool LoadFaultMap(const std::string& path, FaultMap& out, std::string& error);

}  // namespace zova
