#pragma once
// Deciding from a block alone whether it is a ReFS superblock, checkpoint or
// B+ tree page, which table it belongs to, what kind of page it is and which
// child pages it refers to. Keeps no state; the device scan calls it on
// every candidate block.
#include <cstdint>
#include <span>

namespace zova {

constexpr uint32_t kRefsClassifyMinBytes = 16384;
constexpr uint32_t kRefsClassifyMaxBytes = 65536;
constexpr uint32_t kRefsMaxChildren = 2048;

// Page info flags.
constexpr uint8_t kRefsInfoV3 = 0x01;
constexpr uint8_t kRefsInfoWide = 0x02;  // key index past 16384; a checkpoint's one-cluster reference
constexpr uint8_t kRefsInfoRoot = 0x04;
constexpr uint8_t kRefsInfoGapped = 0x08;
constexpr uint8_t kRefsInfoDirRows = 0x10;
constexpr uint8_t kRefsInfoOwnName = 0x20;

enum class RefsPageKind : uint32_t {
  Superblock = 0,
  Checkpoint = 1,
  SystemTable = 3,  // object or container table
  Directory = 4,
  NameRecord = 5,
  CompactExtents = 6,
  Other = 7,
};

struct RefsPageInfo {
  uint64_t tableId = 0;
  uint64_t sequence = 0;
  uint64_t pageCluster = 0;
  uint32_t volumeSignature = 0;
  uint32_t schema = 0;
  uint8_t flags = 0;
  uint8_t level = 0;
  RefsPageKind kind = RefsPageKind::Other;
};

// True when recognised; children receives up to kRefsMaxChildren clusters.
bool RefsClassifyMetadataPage(std::span<const uint8_t> block, RefsPageInfo& info, uint32_t& childCount,
                              std::span<uint64_t> children);
bool RefsCheckpointBodyValid(std::span<const uint8_t> block, uint8_t& flags);

}  // namespace zova
