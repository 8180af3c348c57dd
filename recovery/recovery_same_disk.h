#pragma once
// The real check behind the destination question: a destination on the
// storage the source device reads (the same host block device or one of
// its partitions, or a file system held inside the source image) is
// refused, whatever the user answered.
#include <string>

namespace zova {

struct DeviceObject;

// True when writing below the DOS path could land on the device's data.
bool RecoverDestinationOnSource(const DeviceObject* device, const std::string& dosPath);

}  // namespace zova
