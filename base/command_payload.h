#pragma once
// Binds a command to the type its info word points to, so that the sender and
// the receiver name only the command and the type follows from it. Each
// binding sits next to its payload's type, in the layer that owns the type:
//
//   template <>
//   struct CommandPayload<kCmdOpenSectorsRequest> { using Type = const SectorOpenRequest; };
//
// A command without a binding carries no pointer, and the typed calls refuse
// it at compile time. The binding is by number: names that share a number
// share its payload.
#include <cstdint>
#include <type_traits>

#include "base/command_ids.h"

namespace zova {

template <uint16_t Command>
struct CommandPayload {};

template <uint16_t Command>
concept CarriesPayload = requires { typename CommandPayload<Command>::Type; };

template <uint16_t Command>
  requires CarriesPayload<Command>
using PayloadType = typename CommandPayload<Command>::Type;

// For a receiver that handles several commands alike.
template <uint16_t First, uint16_t... Rest>
concept SamePayload = (std::is_same_v<PayloadType<First>, PayloadType<Rest>> && ...);

template <uint16_t Command>
  requires CarriesPayload<Command>
uintptr_t PayloadInfo(PayloadType<Command>* payload) {
  return reinterpret_cast<uintptr_t>(payload);
}

template <uint16_t Command>
  requires CarriesPayload<Command>
PayloadType<Command>* PayloadOf(uintptr_t info) {
  return reinterpret_cast<PayloadType<Command>*>(info);
}

}  // namespace zova
