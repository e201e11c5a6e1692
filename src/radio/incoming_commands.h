#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "radio/rf_types.h"

namespace zk {

class RfEngine;

// The handler of one incoming command code: a member function of the object
// that owns the records the command touches. It answers through the engine
// (SetPendingResponse, the channel switch and restore).
struct IncomingCommandHandler {
  void* owner = nullptr;
  void (*call)(void* owner, const RfIncomingCommand& command, RfEngine& engine) = nullptr;

  template <auto Method, class Owner>
  static IncomingCommandHandler Of(Owner& owner) {
    return {&owner, [](void* self, const RfIncomingCommand& command, RfEngine& engine) {
              (static_cast<Owner*>(self)->*Method)(command, engine);
            }};
  }
};

// A command this controller answers: its code, the fewest data bytes its
// request layout needs, and its handler.
struct IncomingCommandRow {
  std::uint8_t code = 0;
  std::uint8_t minimumLength = 0;
  IncomingCommandHandler handler;
};

// The commands other devices may send this controller. A command shorter than
// its row's minimum is refused with NAK [2] and never reaches its handler, so
// no handler reads bytes that did not arrive. A code without a row is ignored
// and gets no answer.
class IncomingCommandTable {
 public:
  static constexpr std::size_t kCapacity = 16;

  // False when the code has a row already or the table is full.
  bool Register(const IncomingCommandRow& row);
  void Handle(const RfIncomingCommand& command, RfEngine& engine) const;

 private:
  std::array<IncomingCommandRow, kCapacity> rows_{};
  std::size_t count_ = 0;
};

}  // namespace zk
