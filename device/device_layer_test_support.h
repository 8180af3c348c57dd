#pragma once
// Test support: the device layer started for as long as the object lives,
// with as much of the program's start before it as the test's machine
// lacks. Declare it after the machine and before any device opened on the
// layer, so that the devices close first and the machine goes last.
#include <gtest/gtest.h>

#include <string>

#include "device/conv_buffers.h"
#include "device/layer.h"
#include "host/machine.h"

namespace zova::test {

enum class DeviceLayerStart {
  kLayerOnly,        // an ImageMachine has its disks and buffers, or the test needs neither
  kWithConvBuffers,  // the conventional buffers are made first and freed last
};

class DeviceLayerUp {
 public:
  explicit DeviceLayerUp(DeviceLayerStart start = DeviceLayerStart::kLayerOnly)
      : buffers_(start == DeviceLayerStart::kWithConvBuffers) {
    if (buffers_) ConvBuffersCreate();
    DevLayerInit();
  }
  // The machine's disks attached and the buffers made first, as the
  // program's start does.
  explicit DeviceLayerUp(Machine& machine) : DeviceLayerUp(AttachDisks(machine)) {}
  ~DeviceLayerUp() {
    DevLayerDone();
    if (buffers_) ConvBuffersFree();
  }
  DeviceLayerUp(const DeviceLayerUp&) = delete;
  DeviceLayerUp& operator=(const DeviceLayerUp&) = delete;

 private:
  static DeviceLayerStart AttachDisks(Machine& machine) {
    std::string error;
    EXPECT_TRUE(machine.attachDisks(error)) << error;
    return DeviceLayerStart::kWithConvBuffers;
  }

  bool buffers_;
};

}  // namespace zova::test
