#pragma once
// The metadata pages the ReFS scanner found on the device, as the ReFS
// volume reads them: the scanner implements the table, the volume reaches
// it through the volume core's view of the device's scan modules. A found
// page is named by its number in the table.
#include <cstdint>
#include <span>

#include "fs/refs/refs_classify.h"

namespace zova {

class ScanModule;
struct RefsParams;

// Class bits of the found pages as the scan lists them: roots and other
// pages, of the volume a result stands for or of another.
constexpr uint16_t kRefsClassRoot = 0x200, kRefsClassOtherRoot = 4, kRefsClassPage = 8, kRefsClassOtherPage = 2;
// The classes a volume takes by default: its own pages.
constexpr int32_t kRefsFoundLevel = kRefsClassRoot | kRefsClassPage;

struct RefsFoundPage {
  int64_t position = 0;  // device byte position
  RefsPageInfo info;
  std::span<const uint64_t> children;  // index pages: the child clusters
};

class RefsFoundPageTable {
 public:
  virtual ~RefsFoundPageTable() = default;
  virtual int32_t FoundPageCount() const = 0;
  // n must lie in the table.
  virtual RefsFoundPage FoundPage(int32_t n) const = 0;
  // The page at exactly this device position, or -1.
  virtual int32_t FoundPageAt(int64_t position) const = 0;
  // Whether page n belongs to the volume the record describes.
  virtual bool FoundPageFits(const RefsParams& params, int32_t n) const = 0;
};

// The found pages of a scan module; null for a module that keeps none.
const RefsFoundPageTable* RefsFoundPagesOf(const ScanModule* module);

}  // namespace zova
