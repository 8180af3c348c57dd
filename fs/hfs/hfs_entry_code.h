#pragma once
// How an HFS+ tree entry names its record: the code's low 12 bits hold the
// record's index in its node, the bits above the source (catalog, extents,
// journal, found runs); the entry's value is the node's index in that source,
// the nodes of the found runs numbered on from run to run. The volume's own
// files use the all-ones record index, their CNID as value.
#include <cstdint>

#include "volume/vfs_types.h"

namespace zova {

constexpr uint32_t kHfsCodeRecordBits = 12;
constexpr uint32_t kHfsCodeRecordMask = (1u << kHfsCodeRecordBits) - 1;
// Below the tree's own codes (placeholder and the like).
constexpr uint32_t kHfsCodeSourceLimit = (uint32_t(kVfsCodeNamedEntry) >> kHfsCodeRecordBits) - 1;

constexpr uint32_t HfsSpecialCode() { return kHfsCodeRecordMask; }
constexpr uint32_t HfsRecordCode(uint32_t source, uint32_t record) {
  if (source > kHfsCodeSourceLimit || record >= kHfsCodeRecordMask) return HfsSpecialCode();
  return (source << kHfsCodeRecordBits) | record;
}
constexpr uint32_t HfsCodeSource(uint32_t code) { return (code & uint32_t(kVfsCodeMask)) >> kHfsCodeRecordBits; }
constexpr uint32_t HfsCodeRecord(uint32_t code) { return code & kHfsCodeRecordMask; }
constexpr uint32_t HfsEntryWord(uint32_t code, uint32_t bits) { return code | bits; }

}  // namespace zova
