#pragma once
// The volume layer's user interface, set up at start: the panels, questions
// and dialogs the volume core asks for, and the search options dialog of
// the recovery subsystem.

namespace zova {

void StartVolumeServices();
void StopVolumeServices();

}  // namespace zova
