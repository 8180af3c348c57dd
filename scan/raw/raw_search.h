#pragma once
// The raw signature search of one scan state: its editable type list and the
// search tables compiled from it. A key table recognises the first three or
// four bytes of a block in one step, a START table holds the signatures that
// begin files and an END table those that end them.
#include <array>
#include <cstdint>
#include <vector>

#include "scan/raw/raw_types.h"

namespace zova {

class DeviceScanState;
class RawScanModule;

// One compiled signature piece. bytes and mask point into the built-in
// constants or into the list's signatures.
struct RawSigMatch {
  uint16_t type = 0;
  const uint8_t* bytes = nullptr;
  int32_t offMin = 0;
  int32_t offMax = 0;
  int32_t length = 0;
  const uint8_t* mask = nullptr;
  int32_t exactPrefix = 0;
  int32_t runStart = 0;
  int32_t runLength = 0;
  int32_t maskFrom = 0;
  int32_t maskTo = 0;
  int32_t next = 0;  // the chained piece, 0 none
  RawSigCond cond = RawSigCond::kOr;
};

constexpr int32_t kRawTableSlots = 1024;

// Heads fill a table from index 0 up, chained pieces from the top down.
struct RawSigTable {
  std::array<RawSigMatch, kRawTableSlots> pieces;
  // For pieces searched over a span of offsets: per byte value, the bit set
  // of signature bytes that accept it (one 64-bit word per 64 bytes).
  std::array<std::vector<uint64_t>, kRawTableSlots> accept;
  int32_t heads = 0;
  int32_t chains = 0;
  bool Full() const { return heads + chains >= kRawTableSlots; }
};

struct RawSigKeyTable {
  std::array<uint32_t, kRawTableSlots> key = {};
  std::array<int32_t, kRawTableSlots> target = {};  // a type, or -(i + 1) for START piece i
  std::array<int32_t, kRawTableSlots> run = {};     // on the first of equal keys: how many follow
  int32_t count4 = 0;
  int32_t count3 = 0;
};

// Where the next chained definition attaches.
struct RawCompileCursor {
  enum class Kind : uint8_t { kNone, kKey, kStart } kind = Kind::kNone;
  int32_t index = 0;
  int32_t type = 0;
  int32_t endIndex = -1;
  int32_t endType = 0;
};

// The one byte of a START piece that is tested first: a block that lacks it
// cannot match, and most blocks fail there.
struct RawPieceProbe {
  int32_t at = -1;  // the byte's offset in the block; -1 when the piece is tested whole
  uint8_t byte = 0;
};

// A START head with its probe, as the head lists hold them.
struct RawHeadProbe {
  int32_t piece = 0;
  RawPieceProbe probe;
};

// Lookup aids built from the tables: the key entries by their first two
// bytes (in table order, so the first match stays the first), a bitmap of
// the first two bytes of every key, one of the first bytes of the START
// heads that sit at offset 0, and the probe of every START piece.
struct RawSigIndex {
  bool built = false;
  std::vector<int32_t> from4, entries4;  // from[k]..from[k+1]: entries whose first two bytes are k
  std::vector<int32_t> from3, entries3;
  std::array<uint64_t, 1024> keyFirstWords = {};
  std::array<uint64_t, 4> zeroHeadFirstBytes = {};
  std::vector<RawHeadProbe> allHeads, otherHeads;
  std::array<RawPieceProbe, kRawTableSlots> probes = {};
};

struct RawSearch {
  RawTypeList list;
  RawSigKeyTable keys;
  RawSigTable start;
  RawSigTable end;
  RawCompileCursor cursor;
  RawSigIndex index;
  bool resultsChanged = false;
  bool dataProcessed = false;
  bool resultsPresent = false;
  int32_t typesCalculated = 0;
};

// The state's search, made when missing.
RawSearch& RawSearchOf(DeviceScanState& state);
const RawTypeList* RawSearchListOf(const DeviceScanState& state);

int32_t RawSigCompile(DeviceScanState& state, int32_t type, const uint8_t* bytes, int32_t length,
                      const uint8_t* mask, int32_t offMin, int32_t offMax, const uint8_t* key, RawSigCond cond);
int32_t RawSigKeyAdd(RawSearch& search, int32_t type, int32_t keyLength, uint32_t key);
void RawTypesReset(DeviceScanState& state);
// The first set-up of a state's raw types; makes the raw module.
RawScanModule* RawScanSetup(DeviceScanState& state);

// The type whose signature matches at the block start, or -1 (before the
// format checks).
int32_t RawMatchBlock(RawSearch& search, const uint8_t* block, int64_t available);
bool RawSigMatches(const RawSigTable& table, const uint8_t* block, int64_t available, int32_t piece);
bool RawEndSigMatches(const RawSigTable& table, const uint8_t* data, int64_t length, int32_t piece, bool chained);

}  // namespace zova
