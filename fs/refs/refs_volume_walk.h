#pragma once
// The state of one assembly run of a ReFS volume, shared by the files of
// the walk: the tree walk, the found-page merge and the container-map
// rebuild.
#include <array>
#include <compare>
#include <cstdint>
#include <string>
#include <vector>

#include "fs/refs/refs_tree.h"
#include "fs/refs/refs_volume.h"

namespace zova {

// The directory whose found pages are being merged, and the newest
// sequence taken for it; read: its live table was read.
struct RefsFoundGroup {
  uint64_t id = 0;
  uint64_t newest = 0;
  bool read = false;
};

// What makes two file rows of one directory the same file. The name takes
// part: distinct files may share their time and size.
struct RefsFileEntryKey {
  int64_t modified = 0;
  std::u16string name;
  int64_t size = 0;
  int64_t objectId = 0;
  int64_t linkKey = 0;
  auto operator<=>(const RefsFileEntryKey&) const = default;
};

struct RefsVolume::Walk {
  bool aborted = false;
  uint32_t updates = 0;
  const char16_t* caption = u"File System";
  uint64_t total = 0;
  int64_t directoriesFound = 0;
  int64_t directoriesRead = 0;
  uint64_t files = 0;
  int64_t bandPages = 0;
  // Found results.
  bool withFound = false;
  int64_t foundTotal = 0;
  int64_t foundDone = 0;
  int64_t extraDirectories = 0;
  bool skipOld = false;
  RefsFoundGroup group;
  std::array<int32_t, 4> positions = {};  // read positions of lists 0 to 3
  uint64_t entriesDirectory = 0;
  std::vector<RefsFileEntryKey> entries;  // sorted
  RefsContainerCtx ctx;
  ~Walk() { RefsContainerCtxDone(ctx); }
};

}  // namespace zova
