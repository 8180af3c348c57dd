#pragma once
// "Event Handler": the remembered answers of the recovery's questions and
// the two rename limits, on two pages; the policy changes only with OK.
#include "recovery/recovery_event_policy.h"

namespace zova {

class View;

void EventHandlerDialogRun(View* owner, RecoveryEventPolicy& policy);

}  // namespace zova
