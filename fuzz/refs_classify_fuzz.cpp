// The ReFS page classifier over a block from the input, padded to the
// 16384 bytes the scanner hands over at least; the checkpoint body test on
// the block as it is.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fs/refs/refs_classify.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zova;
  std::vector<uint8_t> block(data, data + size);
  uint8_t flags = 0;
  RefsCheckpointBodyValid(block, flags);
  if (block.size() < kRefsClassifyMinBytes) block.resize(kRefsClassifyMinBytes, 0);
  RefsPageInfo info;
  uint32_t count = 0;
  std::vector<uint64_t> children(kRefsMaxChildren);
  if (RefsClassifyMetadataPage(block, info, count, children) && count > kRefsMaxChildren) __builtin_trap();
  return 0;
}
