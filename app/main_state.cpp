/*
 * Owns the single MainState record; g_selectDisk points into it, so both are set and cleared
 * together, and a repeated AllocMainState keeps the existing record.
 */
#include "app/main_state.h"

#include <new>

namespace zova {
namespace {

MainState* g_main = nullptr;
SelectDiskState* g_selectDisk = nullptr;

}  // namespace

MainState* Main() { return g_main; }

bool AllocMainState() {
  if (g_main) return true;
  g_main = new (std::nothrow) MainState();
  g_selectDisk = g_main ? &g_main->selectDisk : nullptr;
  return g_main != nullptr;
}

void FreeMainState() {
  g_selectDisk = nullptr;
  delete g_main;
  g_main = nullptr;
}

SelectDiskState* SelectDiskStatePtr() { return g_selectDisk; }

}  // namespace zova
