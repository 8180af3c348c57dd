#pragma once
// A command to a reader and what it carries. Each reader command number is
// bound to its payload's type the way view commands are, so that the sender
// names the command and the payload's type follows from it:
//
//   ReaderCommand::Of<kCmdOpenFileRecOfs>(&link)   // link must be a TemplateRecordLinkRequest
//   command.Payload<kCmdOpenFileRecOfs>()          // const TemplateRecordLinkRequest*, null without one
//
// A command without a binding carries nothing. The binding is by number:
// names that share a number share its payload. Value payloads travel by
// value; the others point at the sender's record for the time of the call.
// A file system binds the commands of its own views beside its payload
// types, in its own folder; sender and receiver include that header.
#include <any>
#include <cstdint>
#include <type_traits>

#include "base/command_ids.h"
#include "volume/editor_link.h"

namespace zova {

class FsHandle;

template <uint16_t Command>
struct ReaderPayload {};

template <uint16_t Command>
concept ReaderCarries = requires { typename ReaderPayload<Command>::Type; };

template <uint16_t Command>
  requires ReaderCarries<Command>
using ReaderPayloadType = typename ReaderPayload<Command>::Type;

// For a receiver or sender that treats several commands alike.
template <uint16_t First, uint16_t... Rest>
concept SameReaderPayload = (std::is_same_v<ReaderPayloadType<First>, ReaderPayloadType<Rest>> && ...);

// A device byte position, a record, a tree block or a file number.
template <>
struct ReaderPayload<kCmdOpenVolSec> { using Type = int64_t; };  // the open-at-position command's number too
template <>
struct ReaderPayload<kCmdGotoCluster> { using Type = int64_t; };  // the go-to-record command's number too
template <>
struct ReaderPayload<kCmdTreeBlock> { using Type = int64_t; };
template <>
struct ReaderPayload<kCmdOpenFileNumData> { using Type = int64_t; };
template <>
struct ReaderPayload<kCmdOpenFileNum> { using Type = int64_t; };
// What lies at a file offset of an object.
template <>
struct ReaderPayload<kCmdOpenAtFileOffset> { using Type = const FileOffsetRequest*; };
template <>
struct ReaderPayload<kCmdGotoDirEntry> { using Type = const FileOffsetRequest*; };
template <>
struct ReaderPayload<kCmdGotoFsEntry> { using Type = const FileOffsetRequest*; };
template <>
struct ReaderPayload<kCmdGotoFileData> { using Type = const FileOffsetRequest*; };
template <>
struct ReaderPayload<kCmdOpenFileRecOfs> { using Type = const TemplateRecordLinkRequest*; };
template <>
struct ReaderPayload<kCmdOpenAttrOfs> { using Type = const TemplateRecordLinkRequest*; };
// To the volume: a handle its reader opened.
template <>
struct ReaderPayload<kCmdRecordLinkHandle> { using Type = FsHandle*; };
template <>
struct ReaderPayload<kCmdAddFoundExtents> { using Type = FsHandle*; };

// The payload travels as its bound type and is handed out only as that
// type: a receiver asking for another type gets none.
class ReaderCommand {
 public:
  using Argument = std::any;

  template <uint16_t Command>
    requires ReaderCarries<Command>
  static ReaderCommand Of(ReaderPayloadType<Command> payload) {
    return ReaderCommand(Command, Argument(std::in_place_type<ReaderPayloadType<Command>>, payload));
  }
  template <uint16_t Command>
    requires(!ReaderCarries<Command>)
  static ReaderCommand Of() {
    return ReaderCommand(Command, Argument());
  }
  // A command chosen when the program runs, such as a menu's, that carries
  // nothing.
  static ReaderCommand Plain(uint16_t command) { return ReaderCommand(command, Argument()); }
  // One of a family of commands that share a payload, chosen when the
  // program runs; a command outside the family carries nothing.
  template <uint16_t First, uint16_t... Rest>
    requires SameReaderPayload<First, Rest...>
  static ReaderCommand OneOf(uint16_t command, ReaderPayloadType<First> payload) {
    if (command != First && ((command != Rest) && ...)) return Plain(command);
    return ReaderCommand(command, Argument(std::in_place_type<ReaderPayloadType<First>>, payload));
  }

  int16_t id() const { return id_; }
  // The payload when the command carries the type bound to Command; null
  // or 0 without one.
  template <uint16_t Command>
    requires ReaderCarries<Command>
  ReaderPayloadType<Command> Payload() const {
    if (const auto* p = std::any_cast<ReaderPayloadType<Command>>(&argument_)) return *p;
    return ReaderPayloadType<Command>{};
  }
  template <uint16_t Command>
    requires ReaderCarries<Command>
  bool Carries() const {
    return std::any_cast<ReaderPayloadType<Command>>(&argument_) != nullptr;
  }

 private:
  ReaderCommand(uint16_t command, Argument argument) : id_(int16_t(command)), argument_(argument) {}

  int16_t id_;
  Argument argument_;
};

}  // namespace zova
