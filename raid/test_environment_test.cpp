// Every test of the folder runs with the engine's hooks installed, as the
// program has them after start.
#include <gtest/gtest.h>

#include "raid/layer.h"

namespace zova {
namespace {

class RaidHooks : public ::testing::Environment {
 public:
  void SetUp() override { RaidLayerInit(); }
};

const auto* const kRaidHooks = ::testing::AddGlobalTestEnvironment(new RaidHooks);

}  // namespace
}  // namespace zova
