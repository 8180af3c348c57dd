#pragma once
// The inode tables the ext scanner found on the device, as the ext volume
// reads them: the tables of the volume's inode size that lie inside the
// volume, numbered from where the scanner's calculation placed them (or
// unnumbered), and the parts of them that are not the live inode tables
// themselves. Where the live descriptors give a group no table, the found
// one stands for it: its inodes are read there. Where they give another
// place, the found part is an older copy, whose inodes are known by their
// place in it only.
#include <cstdint>
#include <functional>
#include <vector>

#include "base/command_payload.h"

namespace zova {

class ScanModule;
struct ExtParams;

// The editor's question to the volume: the inode whose record starts at a
// device byte position inside a found inode table.
constexpr uint16_t kExtQueryRecordAt = 13120;
struct ExtRecordAtQuery {
  int64_t position = 0;
  int64_t inode = 0;  // the answer; 0 none
};
template <>
struct CommandPayload<kExtQueryRecordAt> { using Type = ExtRecordAtQuery; };

struct ExtFoundFragment {
  int64_t position = 0;  // device byte position of its first inode
  uint32_t inodes = 0;
  int64_t firstInode = 0;  // 0: not known
  int32_t number = -1;     // the scanner's number of the table; -1: its place here
};

// A part of a fragment to scan: inodes index .. index + count - 1 of it,
// numbered from firstInode (0 for an unnumbered fragment). A copy holds
// inodes the live tables hold elsewhere.
struct ExtFoundRun {
  int32_t fragment = 0;
  uint32_t index = 0;
  uint32_t count = 0;
  int64_t firstInode = 0;
  bool copy = false;
};

// Where a found table holds an inode.
struct ExtFoundPlace {
  int32_t fragment = -1;  // -1: nowhere
  int64_t position = -1;  // device byte position of its record
};

class ExtFoundInodes {
 public:
  // The device byte position where the live tables hold the group's first
  // inode, or -1 when the group has no table.
  using GroupTableFn = std::function<int64_t(uint32_t group)>;

  // Takes the scanner's tables and placements; a table reaches no further
  // than the volume and the device (deviceBytes, 0 when not known).
  void Load(const ScanModule& scan, const ExtParams& params, int64_t deviceBytes, const GroupTableFn& live);
  // The fragments given directly (tests and Load).
  void Assign(std::vector<ExtFoundFragment> fragments, const ExtParams& params, const GroupTableFn& live);
  void Clear() { *this = ExtFoundInodes(); }

  bool empty() const { return fragments_.empty(); }
  const std::vector<ExtFoundFragment>& fragments() const { return fragments_; }
  const std::vector<ExtFoundRun>& runs() const { return runs_; }
  uint32_t inodeSize() const { return inodeSize_; }

  // Inode n in a run standing for a group without a live table.
  ExtFoundPlace PlaceOf(int64_t n) const;
  // The device byte position of inode index in fragment f.
  int64_t PositionIn(int32_t f, uint32_t index) const;
  // The device byte position of inode n in numbered fragment f, or -1 when
  // the fragment does not hold it.
  int64_t PositionInFragment(int32_t f, int64_t n) const;
  // The number the listing shows for fragment f.
  int32_t NumberOf(int32_t f) const;
  // The numbered inode whose record starts at the position, or 0.
  int64_t InodeAt(int64_t position) const;

 private:
  void AddRuns(int32_t f, const ExtParams& params, const GroupTableFn& live);

  std::vector<ExtFoundFragment> fragments_;
  std::vector<ExtFoundRun> runs_;      // fragment order
  std::vector<int32_t> numbered_;      // runs with inode numbers, by first inode
  uint32_t inodeSize_ = 0;
};

// The name of an inode known only by its place in a found table: "f" and
// the sector of its record, with "_" and its byte offset in the sector when
// it does not start one. name holds kExtFragmentNameUnits + 1 units.
constexpr int32_t kExtFragmentNameUnits = 40;
void ExtFragmentInodeName(int64_t position, uint32_t sectorBytes, char16_t* name);

}  // namespace zova
