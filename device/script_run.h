#pragma once
// Running the handler script for a request of the retry engine: the
// variables are filled from the request, the lines are stepped through, and
// the statements that need the engine (the error window, waiting, programs,
// a log line, an answer) are carried out. The request's status never
// changes; the run's only output is the answer it posts in the device's
// progress slot, which the engine takes at its next question.
#include <cstdint>

#include "device/device.h"
#include "device/script_parse.h"

namespace zova {

// Step 100 of one run opens the error window by force, so that the user can
// answer a script that loops.
constexpr uint32_t kScriptForcedStep = 100;

void DevIoScriptRun(DeviceObject& device, DevRequestBlock& block, uint32_t tryNumber, DevStatus status,
                    DevErrorClass errorClass, uint32_t position, uint32_t count, int64_t first);
// Evaluates from the device's script position on (the next line with
// advance) to the next statement: its code, Return at the end, Invalid for
// a bad line or a jump that never reaches a statement. vars null ends the
// run.
ScriptCode DevIoScriptStep(DeviceObject& device, bool advance, ScriptVariables* vars, ScriptStatement& out);
// The same over a script alone; position -1 is "before the first line".
ScriptCode DevIoScriptStepAt(DevIoScript& script, int32_t& position, bool advance, ScriptVariables& vars,
                             ScriptStatement& out);

}  // namespace zova
