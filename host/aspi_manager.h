#pragma once
// The ASPI manager for DOS behind the device "SCSIMGR$": one host adapter
// (SCSI ID 7) with the machine's SCSI disks at targets 0-6 and 8-15, LUN 0.
// The program far-calls the entry with the far address of a SCSI request
// block (SRB) on the stack; every request completes before the call returns.
//
//   0  host adapter inquiry: +8 adapters, +9 the adapter's ID, +10 the
//      manager's name, +26 the adapter's name (16 bytes each).
//   1  get device type: +8 target, +9 LUN -> +10 peripheral type.
//   2  execute SCSI I/O: +3 flags (bits 3-4: 01b out, 10b in, 11b no data,
//      00b as the command says), +0Ah data length, +0Eh sense length, +0Fh
//      data far address, +17h CDB length, +40h the CDB, the sense area
//      after it; the answers go to +18h (adapter status) and +19h (target
//      status).
//
// SRB status: 01h done, 04h done with an error (CHECK CONDITION, with the
// sense data copied into the sense area; or adapter status 12h when the data
// does not fit the buffer or goes the other way), 80h a malformed request,
// 81h no such adapter, 82h no such device. The post routine is not called:
// requests never end later than the call.
#include <cstdint>
#include <span>
#include <vector>

#include "host/low_memory.h"
#include "host/scsi_target.h"

namespace zova {

constexpr size_t kAspiMaxTargets = 15;

class AspiManager {
 public:
  // At most kAspiMaxTargets targets; the manager does not own them.
  AspiManager(LowMemory& mem, std::vector<ScsiTarget*> targets);

  // The entry point: stack[0] is the SRB's offset, stack[1] its segment.
  void entry(std::span<const uint16_t> stack);
  void execute(uint32_t srb);
  // The target at an address, or null.
  ScsiTarget* targetAt(uint8_t adapter, uint8_t id, uint8_t lun) const;

 private:
  uint8_t inquiry(uint32_t srb);
  uint8_t deviceType(uint32_t srb);
  uint8_t executeIo(uint32_t srb);
  // Moves an accepted command's data; false when the target failed it.
  bool dataPhase(ScsiTarget& target, const ScsiRequest& request, uint8_t flags, uint8_t* buffer, uint32_t length,
                 uint8_t& adapterStatus);

  LowMemory& mem_;
  std::vector<ScsiTarget*> targets_;
};

}  // namespace zova
