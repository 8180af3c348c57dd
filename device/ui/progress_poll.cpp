#include "device/ui/progress_poll.h"

namespace zova {

// A window attached to the device's operation (DevRunGuarded) routes its
// query through the device's progress slot, so that a pending error
// question or an abort posted there is taken; otherwise it is the window's
// own query. Either way the query itself decides.
bool DevProgressPoll(DeviceObject* /*device*/, Progress* progress) { return progress && ProgressQueryAbort(progress); }

}  // namespace zova
