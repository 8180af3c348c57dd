#include "volume/reader_command.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace zova {
namespace {

// A payload bound outside volume/, as a file system binds its views' own.
struct ProbeRequest {
  int32_t marker = 0;
};
constexpr uint16_t kBoundHere = 0xFFF0;  // a command number bound by this test alone

}  // namespace

template <>
struct ReaderPayload<kBoundHere> { using Type = const ProbeRequest*; };

namespace {

TEST(ReaderCommandTest, APayloadIsHandedOutOnlyAsItsBoundType) {
  const ProbeRequest probe{7};
  const ReaderCommand command = ReaderCommand::Of<kBoundHere>(&probe);
  EXPECT_EQ(command.id(), int16_t(kBoundHere));
  EXPECT_TRUE(command.Carries<kBoundHere>());
  EXPECT_EQ(command.Payload<kBoundHere>(), &probe);
  EXPECT_FALSE(command.Carries<kCmdOpenAtFileOffset>());
  EXPECT_EQ(command.Payload<kCmdOpenAtFileOffset>(), nullptr);
  EXPECT_EQ(command.Payload<kCmdGotoCluster>(), 0);

  const ReaderCommand copy = command;  // menus and queues copy commands
  EXPECT_EQ(copy.Payload<kBoundHere>(), &probe);
}

TEST(ReaderCommandTest, CommandsWithoutAPayloadCarryNothing) {
  const ReaderCommand plain = ReaderCommand::Plain(kBoundHere);
  EXPECT_FALSE(plain.Carries<kBoundHere>());
  EXPECT_EQ(plain.Payload<kBoundHere>(), nullptr);

  const ReaderCommand record = ReaderCommand::Of<kCmdGotoCluster>(int64_t(77));
  EXPECT_EQ(record.Payload<kCmdGotoCluster>(), 77);
  EXPECT_EQ(record.Payload<kBoundHere>(), nullptr);

  // Outside the family the command is plain, whatever was passed.
  const ReaderCommand outside = ReaderCommand::OneOf<kCmdOpenVolSec, kCmdOpenVolSec + 1>(kBoundHere, 5);
  EXPECT_EQ(outside.id(), int16_t(kBoundHere));
  EXPECT_FALSE(outside.Carries<kCmdOpenVolSec>());
  const ReaderCommand inside = ReaderCommand::OneOf<kCmdOpenVolSec, kCmdOpenVolSec + 1>(kCmdOpenVolSec + 1, 5);
  EXPECT_EQ(inside.Payload<kCmdOpenVolSec + 1>(), 5);
}

}  // namespace
}  // namespace zova
