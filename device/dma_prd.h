#pragma once
// Bus-master DMA tables: a PRD table and a DMA data buffer, both in the
// conventional buffers (the primary one holds the data), laid out so that no
// region and not the table cross a 64 KB physical boundary.
#include <cstdint>
#include <vector>

namespace zova {

constexpr uint16_t kPrdEndOfTable = 0x8000;
constexpr int kPrdEntryBytes = 8;
constexpr int kPrdMaxEntries = 36;

struct PrdEntry {
  uint32_t address = 0;
  uint16_t byteCount = 0;  // 0 = 65,536
  uint16_t flags = 0;
};

struct DmaTables {
  bool ready = false;
  uint32_t tableAddress = 0;  // physical
  std::vector<PrdEntry> live;
  std::vector<PrdEntry> templ;
  uint32_t tableBytes = 0;
  uint32_t totalBytes = 0;  // the largest DMA transfer
  uint32_t dataAddress = 0;  // physical
};

DmaTables& DmaState();

// The layout for a data buffer at dataAddress of dataSize bytes and a table
// space at tableStart of tableSpace bytes, as DmaPrdBuild makes it.
void DmaPrdLayout(uint32_t dataAddress, uint32_t dataSize, uint32_t tableStart, uint32_t tableSpace,
                  DmaTables& out);
void DmaPrdBuild();
void DmaPrdFree();
// Cuts the live entries to n bytes (n at most the total) and writes them
// into the table.
void DmaPrdPrepare(uint32_t n);
bool DmaBufferFromCaller(const uint8_t* buffer, uint32_t n);
bool DmaBufferToCaller(uint8_t* buffer, uint32_t n);

}  // namespace zova
