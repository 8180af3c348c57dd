// What drives and drivers hand back, from random bytes: IDENTIFY data,
// INQUIRY data, READ TOC replies, the normalised table of contents and
// SMART data with its rows.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "device/ata_commands.h"
#include "device/atapi.h"
#include "device/cd_toc.h"
#include "device/smart.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  uint8_t block[zova::kIdentifyDataBytes] = {};
  std::memcpy(block, data, size < sizeof block ? size : sizeof block);

  zova::DeviceIdentity id;
  zova::AtaIdentifyParse(block, id);
  zova::ScsiInquiryParse(block, true, id);
  zova::DeviceIdentity empty;
  zova::ScsiInquiryParse(block, (size & 1) != 0, empty);

  zova::TocRecord toc;
  zova::TocFromBytes(data, uint32_t(size), toc);
  zova::CdTocNormalise(toc);

  zova::SmartView view;
  zova::SmartViewSetData(view, block);
  std::memcpy(view.thresholds, block, sizeof view.thresholds);
  view.thresholdsLoaded = (size & 2) != 0;
  char cell[64];
  for (int row = 0; row <= view.shown; ++row)
    for (int c = 0; c < zova::kSmartColumns; ++c) zova::SmartCellText(view, row, zova::SmartColumn(c), cell, sizeof cell);
  return 0;
}
