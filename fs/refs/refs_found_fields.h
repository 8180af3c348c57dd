#pragma once
// The fields of the ReFS scanner's candidates as the ReFS module asks for
// them (ScanModule::ItemField) when it opens a found volume: the start and
// layout of candidate item, and for each table the page of its newest root
// that fits the candidate (-1 none).
#include <cstdint>

namespace zova {

enum RefsFoundField : int32_t {
  kRefsFoundStart = 200,
  kRefsFoundVersion3,
  kRefsFoundClusterSize,
  kRefsFoundSignature,
  kRefsFoundCandidateCount,  // asked with any item
  kRefsFoundObjectsRoot,     // table 2
  kRefsFoundObjectsCopyRoot,  // table 4
  kRefsFoundContainersRoot,  // table 11
  kRefsFoundContainersCopyRoot,  // table 12
};

}  // namespace zova
