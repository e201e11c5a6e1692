/*
 * Simulates what the controllable devices of a layout have in common: a layout's faults and
 * readings are checked against what a kind allows, control is handed out and checked through a
 * SimulatedControl with a password, file lists come from the maintenance store, and a store of
 * name, password and the kind's own settings runs for a while. Derived kinds register handlers
 * with Answers and gate changes with Controlled. Save snapshots the live values and calls
 * KeepSettings. RestartDevice brings that snapshot back through RestoreSettings. Store progress is
 * judged by comparing Now() with the start time, not by a timer.
 */
#include "virtual/simulated_device.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "core/bytes.h"
#include "radio/rf_command_set.h"
#include "radio/rf_commands.h"
#include "virtual/product_maintenance.h"

namespace zk {

namespace {

// The password field follows the four-byte controller address in a take control's data.
constexpr std::size_t kPasswordAt = 4;
// One byte of the field is left for a terminator, so at most this many characters are compared,
// and a longer password from the layout is cut to it.
constexpr std::size_t kMaxPassword = kPasswordField - 1;

// Store status: writing, verifying, done.
constexpr std::uint8_t kStoreWriting = 3;
constexpr std::uint8_t kStoreVerifying = 5;
constexpr std::uint8_t kStoreDone = 0;

}  // namespace

std::string RefusedDeviceSetting(const ProductDescription& spec,
                                 std::span<const DeviceSetting> faults,
                                 std::span<const DeviceSetting> readings) {
  // Walks `given` in the map's key order, so the alphabetically first bad name wins. A name is
  // refused when no known setting has it, when its value is negative or when it exceeds that
  // setting's maximum. For example, faults {"a": 2, "b": 9} against a maximum of 5 for both give
  // "faults.b".
  const auto refused = [](const std::map<std::string, std::int64_t>& given,
                          std::span<const DeviceSetting> known, const char* group) -> std::string {
    for (const auto& [name, value] : given) {
      const auto it = std::ranges::find(known, std::string_view(name), &DeviceSetting::name);
      if (it == known.end() || value < 0 || value > it->maximum) {
        return std::string(group) + "." + name;
      }
    }
    return {};
  };
  std::string field = refused(spec.faults, faults, "faults");
  // Readings are checked only when every fault fits, so at most one field is ever named.
  return field.empty() ? refused(spec.readings, readings, "readings") : field;
}

// The saved copies start out equal to the description's values, so a restart before any store
// returns to them.
SimulatedDevice::SimulatedDevice(VirtualAir& air, const ProductDescription& spec)
    : SimulatedProduct(air, spec),
      spec_(spec),
      name_(spec.name),
      password_(spec.password.substr(0, std::min(spec.password.size(), kMaxPassword))),
      savedName_(name_),
      savedPassword_(password_) {}

std::int64_t SimulatedDevice::Fault(const char* name) const {
  const auto it = spec_.faults.find(name);
  // A fault the layout did not give reads as 0.
  return it != spec_.faults.end() ? it->second : 0;
}

std::int64_t SimulatedDevice::Reading(const char* name, std::int64_t otherwise) const {
  const auto it = spec_.readings.find(name);
  return it != spec_.readings.end() ? it->second : otherwise;
}

// The texts up to their terminators, at most 12 characters each.
bool SimulatedDevice::PasswordMatches(const ProductCommand& command) const {
  const std::span<const std::uint8_t> field = command.data.subspan(kPasswordAt, kPasswordField);
  std::size_t length = 0;
  while (length < field.size() && length < kMaxPassword && field[length] != 0) ++length;
  // Compares with password_ as cut at construction; a description password of 15 characters is
  // matched by its first 12 only.
  return password_ == std::string_view(reinterpret_cast<const char*>(field.data()), length);
}

SimulatedControl::Grant SimulatedDevice::Take(const ProductCommand& command) {
  return control_.Take(command.source, Now());
}

SimulatedControl::Grant SimulatedDevice::TakeNamed(const ProductCommand& command) {
  // Reads the controller from data[0..3] and passes the sender too, so both count as contact.
  return control_.Take(RfDataReader(command.data).U32(0), Now(), command.source);
}

bool SimulatedDevice::Controlled(const ProductCommand& command, ProductReply& reply) {
  // Maps the control check onto NAKs: a handle that is not the controller's gets one code, and no
  // controller at all gets the reset code.
  switch (control_.Command(command.data[0], command.source, Now())) {
    case SimulatedControl::Check::Accepted:
      return true;
    case SimulatedControl::Check::NotController:
      reply.Nak(kNakNotControllingDevice);
      return false;
    case SimulatedControl::Check::NoController:
      reply.Nak(kNakFailReset);
      return false;
  }
  // Reached only for a Check value outside the three cases.
  return false;
}

void SimulatedDevice::FileList(std::uint8_t item, std::string_view type,
                               ProductReply& reply) const {
  // The first byte is the item; the count in list[1] is filled in after the loop.
  std::array<std::uint8_t, ProductReply::kMaxData> list{item, 0};
  std::size_t n = 0;
  const std::span<const StoredFile> files = Maintenance()->Files().Files();
  // Stops when the reply is full; each id is the file's index in the store, cast to a byte.
  for (std::size_t id = 0; id < files.size() && 2 + n < list.size(); ++id) {
    if (files[id].type == type) list[2 + n++] = static_cast<std::uint8_t>(id);
  }
  list[1] = static_cast<std::uint8_t>(n);
  reply.Ack(std::span(list).first(2 + n));
}

void SimulatedDevice::Save(const ProductCommand& command, ProductReply& reply, bool refuse) {
  if (!Controlled(command, reply)) return;
  // Only the store request starts a store; any other value in data[1] is answered with the status.
  if (command.data[1] == static_cast<std::uint8_t>(SaveRequest::Store)) {
    if (refuse) {
      reply.Nak(kNakNotProperState);
      return;
    }
    // Snapshots name and password now, so changes made after this point are lost on restart.
    storeRunning_ = true;
    storeStarted_ = Now();
    savedName_ = name_;
    savedPassword_ = password_;
    KeepSettings();
    reply.Ack();
    return;
  }
  std::uint8_t status = kStoreDone;
  // With the header's 800 and 1600 ms, a status asked at 500 ms reads writing and at 1200 ms
  // verifying. At 2000 ms Storing is false and the status reads done.
  if (Storing()) {
    status = Now() - storeStarted_ < kStoreWritingMs ? kStoreWriting : kStoreVerifying;
  }
  const std::array<std::uint8_t, 2> answer{1, status};
  reply.Ack(answer);
}

void SimulatedDevice::ClearPassword() {
  password_.clear();
  // Clearing the saved copy too keeps a restart from bringing the old password back.
  savedPassword_.clear();
}

std::optional<std::uint8_t> SimulatedDevice::UpdateRefusal() const {
  if (Storing()) return kNakStorageBusy;
  return std::nullopt;
}

void SimulatedDevice::RestartDevice() {
  control_.Restart();
  storeRunning_ = false;
  name_ = savedName_;
  password_ = savedPassword_;
  RestoreSettings();
}

bool SimulatedDevice::Storing() const {
  // storeRunning_ is never reset by time, so the elapsed time alone ends a store.
  return storeRunning_ && Now() - storeStarted_ < kStoreMs;
}

void SimulatedDevice::DescribeState(nlohmann::json& state) const {
  SimulatedProduct::DescribeState(state);
  state["kind"] = spec_.kind;
  state["model"] = spec_.model;
  state["name"] = name_;
  const std::uint32_t controller = Controller();
  // A controller equal to kNobody is written as JSON null.
  state["controller"] =
      controller == SimulatedControl::kNobody ? nlohmann::json() : nlohmann::json(controller);
  state["handle"] = HasController() ? nlohmann::json(ControlHandle()) : nlohmann::json();
}

}  // namespace zk
