#include "virtual/simulated_device.h"

#include <algorithm>

#include "core/bytes.h"
#include "products/product_catalogue.h"
#include "radio/rf_command_set.h"
#include "radio/rf_commands.h"

namespace zk {

namespace {

constexpr std::size_t kPasswordAt = 4;
constexpr std::size_t kMaxPassword = kPasswordField - 1;

// Store status: writing, verifying, done.
constexpr std::uint8_t kStoreWriting = 3;
constexpr std::uint8_t kStoreVerifying = 5;
constexpr std::uint8_t kStoreDone = 0;

void PutText(std::span<std::uint8_t> out, std::size_t at, std::size_t field,
             std::string_view text) {
  const std::size_t n = std::min(text.size(), field - 1);
  std::copy_n(text.begin(), n, out.begin() + static_cast<std::ptrdiff_t>(at));
}

}  // namespace

std::string RefusedDeviceSetting(const ProductDescription& spec,
                                 std::span<const DeviceSetting> faults,
                                 std::span<const DeviceSetting> readings) {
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
  return field.empty() ? refused(spec.readings, readings, "readings") : field;
}

SimulatedDevice::SimulatedDevice(VirtualAir& air, const ProductDescription& spec)
    : SimulatedProduct(air, spec.address),
      spec_(spec),
      name_(spec.name),
      password_(spec.password.substr(0, std::min(spec.password.size(), kMaxPassword))),
      savedName_(name_),
      savedPassword_(password_) {
  Answers(COMMAND_GET_PRODUCT_INFORMATION, 1, &SimulatedDevice::Information);
  Answers(COMMAND_FILE_IO_GET_FILE_NAME, 2, &SimulatedDevice::FileName);
}

std::int64_t SimulatedDevice::Fault(const char* name) const {
  const auto it = spec_.faults.find(name);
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
  return password_ == std::string_view(reinterpret_cast<const char*>(field.data()), length);
}

SimulatedControl::Grant SimulatedDevice::Take(const ProductCommand& command) {
  return control_.Take(command.source, Now());
}

bool SimulatedDevice::Controlled(const ProductCommand& command, ProductReply& reply) {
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
  return false;
}

void SimulatedDevice::Information(const ProductCommand& command, ProductReply& reply) {
  const std::uint8_t page = command.data[0];
  if (page >= kInformationPageLength.size()) {
    reply.Nak(kNakBadData);
    return;
  }
  std::array<std::uint8_t, 69> bytes{};
  switch (page) {
    case 0:
      PutU32(bytes, 0, Address());
      bytes[4] = spec_.kind;
      PutText(bytes, 5, 32, spec_.model);
      PutText(bytes, 37, 32, name_);
      break;
    case 1:
      PutText(bytes, 0, 32, spec_.picture);
      PutText(bytes, 32, kPasswordField, password_);
      bytes[45] = spec_.capabilities;
      break;
    default: {
      const auto row = std::ranges::find(ProductProgramTable, std::string_view(spec_.model),
                                         &ProductProgramRow::Model);
      const char* program = nullptr;
      if (row != ProductProgramTable.end()) {
        const bool accessory = (spec_.capabilities & CAPABILITY_ACCESSORY_PROGRAM) != 0;
        program = accessory && row->Accessory != nullptr ? row->Accessory : row->Standard;
        if (program == nullptr) program = row->Accessory;
      }
      PutText(bytes, 0, 13, program != nullptr ? program : "");
      PutText(bytes, 13, 6, "1.00");
      PutText(bytes, 19, 15, spec_.model);
      PutText(bytes, 34, 5, "A");
      break;
    }
  }
  reply.Ack(std::span(bytes).first(kInformationPageLength[page]));
}

// A file's id is its place in the product's file table.
void SimulatedDevice::FileName(const ProductCommand& command, ProductReply& reply) {
  const std::uint16_t id = GetU16(command.data, 0);
  std::array<std::uint8_t, 32> name{};
  if (id < spec_.files.size()) PutText(name, 0, name.size(), spec_.files[id].name);
  const std::size_t length =
      static_cast<std::size_t>(std::ranges::find(name, std::uint8_t{0}) - name.begin());
  reply.Ack(std::span(name).first(std::min(length + 1, name.size())));
}

void SimulatedDevice::FileList(std::uint8_t item, std::string_view type,
                               ProductReply& reply) const {
  std::array<std::uint8_t, ProductReply::kMaxData> list{item, 0};
  std::size_t n = 0;
  for (std::size_t id = 0; id < spec_.files.size() && 2 + n < list.size(); ++id) {
    if (spec_.files[id].type == type) list[2 + n++] = static_cast<std::uint8_t>(id);
  }
  list[1] = static_cast<std::uint8_t>(n);
  reply.Ack(std::span(list).first(2 + n));
}

void SimulatedDevice::Save(const ProductCommand& command, ProductReply& reply, bool refuse) {
  if (!Controlled(command, reply)) return;
  if (command.data[1] == static_cast<std::uint8_t>(SaveRequest::Store)) {
    if (refuse) {
      reply.Nak(kNakNotProperState);
      return;
    }
    storeRunning_ = true;
    storeStarted_ = Now();
    savedName_ = name_;
    savedPassword_ = password_;
    KeepSettings();
    reply.Ack();
    return;
  }
  std::uint8_t status = kStoreDone;
  if (Storing()) {
    status = Now() - storeStarted_ < kStoreWritingMs ? kStoreWriting : kStoreVerifying;
  }
  const std::array<std::uint8_t, 2> answer{1, status};
  reply.Ack(answer);
}

void SimulatedDevice::RestartDevice() {
  control_.Restart();
  storeRunning_ = false;
  name_ = savedName_;
  password_ = savedPassword_;
  RestoreSettings();
}

bool SimulatedDevice::Storing() const {
  return storeRunning_ && Now() - storeStarted_ < kStoreMs;
}

void SimulatedDevice::DescribeState(nlohmann::json& state) const {
  SimulatedProduct::DescribeState(state);
  state["kind"] = spec_.kind;
  state["model"] = spec_.model;
  state["name"] = name_;
  const std::uint32_t controller = Controller();
  state["controller"] =
      controller == SimulatedControl::kNobody ? nlohmann::json() : nlohmann::json(controller);
  state["handle"] = HasController() ? nlohmann::json(ControlHandle()) : nlohmann::json();
}

}  // namespace zk
