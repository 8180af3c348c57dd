// The Construct RAID dialog driven by keys: typed stripe sizes, and the
// checks of OK, which keep an unusable set from being handed out.
#include "raid/ui/construct_dialog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "base/message_ids.h"
#include "base/msgtext.h"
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

int g_calcDialogs = 0;

bool AcceptCalculation(View*, RaidSet&, RaidCalcParams& params) {
  ++g_calcDialogs;
  params.disks = 2;
  return true;
}

bool CancelCalculation(View*, RaidSet&, RaidCalcParams&) {
  ++g_calcDialogs;
  return false;
}

// The calculation's item: OK asks the RAID Calculation dialog for the
// parameters and ends with a calculation view that holds them; Cancel there
// keeps the dialog open. Without the calculation allowed a new set starts on
// RAID 0.
TEST_F(ConstructRaidTest, AutoCalculateHandsTheMembersToTheCalculation) {
  preset.flags |= kRaidCalculated;
  SetRaidCalcDialogHook(AcceptCalculation);
  g_calcDialogs = 0;
  PostKey(kKeyEnter);
  RaidSet out;
  bool showPartitions = true;
  ASSERT_TRUE(RaidDialogRun(nullptr, out, &preset, false, true, &showPartitions));
  EXPECT_EQ(g_calcDialogs, 1);
  EXPECT_TRUE(out.flags & kRaidCalculated);
  EXPECT_EQ(out.type, RaidType::Stripe);
  ASSERT_TRUE(out.calcParams);
  EXPECT_EQ(out.calcParams->disks, 2);
  EXPECT_TRUE(showPartitions);
  DevListRelease(out);

  SetRaidCalcDialogHook(CancelCalculation);
  app.onIdle = [this](View*) {
    // The calculation was cancelled: still open, so Cancel ends it.
    app.onIdle = [](View*) { ViewPostCommand(RaidDialogInstance(), kCmdCancel, 0); };
    PostKey(kKeyEnter);
  };
  EXPECT_FALSE(RaidDialogRun(nullptr, out, &preset, false, true, &showPartitions));
  EXPECT_EQ(g_calcDialogs, 2);
  SetRaidCalcDialogHook(nullptr);

  app.onIdle = [](View*) {
    EXPECT_FALSE(RaidDialogInstance()->AutoChosen());
    ViewPostCommand(RaidDialogInstance(), kCmdCancel, 0);
  };
  EXPECT_FALSE(RaidDialogRun(nullptr, out, nullptr, false, false, nullptr));
  app.onIdle = [](View*) {
    EXPECT_TRUE(RaidDialogInstance()->AutoChosen());
    EXPECT_FALSE(RaidDialogInstance()->stripeBox->state & kStateVisible);
    ViewPostCommand(RaidDialogInstance(), kCmdCancel, 0);
  };
  EXPECT_FALSE(RaidDialogRun(nullptr, out, nullptr, false, true, nullptr));
}

std::vector<uint32_t> g_textsAsked;  // the message ids the boxes looked up

const void* RecordText(uint32_t id, uint16_t*) {
  g_textsAsked.push_back(id);
  return nullptr;
}

// OK on a set that cannot be read right is refused with the reason: the
// same image in two members, or members that hold no sectors.
TEST_F(ConstructRaidTest, OkOnAnUnusableSetSaysWhy) {
  const struct {
    const char* name;
    const char16_t* second;
    int64_t size;
    uint16_t told;
  } cases[] = {{"a member twice", u"t:\\M0.IMG", 1000, kMsgRaidMemberTwice},
               {"no sectors", u"T:\\m1.img", 0, kMsgRaidNoSectors}};
  SetMessageTextCallback(RecordText);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DevListRelease(preset);
    ASSERT_TRUE(RaidSetInit(preset));
    preset.type = RaidType::Stripe;
    preset.stripe = 128;
    ASSERT_GE(RaidAddImageMember(preset, u"T:\\m0.img", false, 0, c.size), 0);
    ASSERT_GE(RaidAddImageMember(preset, c.second, false, 0, c.size), 0);
    RaidSetSize(preset, true);
    g_textsAsked.clear();
    PostKey(kKeyEnter);  // OK
    PostKey(kKeyEnter);  // closes the box
    RaidSet out;
    EXPECT_FALSE(RaidDialogRun(nullptr, out, &preset, false));
    EXPECT_NE(std::find(g_textsAsked.begin(), g_textsAsked.end(), c.told), g_textsAsked.end());
    Drain();
  }
  SetMessageTextCallback(nullptr);
}

}  // namespace
}  // namespace zova
