#include "device/io_params.h"

namespace zova {

IoParams& IoParamsDefaults() {
  static IoParams defaults;
  return defaults;
}

void DefaultIoParams(IoParams& params) {
  const int32_t autoResumeDelay = params.autoResumeDelay;
  const int32_t checkHandleDelay = params.checkHandleDelay;
  params = IoParamsDefaults();
  params.autoResume = 0;
  params.autoResumeDelay = autoResumeDelay;
  params.checkHandleDelay = checkHandleDelay;
  params.script = nullptr;
  params.errorZone = ErrorZone{};
}

void IoParamsCopy(IoParams& source, IoParams& destination, bool detach) {
  DevIoScript* const kept = destination.script;
  destination = source;
  if (detach)
    source.script = nullptr;
  else
    destination.script = kept;
}

}  // namespace zova
