/*
 * Keeps one handler pointer per target kind and forwards the radio engine's per-kind calls to it.
 * Find checks the bounds, so a kind past the table or never registered yields nullptr, and each
 * forwarding call then does nothing or returns empty route bytes.
 */
#include "radio/reply_router.h"

#include <algorithm>

namespace zk {

void ReplyRouter::Register(RfTargetKind kind, ReplyHandler& handler) {
  if (kind < handlers_.size()) handlers_[kind] = &handler;
}

ReplyHandler* ReplyRouter::Find(std::uint8_t kind) const {
  return kind < handlers_.size() ? handlers_[kind] : nullptr;
}

void ReplyRouter::RfDispatchReply(const RfCommandSlot& slot) const {
  if (ReplyHandler* handler = Find(slot.kind)) handler->RfReply(slot);
}

RfRouteBytes ReplyRouter::RfTargetRoutes(std::uint8_t kind, std::uint8_t productIndex) const {
  ReplyHandler* handler = Find(kind);
  return handler != nullptr ? handler->RfTargetRoutes(productIndex) : RfRouteBytes{};
}

void ReplyRouter::RfMarkNotResponding(std::uint8_t kind, std::uint32_t address) const {
  if (ReplyHandler* handler = Find(kind)) handler->RfMarkNotResponding(address);
}

void ReplyRouter::RfClearPingRegistrations() const {
  for (auto it = handlers_.begin(); it != handlers_.end(); ++it) {
    // A handler registered for several kinds is called only at its first slot, because std::find
    // finds an earlier copy of the same pointer at any later slot.
    if (*it != nullptr && std::find(handlers_.begin(), it, *it) == it) {
      (*it)->RfClearPingRegistrations();
    }
  }
}

}  // namespace zk
