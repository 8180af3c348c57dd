/*
 * Computes CRC-16, CRC-32 and CRC-32C with byte tables filled at run time from a polynomial. The
 * 32-bit forms go through RawSteps, which picks carry-less folding or the table loop; CRC-16 uses
 * the table loop alone. The Update functions invert the register before and after the raw steps,
 * while Crc32Begin, Crc32Step and Crc32End leave it raw with the caller between calls.
 */
#include "base/crc.h"

#include "base/crc_fold.h"
#include "base/digest_kernels.h"

namespace zova {

namespace {

constexpr uint16_t kCrc16Polynomial = 0xA001;
constexpr uint32_t kCrc32Polynomial = 0xEDB88320;
constexpr uint32_t kCrc32cPolynomial = 0x82F63B78;

template <class T>
void BuildTable(T* table, T polynomial) {
  for (uint32_t i = 0; i < 256; ++i) {
    T c = T(i);
    // Eight shifts push one byte out of the register, and each 1 bit that leaves xors the
    // polynomial in. Entry 0x80 reaches bit 0 after seven shifts, so the eighth makes it the
    // polynomial itself.
    for (int bit = 0; bit < 8; ++bit) c = T((c & 1) ? (c >> 1) ^ polynomial : c >> 1);
    table[i] = c;
  }
}

template <class T>
T TableSteps(const T* table, T reg, const uint8_t* p, size_t n) {
  // The low byte leaves the register first, so it is combined with the message byte to pick the
  // entry.
  for (; n; --n, ++p) reg = T((reg >> 8) ^ table[(reg ^ *p) & 0xFF]);
  return reg;
}

struct Crc16Table {
  uint16_t entry[256];
};

// Each table is built on first use and kept for the run.
const Crc16Table& Crc16Tables() {
  // A local static is initialised once even when several threads arrive together.
  static const Crc16Table table = [] {
    Crc16Table t;
    BuildTable(t.entry, kCrc16Polynomial);
    return t;
  }();
  return table;
}

const Crc32Engine& Crc32Tables() {
  static const Crc32Engine engine = MakeCrc32Engine(kCrc32Polynomial);
  return engine;
}

const Crc32Engine& Crc32cTables() {
  static const Crc32Engine engine = MakeCrc32Engine(kCrc32cPolynomial);
  return engine;
}

uint32_t RawSteps(const Crc32Engine& engine, uint32_t reg, const void* data, size_t length) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  // Either path must return the same register, as calls for one message may vary in length and be
  // chained.
  if (CrcFoldingInUse()) return CrcFoldSteps(engine, reg, p, length);
  return CrcTableSteps(engine.table, reg, p, length);
}

}  // namespace

Crc32Engine MakeCrc32Engine(uint32_t reflectedPolynomial) {
  Crc32Engine engine;
  BuildTable(engine.table, reflectedPolynomial);
  engine.fold = MakeCrcFoldConstants(reflectedPolynomial);
  return engine;
}

uint32_t CrcTableSteps(const uint32_t* table, uint32_t reg, const uint8_t* p, size_t n) {
  return TableSteps(table, reg, p, n);
}

uint16_t Crc16Update(uint16_t previous, const void* data, size_t length) {
  // The inversion is done in int, so the cast drops the upper bits; a previous value of 0 becomes
  // 0xFFFF.
  const uint16_t reg = TableSteps(Crc16Tables().entry, uint16_t(~previous), static_cast<const uint8_t*>(data), length);
  return uint16_t(~reg);
}

uint16_t Crc16(const void* data, size_t length) { return Crc16Update(0, data, length); }

uint32_t Crc32Update(uint32_t previous, const void* data, size_t length) {
  return ~RawSteps(Crc32Tables(), ~previous, data, length);
}

uint32_t Crc32(const void* data, size_t length) { return Crc32Update(0, data, length); }

uint32_t Crc32cUpdate(uint32_t previous, const void* data, size_t length) {
  return ~RawSteps(Crc32cTables(), ~previous, data, length);
}

uint32_t Crc32c(const void* data, size_t length) { return Crc32cUpdate(0, data, length); }

void Crc32Begin(uint32_t& state) {
  // Called only to build the engine now, so that the first Step does not pay for it.
  Crc32Tables();
  state = 0xFFFFFFFF;
}

void Crc32Step(uint32_t& state, const void* data, size_t length) {
  state = RawSteps(Crc32Tables(), state, data, length);
}

// The state is taken by value, so a caller can read an interim CRC and go on stepping.
uint32_t Crc32End(uint32_t state) { return ~state; }

}  // namespace zova
