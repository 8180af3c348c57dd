#pragma once
// The Recover command's dialogs, summaries and progress window, installed
// with the rest of the recovery's user interface.
namespace zova {

class RecoveryFrontHooks;

RecoveryFrontHooks& RecoveryFrontUi();

}  // namespace zova
