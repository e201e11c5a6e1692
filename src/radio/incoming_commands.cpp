/*
 * Keeps up to 16 command rows in the order they were registered and passes each incoming command
 * to the row with its code, refusing a short request before its handler runs.
 */
#include "radio/incoming_commands.h"

#include <algorithm>

#include "radio/rf_commands.h"
#include "radio/rf_engine.h"

namespace zk {

bool IncomingCommandTable::Register(const IncomingCommandRow& row) {
  const auto end = rows_.begin() + static_cast<std::ptrdiff_t>(count_);
  const bool known = std::any_of(rows_.begin(), end, [&](const IncomingCommandRow& existing) {
    return existing.code == row.code;
  });
  // A duplicate code, a full table or a handler without a call function is refused, so Handle can
  // call a row's handler without checking it.
  if (known || count_ >= rows_.size() || row.handler.call == nullptr) return false;
  rows_[count_++] = row;
  return true;
}

void IncomingCommandTable::Handle(const RfIncomingCommand& command, RfEngine& engine) const {
  const auto end = rows_.begin() + static_cast<std::ptrdiff_t>(count_);
  const auto row = std::find_if(rows_.begin(), end, [&](const IncomingCommandRow& candidate) {
    return candidate.code == command.command;
  });
  if (row == end) return;
  // For example, a 6-byte read-file request against a minimum of 7 gets NAK bad data, with the
  // command code echoed back.
  if (command.length < row->minimumLength) {
    const std::array<std::uint8_t, 1> badData{kNakBadData};
    engine.SetPendingResponse(command.address, command.sequence, COMMAND_ACKNOWLEDGE_FAIL,
                              command.command, badData);
    return;
  }
  row->handler.call(row->handler.owner, command, engine);
}

}  // namespace zk
