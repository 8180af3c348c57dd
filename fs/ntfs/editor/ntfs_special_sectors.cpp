#include "fs/ntfs/editor/ntfs_special_sectors.h"

#include "editor/special_sectors.h"
#include "editor/view_modes.h"
#include "fs/common/ntfs_fixup.h"
#include "fs/common/ntfs_record.h"

namespace zova {
namespace {

// A record with the signature whose update sequence fits in the bytes held.
std::optional<SpecialSectorMatch> Record(const SpecialSectorBytes& s, uint32_t signature, int32_t viewMode) {
  uint32_t size = uint32_t(s.held.size());
  if (!NtfsCheckFixups(s.held, signature, size)) return std::nullopt;
  return SpecialSectorMatch{.viewMode = viewMode};
}

std::optional<SpecialSectorMatch> MftRecord(const SpecialSectorBytes& s) {
  return Record(s, kNtfsSigFile, kViewModeMftRecord);
}

std::optional<SpecialSectorMatch> IndxRecord(const SpecialSectorBytes& s) {
  return Record(s, kNtfsSigIndx, kViewModeNtfsDir);
}

}  // namespace

void RegisterNtfsSpecialSectors() {
  RegisterSpecialSectorTest(kSpecialMftRecord, MftRecord);
  RegisterSpecialSectorTest(kSpecialIndxRecord, IndxRecord);
}

}  // namespace zova
