#pragma once
// The fields of the APFS scanner's candidates as the APFS volume module asks
// for them (ScanModule::ItemField) when it opens a found container: its
// start and block size, the newest fitting file-system tree root (its
// virtual id) and the object-map root that maps it (its block), -1 when
// there is none, and the transaction id the two stand for.
#include <cstdint>

namespace zova {

enum ApfsFoundField : int32_t {
  kApfsFoundStart = 200,
  kApfsFoundBlockSize,
  kApfsFoundCandidateCount,  // asked with any item
  kApfsFoundOmapRoot,
  kApfsFoundFsRoot,
  kApfsFoundXid,
};

}  // namespace zova
