/*
 * Registers a static pair of hooks with the device layer: RaidSetCheck reduced to yes or no, and
 * RaidMemberIo.
 */
#include "raid/layer.h"

#include "device/composite_hooks.h"
#include "raid/member_io.h"
#include "raid/set.h"

namespace zova {
namespace {

bool SetUsable(const RaidSet& set) { return RaidSetCheck(set) == RaidProblem::None; }

const CompositeHooks kRaidHooks = {SetUsable, RaidMemberIo};

}  // namespace

void RaidLayerInit() { SetCompositeHooks(&kRaidHooks); }

}  // namespace zova
