/*
 * Holds two settings in plain globals without locking, starting at a divisor of 1000 with the
 * number first; a refused divisor leaves the old one.
 */
#include "base/format_settings.h"

namespace zova {
namespace {

uint32_t g_kilobyte = kKilobyteDecimal;
bool g_unitFirst = false;

}  // namespace

uint32_t KilobyteSetting() { return g_kilobyte; }
bool SetKilobyteSetting(uint32_t k) {
  if (k != kKilobyteDecimal && k != kKilobyteBinary) return false;
  g_kilobyte = k;
  return true;
}

bool SizeUnitFirst() { return g_unitFirst; }
void SetSizeUnitFirst(bool on) { g_unitFirst = on; }

}  // namespace zova
