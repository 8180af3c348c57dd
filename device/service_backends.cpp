/*
 * Routes one sector transfer to the DOS, ASPI or MSCDEX service that the descriptor's access
 * method names, and returns that service's status.
 */
#include "device/service_backends.h"

#include "device/aspi_backend.h"
#include "device/dos_backend.h"
#include "device/mscdex_backend.h"

namespace zova {

DevStatus DevServiceIo(uint8_t kind, const DeviceDescriptor& d, int64_t first, uint32_t count, uint8_t* buffer) {
  const uint32_t bps = d.geometry.bytesPerSector;
  const int unit = d.backendUnit;
  // ASPI branches off before the range check because it takes a 64-bit sector number; for the
  // others the check makes the later casts to uint32_t lossless.
  if (d.accessMethod == DevAccessMethod::Aspi) {
    uint32_t senseWord = 0;
    return AspiRw(kind, unit, d.identification.scsiLongCapacity != 0, senseWord, buffer, count, uint64_t(first), bps);
  }
  // These services number sectors in 32 bits and count them in 16.
  if (first < 0 || uint64_t(first) > UINT32_MAX || count > UINT16_MAX) return kDevErrInvalidSector;
  switch (d.accessMethod) {
    case DevAccessMethod::DosAbsolute:
      return DosAbsDiskRw(kind, unit, bps, buffer, count, uint32_t(first));
    case DevAccessMethod::DosFat32:
      return DosFat32AbsRw(kind, unit, bps, buffer, count, uint32_t(first));
    case DevAccessMethod::Mscdex:
      return MscdexRead(kind, unit, bps, buffer, count, uint32_t(first));
    default:
      return kDevErrInternal;
  }
}

}  // namespace zova
