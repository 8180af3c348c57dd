// The Construct RAID dialog driven by keys: typed stripe sizes, and the
// checks of OK, which keep an unusable set from being handed out.
#include "raid/ui/construct_dialog.h"

#include <gtest/gtest.h>

#include "raid/layer.h"
#include "ui/combo_box.h"
#include "raid/set.h"
#include "ui/dialog_test_support.h"
#include "ui/events.h"

namespace zova {
namespace {

class ConstructRaidTest : public DialogRunTest {
 protected:
  ConstructRaidTest() {
    RaidLayerInit();
    EXPECT_TRUE(RaidSetInit(preset));
    preset.type = RaidType::Stripe;
    preset.stripe = 128;
    for (const char16_t* name : {u"T:\\m0.img", u"T:\\m1.img"})
      EXPECT_GE(RaidAddImageMember(preset, name, false, 0, 1000), 0);
    RaidSetSize(preset, true);
  }
  ~ConstructRaidTest() override {
    RaidDialogFree();
    DevListRelease(preset);
  }
  static constexpr uint16_t kKeyEnd = 0x4F00;
  static constexpr uint16_t kKeyBackspace = 0x0E00;
  // Once the dialog is up: the stripe size typed over, then Enter.
  void TypeStripe(const char* bytes) {
    app.onIdle = [bytes](View*) {
      PostClickOn(RaidDialogInstance()->stripeBox);
      PostKey(kKeyEnd);
      for (int i = 0; i < 8; ++i) PostKey(kKeyBackspace);
      PostText(bytes);
      PostKey(kKeyEnter);
    };
  }

  RaidSet preset;
};

TEST_F(ConstructRaidTest, ATypedStripeOfWholeSectorsIsTaken) {
  TypeStripe("1536");
  RaidSet out;
  ASSERT_TRUE(RaidDialogRun(nullptr, out, &preset, false));
  EXPECT_EQ(out.type, RaidType::Stripe);
  EXPECT_EQ(out.stripe, 3);
  EXPECT_EQ(out.MemberCount(), 2);
  EXPECT_EQ(out.totalSectors, 2 * 999);
  DevListRelease(out);
}

TEST_F(ConstructRaidTest, AStripeThatIsNoWholeNumberOfSectorsIsRefused) {
  TypeStripe("1000");
  RaidSet out;
  EXPECT_FALSE(RaidDialogRun(nullptr, out, &preset, false));
  EXPECT_EQ(out.MemberCount(), 0);
}

TEST_F(ConstructRaidTest, RaidFiveOfTwoMembersIsRefused) {
  preset.type = RaidType::Raid5Backward;
  RaidSetSize(preset, true);
  PostKey(kKeyEnter);
  RaidSet out;
  EXPECT_FALSE(RaidDialogRun(nullptr, out, &preset, false));
}

// The Striping editor: the rotation typed over line by line becomes the
// layout it describes.
TEST_F(ConstructRaidTest, TheStripingEditorTakesTheTypedRotation) {
  EXPECT_GE(RaidAddImageMember(preset, u"T:\\m2.img", false, 0, 1000), 0);
  preset.type = RaidType::Raid5Forward;
  RaidSetSize(preset, true);
  // The button opens the editor; the rotation is typed once it is up.
  app.onIdle = [this](View*) {
    PostClickOn(reinterpret_cast<View*>(RaidDialogInstance()->stripingButton));
    app.onIdle = [this](View*) {
      // Back in the dialog (the focus on the button): its OK.
      app.onIdle = [](View*) { ViewPostCommand(RaidDialogInstance(), kCmdOk, 0); };
      PostText("0 1 -1");
      PostKey(kKeyEnter);
      PostText("2 -1 3");
      PostKey(kKeyEnter);
      PostText("-1 4 5");
      PostKey(kKeyTab);
      PostKey(kKeyEnter);  // OK of the editor
    };
  };
  RaidSet out;
  ASSERT_TRUE(RaidDialogRun(nullptr, out, &preset, false));
  EXPECT_EQ(out.type, RaidType::Raid5Backward);
  EXPECT_EQ(out.delay, 1);
  DevListRelease(out);
}

}  // namespace
}  // namespace zova
