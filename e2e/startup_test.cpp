#include <gtest/gtest.h>

#include "e2e/tmux_session.h"

namespace zova::e2e {
namespace {

TEST(Startup, SelfTestsPassInATerminal) {
  TmuxSession s({ZovaBinary()});
  ASSERT_TRUE(s.started());
  EXPECT_TRUE(s.waitFor("self-tests passed", std::chrono::seconds(10), true));
}

}  // namespace
}  // namespace zova::e2e
