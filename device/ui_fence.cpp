#include "device/ui_fence.h"

namespace zova {
namespace {

DevUiFence* g_fence = nullptr;

}  // namespace

void SetDevUiFence(DevUiFence* fence) { g_fence = fence; }

void DevUiFenceClose() {
  DevUiFence* fence = g_fence;
  if (!fence) return;
  g_fence = nullptr;
  fence->Close();
}

}  // namespace zova
