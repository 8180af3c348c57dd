#pragma once
// Tests that run once on the fastest code this processor has and once on the
// plain code: the parameter is "plain", handed to the code's switch.
#include <gtest/gtest.h>

#include <string>

namespace zova {

template <void (*UsePlain)(bool)>
class KernelChoiceTest : public testing::TestWithParam<bool> {
 protected:
  void SetUp() override { UsePlain(GetParam()); }
  void TearDown() override { UsePlain(false); }
};

inline std::string KernelChoiceName(const testing::TestParamInfo<bool>& info) {
  return info.param ? "Plain" : "Best";
}

}  // namespace zova
