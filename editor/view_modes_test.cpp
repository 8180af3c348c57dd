#include "editor/view_modes.h"

#include <gtest/gtest.h>

#include "editor/editor_state.h"

namespace zova {
namespace {

FileRef WithMode(int32_t mode) {
  FileRef ref;
  ref.viewMode = mode;
  return ref;
}

TEST(ViewModesTest, ModesWithoutAViewOfTheirOwnBecomeTheDefaultRawView) {
  for (const int32_t mode : {0, 1, 2, 22, -5, 140, 153}) {
    FileRef ref = WithMode(mode);
    EditorViewRequestResolve(ref);
    EXPECT_EQ(ref.viewMode, kViewModeHex) << mode;
    EXPECT_EQ(ref.requestedViewType, 0) << mode;
  }
  EditorDefaultRawMode() = kViewModeText;
  FileRef ref = WithMode(0);
  EditorViewRequestResolve(ref);
  EXPECT_EQ(ref.viewMode, kViewModeText);
  EditorDefaultRawMode() = kViewModeHex;
  for (const int32_t mode : {3, 4, 7, 11, 17, 19, 21}) {
    FileRef own = WithMode(mode);
    EditorViewRequestResolve(own);
    EXPECT_EQ(own.viewMode, mode);
  }
}

}  // namespace
}  // namespace zova
