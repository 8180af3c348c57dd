#pragma once
// Rebuilding a version 3 volume's container map from container-table leaf
// pages: the live table's and those the scan found (older copies). Each
// page's rows become one value per container (its start cluster >> shift,
// or unknown for a bad row); pages that repeat or are covered by live pages
// are merged or dropped; the shift that covers most containers wins, and
// the map is built from the pages of that shift, live pages first.
#include <cstdint>
#include <vector>

#include "fs/refs/refs_page.h"

namespace zova {

// At most this many rows of a page are examined.
constexpr int32_t kRefsBandRowsMax = 2048;
// A map never holds more entries than this (2 GiB of values).
constexpr uint64_t kRefsBandMapMax = 0x1FFFC000;

struct RefsBandPage {
  std::vector<uint32_t> values;  // per row; kRefsUnknownContainer for a bad row
  uint64_t cluster = 0;
  int64_t position = 0;
  uint64_t base = 0;         // container id of row 0
  uint64_t coverageEnd = 0;  // one past the highest id live pages before it cover
  uint16_t rows = 0;
  uint16_t badRows = 0;
  uint8_t shift = 0;
  bool live = false;
  int32_t duplicates = 0;
  int32_t GoodRows() const { return int32_t(rows) - int32_t(badRows); }
};

class RefsBandPages {
 public:
  // False when the page adds nothing (too many bad rows, a repeat, or
  // covered by live pages).
  bool Add(const RefsPage& page, int64_t position, bool live);
  bool empty() const { return records_.empty(); }
  // The shift that covers most containers; sizeLimit receives one past the
  // highest container id of that shift.
  uint8_t ChooseShift(uint64_t& sizeLimit) const;
  // The map for the shift, at most deviceClusters >> shift (doubled, plus
  // two) entries; empty when it would hold fewer than two, or when it
  // could not be allocated (outOfMemory then set).
  std::vector<uint32_t> BuildMap(uint8_t shift, uint64_t sizeLimit, uint64_t deviceClusters,
                                 bool& outOfMemory) const;
  // In (shift, base) order.
  const std::vector<RefsBandPage>& records() const { return records_; }

 private:
  std::vector<RefsBandPage> records_;
};

}  // namespace zova
